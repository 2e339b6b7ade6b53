/*
 * Gives the common modem driver the command set of one modem: text commands beginning with "+TS"
 * go out, and a state reply of fixed size comes back. The set-up is sent without waiting for a
 * confirmation; instead, each periodic state reply is compared with the wanted channel, power and
 * packet mode, and a difference asks for a new set-up. The last such reply is kept under its own
 * lock for the status record and the state text. A modem registers itself on construction, so that
 * `current` can find it.
 */
#include "drivers/radio_modem/most_modem.h"

#include <fmt/format.h>
#include <optional>
#include <ostream>

#include "facades/controller.h"
#include "kernel/error.h"
#include "kernel/logs/levels.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"

namespace driver {

namespace {

constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 0x28000;  // bytes
constexpr std::int32_t kProcessId = 0;
constexpr int kFirstChannel = 1;

constexpr std::string_view kErrors = "errors";

// The modem's part of the status record: byte 14 holds both sections' type codes, then each section has a flag byte
// and three value bytes.
constexpr std::size_t kTypeByte = 14;
constexpr int kFirstTypeShift = 0, kSecondTypeShift = 3;
constexpr std::uint8_t kTypeMask = 0x07;
constexpr std::size_t kFirstFlags = 15, kSecondFlags = 19;
constexpr std::uint8_t kFlagTransmitTimeout = 0x01, kFlagAntennaFault = 0x02, kFlagSetUpAsked = 0x10;
constexpr int kFlagPowerShift = 2;
constexpr std::uint8_t kFlagPowerMask = 0x0C;

/// The transmit power code that the set-up sends and each state reply must show: "MostTxPower" when it is a code.
/// Any other value sends no power command, so the modem keeps its own power and no reply is checked for it: asking
/// for a code that no command sets would call for a new set-up after every query.
std::optional<int> wantedPowerCode() {
    // Asked for at each call: when the setting goes from 1 to 2, the next state reply still shows
    // 1 and so calls for a new set-up.
    const int code = controller::mostTxPower();
    if (code >= 0 && code <= 2) return code;
    return std::nullopt;
}

void setBits(std::uint8_t& byte, std::uint8_t mask, bool on) {
    byte = static_cast<std::uint8_t>(on ? byte | mask : byte & ~mask);
}

struct Current {
    os::CCriticalSection lock;
    CMostModem* modem = nullptr;
};

// `current` holds this lock while it reads the modem, and the destructor takes it to remove the
// entry, so a modem cannot go away in the middle of a read.
Current& currentModem() {
    static Current c;
    return c;
}

}  // namespace

CStatistics& CMostModem::statistics() {
    static CStatistics table("Статистика"_cp);
    return table;
}

std::unique_ptr<CMostModem> CMostModem::start() {
    logs::get(logs::Most) << logs::Warn << "Starting modem" << std::endl;
    auto modem = std::make_unique<CMostModem>();
    modem->open();  // a modem whose port does not open goes with `modem`
    return modem;
}

std::optional<MostModemView> CMostModem::current() {
    Current& c = currentModem();
    os::Lock lock(c.lock);
    if (c.modem == nullptr) return std::nullopt;
    // The qualified call passes over this class's override, so the text leaves out the antenna
    // fault; the status handed over beside it still carries that.
    return MostModemView{c.modem->CModem::stateText(), c.modem->_lastStatus()};
}

CMostModem::CMostModem() : CModem(statistics(), logs::Most, kPriority, "mostProcess", kStackSize, kProcessId) {
    setChannelField(kFirstChannel);
    Current& c = currentModem();
    os::Lock lock(c.lock);
    c.modem = this;
}

CMostModem::~CMostModem() {
    {
        Current& c = currentModem();
        os::Lock lock(c.lock);
        if (c.modem == this) c.modem = nullptr;
    }
    halt();  // before the members that the task uses go
}

void CMostModem::open() {
    CModem::open(controller::mostComType(), controller::mostCom());
}

os::CComPortSettings CMostModem::portSettings() const {
    os::CComPortSettings s;
    s.inputBuffer = 2048;
    s.outputBuffer = 2048;
    s.baudRate = 9600;
    s.dataBits = 8;
    s.parity = 0;
    s.stopBits = 0;
    s.flowControl = 0;
    s.readInterval = 0.05;
    s.readPerByte = 0.002;
    s.readConstant = 0.02;
    s.writePerByte = 0.003;
    s.writeConstant = 0.1;
    return s;
}

// A failed write is logged and counted but not reported to the caller. It shows later, as a
// missing state reply or one with the old settings.
void CMostModem::_sendCommand(const std::string& text) {
    if (logs::isEnabled(logCategory(), logs::Trace)) log() << logs::Trace << "Command: " << text << std::endl;
    try {
        port().write(this, text.data(), static_cast<std::uint32_t>(text.size()));
    } catch (const os::EComPort& e) {
        log() << logs::Info << "Cannot send command: " << e.what() << std::endl;
        statistics().count(kErrors, "Ош. порта упр."_cp);
    }
}

void CMostModem::_sendChannelCommand(int channel) {
    // Two digits with a leading zero: channel 5 gives "+TS05".
    _sendCommand(fmt::format("+TS{:02}", static_cast<unsigned>(channel)));
    os::delay(kCommandPause);
}

bool CMostModem::initModem() {
    _sendCommand("+TSN");
    os::delay(kCommandPause);
    if (const std::optional<int> power = wantedPowerCode()) _sendCommand(fmt::format("+TSP{}", *power));
    os::delay(kCommandPause);
    // The channel comes from the field, so a modem that lost its settings goes back to the channel
    // last asked for.
    _sendChannelCommand(channel());
    return true;  // the next state reply tells whether the set-up took
}

SMostStatus CMostModem::_askState() {
    _sendCommand("+TSS");
    SMostStatus reply;
    port().read(this, reply.bytes.data(), SMostStatus::kSize, kReplyTimeout);
    return reply;
}

bool CMostModem::queryState() {
    try {
        // A reply with wrong settings still counts as an answer. It has to, because the set-up
        // that it asks for runs only while the modem counts as present.
        _parseStatus(_askState());
        os::delay(kReplyPause);
        return true;
    } catch (const os::EComPort& e) {
        log() << logs::Debug << "No modem: " << e.what() << std::endl;
        return false;
    }
}

// One reply may lead here several times. The calls only set the same two flags again, so they end
// in one set-up and one report in the status record.
void CMostModem::_askForSetUp(const char* cause) {
    log() << logs::Warn << "Reinitialize: " << cause << std::endl;
    requestSetUp();
    _setUpAsked = true;
}

void CMostModem::_parseStatus(const SMostStatus& reply) {
    if (logs::isEnabled(logCategory(), logs::Debug))
        log() << logs::Debug << "Status " << util::hexText(reply.bytes.data(), reply.bytes.size()) << std::endl;
    {
        os::Lock lock(_statusLock);
        _status = reply;
    }
    if (reply.channel() != channel()) _askForSetUp("channel");
    if (const std::optional<int> power = wantedPowerCode(); power && reply.powerCode() != *power)
        _askForSetUp("transmit power");
    if (!reply.isPacketMode()) _askForSetUp("packet mode");
}

bool CMostModem::sendData(const std::uint8_t* data, std::uint32_t length) {
    try {
        port().write(this, data, length);
        return true;
    } catch (const os::EComPort& e) {
        log() << logs::Debug << "Cannot send: " << e.what() << std::endl;
        statistics().count(kErrors, "Ош. порта прд."_cp);
        return false;
    }
}

bool CMostModem::applyChannel(int channel) {
    // The channel is stored before the modem confirms it. Should the confirmation fail, the
    // command is tried again, and a state query or set-up in between already works with the new
    // channel.
    CModem::applyChannel(channel);
    _sendChannelCommand(channel);
    try {
        // Only the confirmation counts: this reply is not kept, the next state query checks the rest.
        const SMostStatus reply = _askState();
        os::delay(kReplyPause);
        return reply.channel() == channel;
    } catch (const os::EComPort& e) {
        log() << logs::Debug << "No modem: " << e.what() << std::endl;
        return false;
    }
}

void CMostModem::receiveStep() {
    std::array<std::uint8_t, kPacketLength> packet{};
    try {
        // Running out of time is the ordinary idle case. It is caught ahead of the general port
        // error, so it is neither logged nor counted and adds no pause.
        port().read(this, packet.data(), kPacketLength, kPacketTimeout);
    } catch (const os::EComPortTimeout&) {
        return;  // no packet, or part of one, which is lost
    } catch (const os::EComPort& e) {
        log() << logs::Debug << "Cannot receive: " << e.what() << std::endl;
        statistics().count(kErrors, "Ош. порта прм."_cp);
        os::delay(kReadErrorPause);
        return;
    }
    onReceived(packet.data(), kPacketLength);
}

SMostStatus CMostModem::_lastStatus() const {
    os::Lock lock(_statusLock);
    return _status;
}

std::string CMostModem::stateText() const {
    // The kept status may be old, so the antenna fault is named only while the modem is present
    // and set up.
    std::string text = CModem::stateText();
    if (!text.empty()) return text;
    if (_lastStatus().hasFault(SMostStatus::kAntennaFault)) return std::string("Авария АФУ"_cp);
    return {};
}

void CMostModem::fillStatus(std::span<std::uint8_t> record, bool section) {
    if (record.size() < kStatusRecordSize) return;
    CModem::fillStatus(record, section);
    const SMostStatus status = _lastStatus();

    const int typeShift = section ? kFirstTypeShift : kSecondTypeShift;
    // For the second section the shifted mask is 0x38: bits 3 to 5 change, while the first
    // section's type in bits 0 to 2 and the online flags in bits 6 and 7 stay.
    record[kTypeByte] =
        static_cast<std::uint8_t>((record[kTypeByte] & ~(kTypeMask << typeShift)) | (kTypeCode << typeShift));

    const std::size_t at = section ? kFirstFlags : kSecondFlags;
    std::uint8_t& flags = record[at];
    setBits(flags, kFlagTransmitTimeout, status.hasFault(SMostStatus::kTransmitTimeout));
    setBits(flags, kFlagAntennaFault, status.hasFault(SMostStatus::kAntennaFault));
    const int powerSetting = controller::mostTxPower() & 0x03;  // the setting's two low bits, whatever it holds
    // Flags of 0x13 with setting 2 become 0x1B. A setting of -1, for which no power command is
    // sent, appears here as 3.
    flags = static_cast<std::uint8_t>((flags & ~kFlagPowerMask) | (powerSetting << kFlagPowerShift));
    setBits(flags, kFlagSetUpAsked, _setUpAsked.exchange(false));  // each request is reported once

    // These land in bytes 16 to 18 or 20 to 22. They come from the last kept reply, so a modem
    // that fell silent still shows its old values; the online flag tells the difference.
    record[at + 1] = status.bytes[SMostStatus::kSignal];
    record[at + 2] = status.bytes[SMostStatus::kNoise];
    record[at + 3] = status.bytes[SMostStatus::kTemperature];
}

std::unique_ptr<IModem> createModem(int type, int /*unused*/) {
    if (type != CMostModem::kTypeCode) throw kernel::Error("Unknown modem type");
    return CMostModem::start();
}

}  // namespace driver
