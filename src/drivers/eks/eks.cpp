#include "drivers/eks/eks.h"

#include <algorithm>
#include <iostream>
#include <span>

#include "canopen/can/ican.h"
#include "canopen/node/canopen_drv.h"
#include "drivers/klub/klub_in.h"
#include "drivers/layer/driver_layer.h"
#include "drivers/layer/layer_part.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"

namespace driver {
namespace {

constexpr double kKmh = 0.2777777777777778;  // m/s per km/h
constexpr std::uint16_t kRequestBit = 1 << 11;

// The labels of each record's bytes; "\n" inside a label ends its name on one line.
constexpr const char* kRcState[] = {" byte0 = ", " byte1 = "};
constexpr const char* kIpdDate[] = {
    " year15_8 = ", " year07_0 = ", " month = ", " day = ", " hour = ", " minute = ", " second = "};
constexpr const char* kIpdStateA[] = {" WarningNotSpecifyed1\n = ",
                                      " velhibit0_course7\n = ",
                                      " vel = ",
                                      " coord15_08 = ",
                                      " coord07_00 = ",
                                      " coord23_16 = ",
                                      " WarningNotSpecifyed2\n = ",
                                      " WarningNotSpecifyed3\n = "};
constexpr const char* kMcoState[] = {
    " epkSec7epkFst6targKind3_0\n = ", " velAllow = ",           " velTarg = ",
    " vela7velt6disthi4_0\n = ",       " distanceToTarget\n = ", " rb7rbs6epkon5ligt3_0\n = ",
    " WarningNotSpecifyed3\n = ",      " ek5proezdRequest2\n = "};
constexpr const char* kSautDistance[] = {
    " L01_lo = ", " L01_hi = ", " L02_lo = ", " L02_hi = ", " Lpr1_lo = ", " Lpr1_hi = ", " Lpl_lo = ", " Lpl_hi = "};
constexpr const char* kSautSpeed[] = {" v1 = ", " v01 = ", " v02 = "};
constexpr const char* kSautState[] = {
    " byte0 = ", " byte1 = ", " byte2 = ", " velAllow = ", " byte4 = ", " byte5 = ", " byte6 = "};
constexpr const char* kSysDataQuery[] = {" clubDataId = "};
constexpr const char* kOzembParams[] = {
    " data0 = ", " data1 = ", " data2 = ", " data3 = ", " data4 = ", " data5 = ", " data6 = ", " data7 = "};
constexpr const char* kDpsCtrl[] = {" code_moduleMCO_CLUB\n = ",
                                    " code_cmdEscDpsCtrl\n = ",
                                    " reserved1 = ",
                                    " reserved2 = ",
                                    " reserved3 = ",
                                    " reserved4 = ",
                                    " reserved5 = "};

struct Printed {
    std::uint32_t index;
    std::span<const char* const> labels;
};
constexpr Printed kInputRecords[] = {
    {0x1410, kRcState},   {0x1411, kIpdDate},      {0x1412, kIpdStateA},    {0x1413, kMcoState},
    {0x1414, kMcoState},  {0x1415, kSautDistance}, {0x1416, kSautDistance}, {0x1417, kSautSpeed},
    {0x1418, kSautSpeed}, {0x1419, kSautState},    {0x141A, kSautState},
};
constexpr Printed kOutputRecords[] = {{0x1810, kSysDataQuery}, {0x1811, kOzembParams}, {0x1812, kDpsCtrl}};

void printRecord(std::string& out, std::span<const char* const> labels, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < labels.size() && i < bytes.size(); ++i)
        out += std::string(labels[i]) + std::to_string(bytes[i]) + "\n";
}

template <std::size_t N>
std::vector<std::uint8_t> bytesOf(canopen::CUserRpdo<std::array<std::uint8_t, N>>& pdo) {
    const auto record = pdo.get();
    return {record.begin(), record.end()};
}

void takeMcoState(EksChannelData& channel, const std::vector<std::uint8_t>& r) {
    channel.setAlsnCode(r[5] & 0x07);
    channel.setAllowedSpeedKmh(static_cast<std::uint32_t>((r[3] >> 7 & 1) * 256 + r[1]));
    channel.setTargetSpeedKmh(static_cast<std::uint32_t>((r[3] >> 6 & 1) * 256 + r[2]));
}

EksDriverListenerStub theStub;

/// The layer's slot of the EKS link: built, never started.
class EksLinkPart final : public LayerPart {
public:
    void init() override { EksDriver::instance().init(); }
};

}  // namespace

