#pragma once
/// The objects that the driver layer builds on its main CAN link, one slot each in the order of construction. Every
/// unit driver and every higher subsystem's object that lives on the link is a `LayerPart` (facades/drivers.h) made
/// by the factory of its slot; a slot whose factory answers null (a unit not built into this system) is skipped in
/// every phase.
///
/// The phases, each in the layer's own order of slots: `init`; `addModules` (the descriptors of the cartridge
/// unit's two objects, the pressure unit, the BDU modules and the cab unit); `publish`; `run` (the cartridge
/// monitor, the BDU input module, the VORA command exchange and the macro-command transmitter, whose processes run
/// from the build on); `enable` (the ground link's I/O device, the card reader and the node table before the wait
/// for the first SYNC, the KLUB-U link, the VORA data monitor, the identity reader and the retransmitter after it);
/// `stop` at shut-down, in the reverse order of the slots.
#include <memory>

#include "facades/drivers.h"

namespace canopen {
class ICanopen;
}

namespace driver {

/// The slots, in the order in which the layer constructs their objects.
enum class LayerSlot {
    AvtoPdoSet,           ///< the cartridge unit's automatic-driving data
    CartridgeMonitor,     ///< the cartridge unit monitor
    BduInput,             ///< the BDU input module
    BduOutput,            ///< the BDU output module
    CabUnit,              ///< the cab display and keyboard unit
    BavPressure,          ///< the pressure unit
    VoraCmdExch,          ///< the command exchange of the locomotive control system
    VoraCurrents,         ///< its motor currents
    VoraVoltages,         ///< its voltages
    VoraSpeedReceiver,    ///< its speed PDO
    VoraSpeed,            ///< its speed values
    VoraState,            ///< its state
    VoraSignals,          ///< its discrete signals
    VoraScreen,           ///< its screen object
    VoraPlayback,         ///< the playback flag
    VoraForces,           ///< its forces
    VoraDataMonitor,      ///< the monitor of its data
    CabDisplaySuppliers,  ///< the cab displays' senders and frame transmitters of the user interface
    CmdTransmitter,       ///< the macro-command transmitter
    BrakeUnitData,        ///< the BDU brake unit's data
    KkmState,             ///< the pneumatic brake device
    EnergyMeter,          ///< the energy and measurement unit
    Cu200DataReader,      ///< the identity reader of the cartridge unit
    DebugCommand,         ///< the debug command object
    SimSchedule,          ///< the ground link's timetable
    SimData,              ///< the ground link's train data
    LorkIoDevice,         ///< the ground link's I/O device
    CardReader,           ///< the driver's card reader
    NodeTable,            ///< the node table
    // Built after the main link's objects: the other links and the retransmitter between them.
    EksLink,  ///< only with "eks enable"
    KlubLink,
    KlubRetransmitter,
};

/// The object of a slot on the main link; null when this system has none.
std::unique_ptr<LayerPart> makeLayerPart(LayerSlot slot, canopen::ICanopen& link);

// The factories of the slots whose objects other parts of the system build; each answers null while it has none.
std::unique_ptr<LayerPart> makeBduInput(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeBduOutput(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeBavPressure(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraCmdExch(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraCurrents(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraVoltages(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraSpeedReceiver(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraSpeed();
std::unique_ptr<LayerPart> makeVoraState(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraSignals(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraScreen(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraPlayback(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraForces(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeVoraDataMonitor();
std::unique_ptr<LayerPart> makeCmdTransmitter(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeBrakeUnitData(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeKkmState();
std::unique_ptr<LayerPart> makeEnergyMeter(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeDebugCommand(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeCardReader(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeEksLink();
std::unique_ptr<LayerPart> makeKlubLink();
std::unique_ptr<LayerPart> makeKlubRetransmitter(canopen::ICanopen& link);

// The factories of this folder.
std::unique_ptr<LayerPart> makeAvtoPdoSet(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeCartridgeMonitor(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeCabUnit(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeCu200DataReader(canopen::ICanopen& link);
std::unique_ptr<LayerPart> makeNodeTable(canopen::ICanopen& link);

}  // namespace driver
