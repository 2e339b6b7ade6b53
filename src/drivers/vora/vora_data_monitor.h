#pragma once
/// Watches the data from the locomotive control system, the speed measurement and the BDU brake unit's key, and
/// warns the driver with a pop-up and a sound: a faulty BDU key, missing speed data, a speed that disagrees with the
/// KLUB-U's, motor and converter signals while the control unit works in automatic, and missing control-system
/// data, named in turn. At most one warning a step; 30 s between warnings for the BDU key, 60 s for the others.
///
/// Threads: its own process, once a second; it only calls the locked getters of the other objects, and its fields
/// are its thread's alone.
#include <cstdint>
#include <optional>
#include <string>

#include "facades/drivers.h"
#include "facades/ui.h"
#include "kernel/process/process.h"

namespace driver {

class VORADataMonitor final : public DiscrProcess, public LayerPart {
public:
    static constexpr double kPeriod = 1.0;                ///< s
    static constexpr double kSpeedDiffLimit = 7.0 / 3.6;  ///< m/s
    static constexpr double kBduInterval = 30.0;          ///< s
    static constexpr double kDataInterval = 60.0;         ///< s

    struct Warning {
        std::string caption;
        std::string text;
        ui::Sound sound;
    };

    VORADataMonitor();
    ~VORADataMonitor() override;

    void publish() override;
    void enable() override;
    void stop() override;
    static VORADataMonitor* instance();

    /// The warning of this step, if any; it also moves the time of the last warning and the rotation.
    std::optional<Warning> check();
    /// One step: `check`, then show the warning and, with the control devices connected, play its sound.
    void code() override;

private:
    std::uint8_t _rotation = 1;
    double _lastWarnTime = 0.0;
};

/// The BDU-key check of the service menus; on at start.
void setBduKeyCheck(bool on);
bool isBduKeyCheck();

}  // namespace driver