sensors::alsn::Light EksChannelData::light() {
    using L = sensors::alsn::Light;
    switch (_alsnCode.load()) {
        case 0:
            return L::White;
        case 1:
            return L::Red;
        case 2:
            return L::RedYellow;
        case 3:
            return L::Yellow;
        case 4:
            return L::Green;
        default:
            return L::NoCode;
    }
}
double EksChannelData::speed() {
    return _speed.load() * kKmh;
}
double EksChannelData::allowedSpeed() {
    return _allowed.load() * kKmh;
}
double EksChannelData::targetSpeed() {
    return _target.load() * kKmh;
}

EksData::EksData() {
    const datetime::CSDateTime now = os::currentDateTime();
    setDate(now.day, now.milliseconds);
}

void EksData::registerDriverListener(IEksDriverListener* listener) {
    std::cout << "Sensors EKS Listner Registered" << std::endl;
    os::Lock lock(_listenerLock);
    _listener = listener;
}

IEksDriverListener& EksData::getDriverListener() {
    os::Lock lock(_listenerLock);
    if (_listener) {
        std::cout << "Driver Listner OK requested" << std::endl;
        return *_listener;
    }
    std::cout << "Driver Listner STUB requested" << std::endl;
    return theStub;
}

datetime::CSDateTime EksData::getDate() {
    const std::uint64_t packed = _date.load();
    return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)};
}

void EksData::setDate(std::uint32_t dayNumber, std::uint32_t ms) {
    _date.store(std::uint64_t{dayNumber} << 32 | ms);
}

IEksChannelData& EksData::channelA() {
    return theEksChannelA();
}

EksChannelData& theEksChannelA() {
    static EksChannelData channel;
    return channel;
}
EksChannelData& theEksChannelB() {
    static EksChannelData channel;
    return channel;
}
EksData& theEksData() {
    static EksData data;
    return data;
}

