#pragma once
/// The tail brake unit of kelvo-sim's train on the simulated locomotive: the rig's SUTP unit on the air behind its
/// "most-160-8" radio modem, at the far end of the system's modem port (a simulated serial pair). The home's
/// settings name the modem's port and the unit, which the driver then numbers. The unit's line and the locomotive's
/// are one pipe: while the unit vents the tail, the head's line cannot stay above it. Made before the system
/// starts, gone after it stops; simulated time. The script player's thread couples and asks it; the rigs guard
/// their own state.
#include <filesystem>
#include <optional>

#include "rig/locomotive.h"
#include "rig/most_modem.h"
#include "rig/sutp_unit.h"

namespace host {

class TailUnitRig {
public:
    static constexpr int kSystemPort = 5;  ///< the system's modem port ("MostCOM")
    static constexpr int kRigPort = 105;   ///< the rig's end of the pair
    static constexpr int kChannel = 1;     ///< the radio channel of both
    /// Pa, the tail's released line: the locomotive's charge of 5 atm less the pipe's fall to the tail.
    static constexpr double kTailCharge = 5.0 * rig::kAtm - rig::AirBrake::kPipeFall;

    /// Writes the modem's port into the home's settings ("_param.swp" of the data folder), keeping what the file
    /// holds otherwise, and lays the switch file "bhv.ini" beside it, with which the wizard offers the train with
    /// the tail unit. @throws InstallationError when the settings already name a modem port, or cannot be written
    static void install(const std::filesystem::path& dataDir);

    /// The modem switched on, the unit with `address` behind it answering.
    explicit TailUnitRig(int address);
    ~TailUnitRig();
    TailUnitRig(const TailUnitRig&) = delete;
    TailUnitRig& operator=(const TailUnitRig&) = delete;

    /// Hands the tail's line to the locomotive's while the unit's valve is open; called on each step of the run.
    void couple(rig::SimulatedLocomotive& loco);

    rig::MostModem modem;
    rig::SutpUnit unit;
};

}  // namespace host
