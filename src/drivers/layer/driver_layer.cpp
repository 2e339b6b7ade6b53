#include "drivers/layer/driver_layer.h"

#include <algorithm>
#include <limits>

#include "canopen/can/ican.h"
#include "canopen/node/canopen_drv.h"
#include "drivers/cartridge/cu200_monitor.h"
#include "drivers/layer/driver_ini.h"
#include "drivers/layer/event_hub.h"
#include "drivers/layer/module_registry.h"
#include "drivers/layer/section_state.h"
#include "drivers/udp/udp_port.h"
#include "facades/controller.h"
#include "facades/groundlink.h"
#include "facades/ui.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "platform/thread.h"

namespace driver {
namespace {

constexpr const char* kEnable = "enable";
constexpr const char* kLinkName = "tovu:can";
constexpr const char* kDriverName = "tovu:copen";
const canopen::NodeIdentity kIdentity{0x309, 1, 0, 3};
constexpr std::uint32_t kNodeNumber = 3;

logs::CLogStream& log() {
    return logs::get(logs::Sim);
}

/// Passes the section reports of the cartridge unit on as driver events.
class SectionEventForwarder final : public ISectionListener {
public:
    void setSection(int section) override { notifySection(section); }
};
SectionEventForwarder sectionEventForwarder;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return text;
}

}  // namespace

std::int32_t adapterChannel(const std::string& value) {
    long number = 0;
    // The comparison is signed: a negative channel passes, as the adapter's own check then decides.
    if (!leadingNumber(value, number) || number >= 4) return MainLinkSetup::kNoChannel;
    return static_cast<std::int32_t>(std::max<long>(number, std::numeric_limits<std::int32_t>::min()));
}

std::int32_t adapterBitRate(const std::string& value) {
    long number = 0;
    return leadingNumber(value, number) && number == 25 ? MainLinkSetup::kBitRate25 : MainLinkSetup::kBitRate250;
}

std::uint32_t syncRole(const std::string& value) {
    return value == kEnable ? canopen::NodeConfig::kSyncProducer : canopen::NodeConfig::kSyncConsumer;
}

MainLinkSetup readMainLinkSetup() {
    MainLinkSetup setup;
    const std::string type = upper(readIniValue("adapter"));
    setup.can.setup(type, MainLinkSetup::kFastwellBoard, adapterChannel(readIniValue("adapter_channel")),
                    MainLinkSetup::kOutputControl, adapterBitRate(readIniValue("adapter_speed")),
                    MainLinkSetup::kAdapterPriority);
    setup.can.frameFormat = canopen::CCanSettings::kStandardFrames;
    setup.can.name = kLinkName;
    setup.adapterDisabled = type.empty() || type == "NO";
    setup.node = linkNodeConfig(syncRole(readIniValue("syncsrv")));
    return setup;
}

// Heartbeat producer, auto-operational and node monitoring.
canopen::NodeConfig linkNodeConfig(std::uint32_t syncRole) {
    return canopen::NodeConfig::fromWords(0x00000001, 0x00010001, syncRole, kNodeNumber);
}

const canopen::NodeIdentity& linkIdentity() {
    return kIdentity;
}

// Never destroyed: the units outlive every thread that may still call them, also at program exit, and the layer's
// shut-down has stopped their threads before.
DriverLayer& DriverLayer::instance() {
    static DriverLayer* const layer = new DriverLayer;
    return *layer;
}

template <class Phase>
void DriverLayer::_each(std::initializer_list<LayerSlot> order, Phase&& phase) {
    for (LayerSlot slot : order)
        if (LayerPart* p = part(slot)) phase(*p);
}

