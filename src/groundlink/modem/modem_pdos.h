#pragma once
/// The modem's PDO objects: every message between the system and the data modem is one 8-byte PDO, one user PDO
/// object per kind. The receive objects belong to the modem input, the transmit objects to the modem output; each
/// checks on initialisation that the dictionary maps 8 bytes into its PDO.
#include <array>
#include <cstdint>

#include "canopen/pdo/user_pdo.h"
#include "groundlink/modem/sim_event_server.h"

namespace groundlink {

using ModemRpdo = canopen::CUserRpdo<Payload>;
using ModemTpdo = canopen::CUserTpdo<Payload>;

struct ModemPdo {
    std::uint32_t index;
    const char* name;
};

/// The kinds that the modem sends.
enum ModemRpdoIndex : std::uint32_t {
    kDispShedA = 0x14C0,
    kDispShedDepA = 0x14C1,
    kSvltrLocation = 0x14C2,
    kSvltrTravel = 0x14C3,
    kAheadBusy = 0x14C4,
    kDispSchedCommStatesA = 0x14C5,
    kAsoupDriver = 0x14C6,
    kAsoupTrainInfo1 = 0x14C7,
    kAsoupTrainInfo2 = 0x14C8,
    kAsoupTrainCoaches = 0x14C9,
    kLimits = 0x14CA,
    kSvltrTime = 0x14CB,
    kSvltrSoftware = 0x14CC,
    kSvltrLoc = 0x14CD,
};

/// The receive objects in the order of their initialisation.
inline constexpr std::array<ModemPdo, 14> kModemRpdos{{
    {kDispShedA, "DISP_SHED_A"},
    {kDispShedDepA, "DISP_SHED_DEP_A"},
    {kSvltrLocation, "SVLTR_LOCATION"},
    {kSvltrTravel, "SVLTR_TRAVEL"},
    {kDispSchedCommStatesA, "DISP_SCHED_COMM_STATES_A"},
    {kAsoupDriver, "ASOUP_DRIVER"},
    {kAsoupTrainInfo1, "ASOUP_TRAIN_INFO1"},
    {kAsoupTrainInfo2, "ASOUP_TRAIN_INFO2"},
    {kSvltrTime, "SVLTR_TIME"},
    {kSvltrLoc, "SVLTR_LOC"},
    {kAsoupTrainCoaches, "ASOUP_TRAIN_COACHES"},
    {kSvltrSoftware, "SVLTR_SOFTWARE"},
    {kAheadBusy, "AHEAD_BUSY"},
    {kLimits, "LIMITS"},
}};

/// The kinds that the system sends, in the order of their initialisation.
enum ModemMessage : int {
    kOzembReadyA,
    kResA,
    kArrvlA,
    kSoftware,
    kBlckA,
    kTrainA,
    kTravelA,
    kTravelAlt,
    kCounter,
    kLoadData,
    kDb,
    kModemTpdoCount,
};
inline constexpr std::array<ModemPdo, kModemTpdoCount> kModemTpdos{{
    {0x18C7, "OZEMB_READY_A"},
    {0x18C1, "RES_A"},
    {0x18C2, "ARRVL_A"},
    {0x18C6, "SOFTWARE"},
    {0x18C3, "BLCK_A"},
    {0x18C4, "TRAIN_A"},
    {0x18C5, "TRAVEL_A"},
    {0x18CC, "TRAVEL_ALT"},
    {0x18C8, "COUNTER"},
    {0x18C9, "LOAD_DATA"},
    {0x18CA, "DB"},
}};

}  // namespace groundlink