EksIn::EksIn(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      _rcState(0x1410, canopen::kWholePdo, "Reks_RC_STATE", &link),
      _ipdDate(0x1411, canopen::kWholePdo, "Reks_IPD_DATE", &link),
      _ipdStateA(0x1412, canopen::kWholePdo, "Reks_IPD_STATE_A", &link),
      _mcoStateA(0x1413, canopen::kWholePdo, "Reks_MCO_STATE_A", &link),
      _mcoStateB(0x1414, canopen::kWholePdo, "ReksMCO_STATE_B", &link),
      _sautDistanceA(0x1415, canopen::kWholePdo, "Reks_SAUT_DISTANCE_A", &link),
      _sautDistanceB(0x1416, canopen::kWholePdo, "Reks_SAUT_DISTANCE_B", &link),
      _sautSpeedA(0x1417, canopen::kWholePdo, "Reks_SAUT_SPEED_A", &link),
      _sautSpeedB(0x1418, canopen::kWholePdo, "Reks_SAUT_SPEED_B", &link),
      _sautStateA(0x1419, canopen::kWholePdo, "Reks_SAUT_STATE_A", &link),
      _sautStateB(0x141A, canopen::kWholePdo, "Reks_SAUT_STATE_B", &link) {}

EksIn::~EksIn() {
    for (canopen::CUserRpdoBase* pdo : _all()) pdo->listeners().remove(this);
}

std::vector<canopen::CUserRpdoBase*> EksIn::_all() {
    return {&_rcState,       &_ipdDate,    &_ipdStateA,  &_mcoStateA,  &_mcoStateB, &_sautDistanceA,
            &_sautDistanceB, &_sautSpeedA, &_sautSpeedB, &_sautStateA, &_sautStateB};
}

void EksIn::init() {
    for (canopen::CUserRpdoBase* pdo : _all()) {
        pdo->init(nullptr);
        pdo->listeners().addUnique(this);
    }
}

std::vector<std::uint8_t> EksIn::_read(std::uint32_t index) {
    switch (index) {
        case 0x1410:
            return bytesOf(_rcState);
        case 0x1411:
            return bytesOf(_ipdDate);
        case 0x1412:
            return bytesOf(_ipdStateA);
        case 0x1413:
            return bytesOf(_mcoStateA);
        case 0x1414:
            return bytesOf(_mcoStateB);
        case 0x1415:
            return bytesOf(_sautDistanceA);
        case 0x1416:
            return bytesOf(_sautDistanceB);
        case 0x1417:
            return bytesOf(_sautSpeedA);
        case 0x1418:
            return bytesOf(_sautSpeedB);
        case 0x1419:
            return bytesOf(_sautStateA);
        case 0x141A:
            return bytesOf(_sautStateB);
        default:
            return {};
    }
}

void EksIn::onPdo(const canopen::CanObjAddr* address) {
    if (!address) return;
    const std::vector<std::uint8_t> r = _read(address->index);
    if (r.empty()) return;
    switch (address->index) {
        case 0x1410:
            if ((r[0] | r[1] << 8) & kRequestBit) theEksData().getDriverListener().onRequest();
            return;
        case 0x1411: {
            std::array<std::uint8_t, 7> record{};
            std::copy_n(r.begin(), record.size(), record.begin());
            const datetime::CSDateTime date = ipdDate(record);
            theEksData().setDate(date.day, date.milliseconds);
            return;
        }
        case 0x1412: {
            const auto kmh = static_cast<std::uint32_t>((r[1] & 1) * 256 + r[2]);
            theEksChannelA().setSpeedKmh(kmh);
            theEksChannelB().setSpeedKmh(kmh);
            return;
        }
        case 0x1413:
            return takeMcoState(theEksChannelA(), r);
        case 0x1414:
            return takeMcoState(theEksChannelB(), r);
        default:
            return;  // the SAUT records are read and not used
    }
}

std::string EksIn::modulePrint(const std::string& selector) {
    if (!selector.empty()) return {};
    std::string out;
    for (const Printed& record : kInputRecords) printRecord(out, record.labels, _read(record.index));
    return out;
}

EksOut::EksOut(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      _link(link),
      _sysDataQuery(0x1810, canopen::kWholePdo, "Teks_SYS_DATA_QUERY", &link),
      _ozembParams(0x1811, canopen::kWholePdo, "Teks_OZEMB_PARAMS", &link),
      _dpsCtrl(0x1812, canopen::kWholePdo, "Teks_DPS_CTRL", &link) {}

void EksOut::init() {
    _sysDataQuery.init();
    _ozembParams.init();
    _dpsCtrl.init();
}

// Nothing in the system sends these; the print shows what the dictionary holds.
std::string EksOut::modulePrint(const std::string& selector) {
    if (!selector.empty()) return {};
    std::string out;
    for (const Printed& record : kOutputRecords) {
        std::vector<std::uint8_t> bytes(record.labels.size());
        _link.readTpdo(record.index, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        printRecord(out, record.labels, bytes);
    }
    return out;
}

// Never destroyed: the units live until the program ends.
EksDriver& EksDriver::instance() {
    static EksDriver* const holder = new EksDriver;
    return *holder;
}

void EksDriver::init() {
    canopen::CCanSettings settings;
    settings.setupDisabled();
    settings.frameFormat = canopen::CCanSettings::kStandardFrames;
    settings.name = "eks:can";
    auto adapter = canopen::ICan::create(settings);
    auto* link =
        new canopen::CCanopenDrv(adapter.release(), linkNodeConfig(canopen::NodeConfig::kSyncProducer), linkIdentity(),
                                 kernel::getPath(kernel::kPathDictionaries) + kDictionary, 0, "eks:canopen", false);
    canopen = link;
    link->construct();
    input = new EksIn(*link);
    output = new EksOut(*link);
    input->init();
    output->init();
    ModuleRegistry::instance().add(input);
    ModuleRegistry::instance().add(output);
}

void EksDriver::start() {
    if (canopen) canopen->start();
}

std::unique_ptr<LayerPart> makeEksLink() {
    return std::make_unique<EksLinkPart>();
}

}  // namespace driver
