#pragma once
/// The controller of a distributed-traction slave. Traction and braking orders come from the master; the slave
/// keeps the same core so that the system sees the same flags, watches its own locomotive for reasons to drop
/// automatic driving (the cause search, once a second), coasts through neutral sections, tells the driver of passed
/// stations and keeps the latest switch-off cause for the master to read.
///
/// The step runs in its own thread, sleeping 1 s after each; the listener operations in the raising threads.
/// `_causeLock` guards the analysed cause and the recent cause of the locomotive control system with its time, which
/// the distributed-traction and recorder threads read. The warning counters are the step's alone.
#include <limits>
#include <string>

#include "controller/process/controller_process.h"

namespace controller {

class SlaveController final : public ControllerProcess {
public:
    /// How long a cause reported by the locomotive control system outweighs the analysed one.
    static constexpr double kRecentCauseLife = 4.0;  // s

    SlaveController(int priority, std::uint32_t stackSize, Neighbours& world = neighbours());
    ~SlaveController() override;

    ControllerCore& core() override { return _core; }
    void start() override;
    void shutdown() override;
    void switchOff(bool keepTraction) override { _core.switchOff(keepTraction); }
    /// Braking to a stop, outside shunting mode; automatic driving stays on.
    void extrim_braking() override;
    int getRecentSulCause();
    /// "нейтр. вст.: " with the distance to the nearest neutral section, or its kilometre and picket.
    std::string getNeutralSectionText();

    void onSensorEvent(int code) override;
    void onConnect(bool) override {}
    void evDriverOffCause(std::int32_t cause) override;

protected:
    void code() override;
    CriticalText _criticalText(int code) override;
    std::string_view _criticalCaption() override;
    void _switchOffForCriticalError() override { _core.switchOff(false); }

private:
    /// A warning shown every `period` until it has been shown `limit` times, after which its cause stands.
    struct Warning {
        double time = 0.0;  // s, program time of the last warning
        int count = 0;
    };

    /// @return the cause found, 0 none
    int _analizeisSwitchOffConditions();
    int _checkIdleCauses();
    void _checkPassedStation(double x);
    bool _warn(Warning& warning, double period, std::string_view text);

    ControllerCore _core;
    int _analysedCause = 0;
    int _recentCause = 0;
    double _recentCauseTime = -std::numeric_limits<double>::infinity();  // s
    os::CCriticalSection _causeLock;
    Warning _cartridge;
    Warning _speedHandle;
    Warning _tractionController;
    double _lowBrakeLineTime = 0.0;  // s; 0 while the pressure is not low
    bool _stationNoticed = false;
};

}  // namespace controller
