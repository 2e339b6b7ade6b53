#pragma once
/// A service process that runs the regenerative brake under the brake force regulator outside automatic driving, for
/// testing. A service screen sets the target speed and force and starts the test; the process opens a recuperation
/// command request, waits until the currents have built up, then every 0.5 s asks the regulator for the current
/// set-points and sends them; at the end it drives the force down to the minimum, sends zero currents and closes the
/// request, each in a step of its own once the exchange has taken the command before.
///
/// Runs on its own thread from the system start to shut-down. The test's settings are atomic: the screen writes them
/// from the user-interface thread.
#include <atomic>

#include "brake/director/brake_inputs.h"
#include "brake/electro/electro_brake.h"
#include "brake/electro/recup_break_regulator.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"

namespace brake {

/// 0 idle; 1 the screen asks to start a test; 2 the start command is sent, waiting for the currents.
extern std::atomic<int> recupTestRequest;
/// 0 normal; 1 the screen asks to end the test; a larger value suspends the regulating.
extern std::atomic<int> recupTestStop;
/// km/h, the test's target speed; 200 and above selects the force mode.
extern std::atomic<double> recupTestV0;
/// kN: the braking force in force mode, the force limit in velocity mode.
extern std::atomic<double> recupTestMaxF;

class TestRecup final : public LoopProcess {
public:
    /// @param electro  the electric brake, which the test does not disturb while it is active
    TestRecup(BrakeInputs& in, RecupBreakRegulator& regulator, ElectroBrake& electro);
    ~TestRecup() override;

    /// The test is regulating.
    bool isActive() const { return _started.load(); }
    /// Stops the thread and joins it.
    void stopThread();

protected:
    void code() override;

private:
    /// The end of a test, one command to a step: zero currents once the exchange takes them, then the closed request.
    enum class Ending { None, Zeros, Close };

    void _regulate();
    /// Resets the regulator and begins the end: zero currents, then the closed request and idle.
    void _end();
    void _stepEnd();
    void _log(int bit, const std::string& line);

    BrakeInputs& _in;
    RecupBreakRegulator& _regulator;
    ElectroBrake& _electro;
    os::CEvent _wake{false, "TestRecup:wake"};  ///< paces the step; set only to stop the thread
    std::atomic<bool> _started{false};
    Ending _ending = Ending::None;  ///< the thread's own
    int _zeroTries = 0;
};

/// The system's test process, built on first use.
TestRecup& theTestRecup();
bool isTestRecupActive();

}  // namespace brake
