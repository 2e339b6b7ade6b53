#pragma once
/// The causes for which automatic driving is switched off or refused, with the name the logs show and the text the
/// driver sees. Codes come from this system and from the radio (a slave's reported cause), so every lookup copes
/// with a code outside the table. Constant data; any thread.
#include <cstdint>
#include <string_view>

namespace controller {

enum class SulCause : std::int32_t {
    NotPresent = 0,
    Ufall = 1,
    GV = 2,
    VIP = 3,
    VUV = 4,
    TM = 5,
    TMLow = 6,
    Tractor = 7,
    KKM = 8,
    CircuitsClearing = 9,
    NoALSN = 10,
    ShuntingMode = 11,
    VodadurarProhibition = 12,
    IncorrectRoute = 13,
    SlaveNotVodadurar = 14,
    SyncNotFinished = 15,
    GenProtect = 16,
    OB = 17,
    SpeedCtrl = 18,
    TractionCtrl = 19,
    LocoNotReady = 20,
    CartrigeOff = 21,
    SafetyDev = 22,
    NotInitalized = 23,
    DpManualProhibition = 24,
    PneumoBrkFailure = 25,
    DisabledAxle = 26,
};
constexpr int kCauseCount = 27;

/// The cause's name for the logs; "unknown" for a code outside the table.
std::string_view causeName(int code);
/// The cause's driver text (code page 1251); "неизвестная причина" for a code outside the table.
std::string_view causeText(int code);

}  // namespace controller
