#pragma once
/// The main automatic-driving controller, on every locomotive that is not a distributed-traction slave. Its thread
/// runs the driving logic about once a second and keeps the step-time statistics; the sensor, connection and driver
/// events are handled at once in the threads that raise them. It owns the electric brake's, the braking director's,
/// the traction process's and the wheel-slip guard's running: it starts them with itself and stops them at its
/// shut-down. The core guards the shared flags; the statistics are atomics written by the step alone.
#include <atomic>
#include <string>

#include "controller/process/controller_process.h"

namespace controller {

class Controller final : public ControllerProcess {
public:
    Controller(int priority, std::uint32_t stackSize, Neighbours& world = neighbours());
    ~Controller() override;

    ControllerCore& core() override { return _core; }
    void start() override;
    void shutdown() override;
    /// Switches on, warns of a timetable target far below the present speed and tells the logic.
    void switchOn();
    void switchOff(bool keepTraction) override;
    /// Braking to a stop: automatic driving off with the traction kept, an emergency step, the traction reset.
    void extrim_braking() override;
    /// "avg = ", "max = ", "min = " of the step durations, one a line.
    std::string getStepTimeStats() const;

    void onSensorEvent(int code) override;
    void onConnect(bool connected) override;
    void evDriverOffCause(std::int32_t cause) override;

protected:
    void code() override;
    std::string_view _criticalCaption() override;
    void _switchOffForCriticalError() override { switchOff(false); }

private:
    /// The core with the main controller's readiness check: the core's own, then the cab signal and the partners.
    class Core final : public ControllerCore {
    public:
        using ControllerCore::ControllerCore;
        ReadinessAnswer readiness() override;
    };

    static constexpr double kStepPause = 1.0;  // s

    Core _core;
    os::CEvent _wake{false, "Controller:wake"};
    std::atomic<double> _average{0.0};      // s
    std::atomic<double> _maximum{0.0};      // s
    std::atomic<double> _minimum{99999.0};  // s
};

}  // namespace controller