void DriverLayer::init() {
    // The serial links between locomotives may run over UDP from now on.
    registerUdpDevice();
    try {
        _eksEnabled = readIniValue("eks") == kEnable;
        _built.reset();
        _buildMainLink();

        using S = LayerSlot;
        // The other links come after the main link's objects; the EKS link only when enabled.
        if (_eksEnabled) _buildParts(S::EksLink, S::EksLink);
        _buildParts(S::KlubLink, S::KlubRetransmitter);
        _each({S::EksLink, S::KlubLink, S::KlubRetransmitter}, [](LayerPart& p) { p.init(); });
        _each({S::EksLink, S::KlubLink, S::KlubRetransmitter}, [](LayerPart& p) { p.publish(); });

        // The processes that run from the build on start only now, when every instance is there.
        _each({S::CartridgeMonitor, S::BduInput, S::VoraCmdExch, S::CmdTransmitter}, [](LayerPart& p) { p.run(); });
        _built.set();
        _initialised.set();
    } catch (...) {
        platform::rethrowIfCancelled();
        _built.reset();
        log() << logs::Error << "driver layer: " << kernel::currentExceptionText("unknown failure") << std::endl;
        throw kernel::Error("EdriverInitFail");
    }
}

void DriverLayer::_buildMainLink() {
    const MainLinkSetup setup = readMainLinkSetup();
    {
        auto adapter = canopen::ICan::create(setup.can);
        auto link = std::make_unique<canopen::CCanopenDrv>(adapter.release(), setup.node, linkIdentity(),
                                                           kernel::getPath(kernel::kPathDictionaries) + kDictionary, 0,
                                                           kDriverName, false);
        os::Lock lock(_lock);
        _link = std::move(link);
        _adapterDisabled = setup.adapterDisabled;
    }
    _link->construct();

    using S = LayerSlot;
    _buildParts(S::AvtoPdoSet, S::NodeTable);

    _each({S::AvtoPdoSet, S::CartridgeMonitor, S::BduOutput, S::BduInput, S::CabUnit}, [](LayerPart& p) { p.init(); });
    controller::set_enabled_pmrs(true);
    _each({S::BavPressure,     S::VoraCmdExch,         S::VoraCurrents,   S::VoraVoltages,  S::VoraSpeedReceiver,
           S::VoraState,       S::VoraSignals,         S::VoraScreen,     S::VoraPlayback,  S::VoraForces,
           S::VoraDataMonitor, S::CabDisplaySuppliers, S::CmdTransmitter, S::BrakeUnitData, S::KkmState,
           S::EnergyMeter,     S::DebugCommand,        S::LorkIoDevice,   S::CardReader,    S::NodeTable},
          [](LayerPart& p) { p.init(); });

    ModuleRegistry& registry = ModuleRegistry::instance();
    _each({S::AvtoPdoSet, S::CartridgeMonitor, S::BavPressure, S::BduInput, S::BduOutput, S::CabUnit},
          [&](LayerPart& p) { p.addModules(registry); });

    // The BDU modules too: the control devices count as connected only through the input module's relay group.
    _each({S::AvtoPdoSet,      S::CartridgeMonitor,    S::BduInput,       S::BduOutput,         S::CabUnit,
           S::VoraCmdExch,     S::VoraCurrents,        S::VoraVoltages,   S::VoraSpeedReceiver, S::VoraSpeed,
           S::VoraState,       S::VoraSignals,         S::VoraScreen,     S::VoraPlayback,      S::VoraForces,
           S::VoraDataMonitor, S::CabDisplaySuppliers, S::CmdTransmitter, S::BrakeUnitData,     S::KkmState,
           S::EnergyMeter,     S::Cu200DataReader,     S::DebugCommand,   S::SimSchedule,       S::SimData,
           S::LorkIoDevice,    S::CardReader,          S::NodeTable},
          [](LayerPart& p) { p.publish(); });

    _registerSectionListeners();
    log() << logs::Info << "driver::init::DriverModem::init success" << std::endl;

    if (readIniValue("emulatebr") == kEnable) {
        SectionState::instance().setSection(1);
        notifySection(1);
    }
}

void DriverLayer::_buildParts(LayerSlot first, LayerSlot last) {
    for (auto slot = static_cast<std::size_t>(first); slot <= static_cast<std::size_t>(last); ++slot) {
        auto made = makeLayerPart(static_cast<LayerSlot>(slot), *_link);
        os::Lock lock(_lock);
        _parts[slot] = std::move(made);
    }
}

