#pragma once
/// The directory of each kind of file, and the switch files whose mere presence turns a feature on. All paths are
/// relative to the working directory of the host process and keep the system's backslash form.
#include <string>
#include <string_view>

namespace kernel {

/// File kinds of `getPath`; the numbers are those the callers pass.
enum PathKind : unsigned {
    kPathProgram = 0,          ///< ".\"
    kPathSettings = 1,         ///< "..\data\": switch files, "driver.ini", equipment type tables
    kPathDatabase = 2,         ///< "..\data\": route database and timetable files
    kPathDictionaries = 3,     ///< "..\..\..\tovuicts\": object dictionaries of the CAN units
    kPathTraction = 4,         ///< "..\data\": traction characteristics
    kPathLanguages = 5,        ///< "..\langs\"
    kPathDefaultLanguage = 6,  ///< "..\langs\"
    kPathLogs = 7,             ///< ".\": logs, journals, recorded routes, the cartridge image
    kPathData = 8,             ///< "..\data\": the main settings file, the train file, swap files
    kPathCartridgeTemp = 9,    ///< ".\"
    kPathSounds = 10,          ///< "..\data\sound\"
    kPathModem = 11,           ///< ".\"
    kPathRestartRecord = 12,   ///< ".\"
    kPathDatabaseCache = 13,   ///< "..\data\dbcache\"
};

/// The directory of a file kind, ending with a backslash. Throws kernel::Error "Directory path not found" for a kind
/// above 13.
std::string getPath(unsigned kind);

/// Whether the switch file getPath(1) + name + ".ini" can be opened for reading.
bool isIniPresent(std::string_view name);

/// The switch files tested by name (`isIniPresent` adds ".ini" to the others: "stand", "virtrt", "bhv").
constexpr std::string_view kDebugSwitch = "DEBUG.ini";
constexpr std::string_view kStateLogSwitch = "StateLog.ini";
constexpr std::string_view kNoWatchdogSwitch = "nowdt.ini";
constexpr std::string_view kBandageSwitch = "BANDAGE.ini";

/// Whether a file in the settings directory (kind 1) can be opened for reading, e.g. `kDebugSwitch`.
bool isSwitchFilePresent(std::string_view fileName);

}  // namespace kernel
