#pragma once
/// The before-departure test of the tail unit: with the brake valve in the running position it waits until the line
/// is charged, the tail reports the locomotive's pressure and the unit has been released to the running position,
/// then brakes from the tail and watches the locomotive's own brake line fall. It proves that the line is whole from
/// end to end.
///
/// The test runs once per start on a thread of its own ("bhvBeforeRun"). It reports three stage outcomes and a step
/// text to the screen, and keeps its result with the unit type, the unit address and the section it was obtained for,
/// in section "bhv_diagnostic" of the main settings: the result counts only while the same unit serves on the same
/// section. The stage fields are atomic; the step text has its own lock.
#include <atomic>
#include <ostream>
#include <string>

#include "kernel/process/process.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"

namespace driver::bhv {

class BhvBeforeRun final : public Process {
public:
    /// The outcome of a stage or of the whole test.
    enum Outcome : int { NotRun = 0, Passed = 1, Failed = 2, Running = 3 };
    /// Why `startTest` refused.
    enum Refusal : int {
        NoSection = 2,
        AlreadyRunning = 3,
        NotConnected = 4,
        AutoDriving = 6,
        Moving = 7,
        ReservoirLow = 9,
        NoDevice = 19,
        Offline = 20,
    };

    BhvBeforeRun();
    ~BhvBeforeRun() override;

    /// Starts the test. @return 0 when started, else the first `Refusal` that applies
    int startTest();
    /// The stored result while it belongs to the unit and section in use, else `NotRun`.
    int getValidResult() const;
    /// Writes the text of the step in progress.
    void printStepText(std::ostream& out) const;
    std::string stepText() const;
    int kkmState() const { return _kkmState.load(); }
    int poezdnoeState() const { return _poezdnoeState.load(); }
    int brakeState() const { return _brakeState.load(); }
    int result() const { return _result.load(); }

    /// Forgets the result (not the identity) and stores that.
    void resetResult();
    void loadResult();
    /// Stores the result and its identity while a unit exists, and asks for the delayed save of the settings.
    void saveResult();
    /// Ends a running test at shut-down and joins its thread.
    void stopTest();

protected:
    void code() override;

private:
    bool _checkValve();
    bool _waitForChargedLine();
    bool _brakeFromTail();
    void _fail(std::atomic<int>& stage);
    void _setStepText(std::string text);
    /// Waits unless the test is stopped. @return false when it was stopped
    bool _pause(double seconds);

    mutable os::CCriticalSection _stepTextLock;
    std::string _stepText;
    std::atomic<int> _kkmState{NotRun};
    std::atomic<int> _poezdnoeState{NotRun};
    std::atomic<int> _brakeState{NotRun};
    std::atomic<int> _testedType{0};
    std::atomic<int> _testedId{0};
    std::atomic<int> _testedSection{0};
    std::atomic<int> _result{NotRun};
    os::CEvent _stopping{false, "bhvBeforeRun::stopping"};
};

BhvBeforeRun& theBhvBeforeRun();

}  // namespace driver::bhv