void DriverLayer::_registerSectionListeners() {
    if (auto* monitor = dynamic_cast<cuTovu200*>(part(LayerSlot::CartridgeMonitor))) {
        monitor->addPositionListener(&SectionState::instance());
        monitor->addPositionListener(&sectionEventForwarder);
    }
}

void DriverLayer::enable() {
    using S = LayerSlot;
    _link->start();
    _each({S::LorkIoDevice, S::CardReader, S::NodeTable}, [](LayerPart& p) { p.enable(); });
    _waitFirstSync();
    if (_stopRequest.test()) return;
    _each({S::KlubLink, S::VoraDataMonitor, S::Cu200DataReader, S::KlubRetransmitter},
          [](LayerPart& p) { p.enable(); });
}

// A disabled adapter never brings a SYNC: waiting for one would hold the start for ever.
void DriverLayer::_waitFirstSync() {
    if (_adapterDisabled) return;
    while (!_link->waitSync(kSyncSlice))
        if (_stopRequest.test()) return;
}

void DriverLayer::requestStop() {
    _stopRequest.set();
}

// The objects stay until the program ends: a thread that still holds one while the system shuts down meets a
// stopped unit, not a freed one.
void DriverLayer::stop() {
    _stopRequest.set();
    _built.reset();
    if (_stopped.exchange(true)) return;
    for (auto it = _parts.rbegin(); it != _parts.rend(); ++it)
        if (*it) (*it)->stop();
    if (_link) _link->shutdown();
}

bool DriverLayer::isReady() {
    return _built.test() && _initialised.test();
}

canopen::ICanopen* DriverLayer::link() {
    os::Lock lock(_lock);
    return _link.get();
}

LayerPart* DriverLayer::part(LayerSlot slot) {
    os::Lock lock(_lock);
    return _parts[static_cast<std::size_t>(slot)].get();
}

std::unique_ptr<LayerPart> makeLayerPart(LayerSlot slot, canopen::ICanopen& link) {
    using S = LayerSlot;
    switch (slot) {
        case S::AvtoPdoSet:
            return makeAvtoPdoSet(link);
        case S::CartridgeMonitor:
            return makeCartridgeMonitor(link);
        case S::BduInput:
            return makeBduInput(link);
        case S::BduOutput:
            return makeBduOutput(link);
        case S::CabUnit:
            return makeCabUnit(link);
        case S::BavPressure:
            return makeBavPressure(link);
        case S::VoraCmdExch:
            return makeVoraCmdExch(link);
        case S::VoraCurrents:
            return makeVoraCurrents(link);
        case S::VoraVoltages:
            return makeVoraVoltages(link);
        case S::VoraSpeedReceiver:
            return makeVoraSpeedReceiver(link);
        case S::VoraSpeed:
            return makeVoraSpeed();
        case S::VoraState:
            return makeVoraState(link);
        case S::VoraSignals:
            return makeVoraSignals(link);
        case S::VoraScreen:
            return makeVoraScreen(link);
        case S::VoraPlayback:
            return makeVoraPlayback(link);
        case S::VoraForces:
            return makeVoraForces(link);
        case S::VoraDataMonitor:
            return makeVoraDataMonitor();
        case S::CabDisplaySuppliers:
            return ui::makeCabDisplayParts(link);
        case S::CmdTransmitter:
            return makeCmdTransmitter(link);
        case S::BrakeUnitData:
            return makeBrakeUnitData(link);
        case S::KkmState:
            return makeKkmState();
        case S::EnergyMeter:
            return makeEnergyMeter(link);
        case S::Cu200DataReader:
            return makeCu200DataReader(link);
        case S::DebugCommand:
            return makeDebugCommand(link);
        case S::SimSchedule:
            return groundlink::makeSimSchedule();
        case S::SimData:
            return groundlink::makeSimData();
        case S::LorkIoDevice:
            return groundlink::makeLorkIoDevice(link);
        case S::CardReader:
            return makeCardReader(link);
        case S::NodeTable:
            return makeNodeTable(link);
        case S::EksLink:
            return makeEksLink();
        case S::KlubLink:
            return makeKlubLink();
        case S::KlubRetransmitter:
            return makeKlubRetransmitter(link);
    }
    return nullptr;
}

}  // namespace driver
