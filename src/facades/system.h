#pragma once
/// What the lower subsystems ask of the system process: the driver's start key, a restart of the system, the stand
/// flag, and the restart record that the route loaders and the start-up wizard keep up to date. Any thread may call.
#include <cstdint>

#include "facades/storage.h"

namespace KERNEL {
/// The driver's start key: switches automatic driving off when it is on, and otherwise runs the readiness check and
/// switches it on; nothing while braking to a stop is under way.
void PUSK();
}  // namespace KERNEL

namespace kernel {
/// Has the system process write the restart-recovery record and restart the system; returns before the restart.
void requestRestart();
}  // namespace kernel

namespace kernel {
/// The start sequence has finished (the system process's start-finished event); the communicators of distributed
/// traction work only from then on.
bool isStartComplete();
}  // namespace kernel

namespace kernel {
/// Test-stand operation ("stand.ini" present at start-up): the emulator is active and the sensors are emulated.
bool isStand();
/// The "Режим стенда" switch; the caller starts or stops the emulator to match and writes the settings.
void setStand(bool on);
}  // namespace kernel

namespace openSystem {
/// While the route-opening process is active, sends an event code as the second byte of its user PDO.
void sendEventCode(int code);
/// While the route-opening process is active, sends the key command (1: key 3 of the driving screen) as the first
/// byte of its user PDO and clears it again.
void sendCommand(std::uint8_t command);
/// True while the route-opening process is active.
bool isEnabled();
/// The request to enable or disable the process. Its activation is its own start-up's: the request changes nothing.
void setEnabled(bool on);
}  // namespace openSystem

/// The restart record: which route is loaded and where the train is, rewritten every second, so that a restarted
/// program can resume without the driver.
namespace antizavison {
/// The record of a restart.
struct Record {
    std::uint32_t rid = 0;        ///< route number (the file keeps its low 16 bits)
    std::uint32_t wid = 0;        ///< second route number (the file keeps its low 16 bits)
    double x = 0.0;               ///< m
    double v = 0.0;               ///< m/s
    double t = 0.0;               ///< s of the day
    std::uint8_t copyNumber = 0;  ///< the main settings file's current copy, 1 or 2
    bool routeChanged = false;    ///< true only in the reset record
    bool autoDrive = false;
    bool shunting = false;
};
/// Sets the route of the record from a route-list entry. Throws the text "Invalid route database type" for source
/// kind 2 or above 5, keeping the old route.
void setRoute(const storage::RouteListItem& item);
void setRouteId(std::uint32_t rid, std::uint32_t wid);
/// Writes the reset record (route changed, shunting on) and stops the periodic writing until the next start.
void resetRecord();
/// The record in the file; all zero when it is missing or damaged.
Record readRecord();
}  // namespace antizavison
