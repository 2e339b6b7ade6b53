#pragma once
/// The pre-trip test of brakes and traction. The pneumatic test gives a braking step, holds the lap, releases and
/// holds the running position, checking the equalising-reservoir pressure; the traction test switches traction on
/// with a small current, sees the current sensors respond and switches it off. The verdicts are kept in section
/// "run_diagnostic" of the main settings, per locomotive section, and automatic driving is refused until both passed.
///
/// No thread of its own: the pneumatic test advances on each state report of the brake unit (the brake controller's
/// thread), the traction test on each state report of the locomotive control system, and the queries (any thread)
/// end a step whose unit has fallen silent past its time-out, or a stop request, so that no silent unit can leave the
/// test running. With the train emulator, the verdict query feeds both tests itself.
///
/// `_lock` ("BRD::mxSynchro") guards everything but the queue; `_queueLock` guards the queue and is taken inside
/// `_lock`. Under `_lock` the test commands the brake controller and the command exchange and calls the controller's
/// core; the traction device is told its verdict only after `_lock` is released.
#include <array>
#include <atomic>
#include <deque>
#include <iosfwd>
#include <string>

#include "controller/core/neighbours.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace controller {

class BRD {
public:
    enum Kind : int { Both = 0, Pneumo = 1, Traction = 2 };
    enum Verdict : int { NotDone = 0, Passed = 1, Failed = 2, Running = 3, Aborted = 4 };
    /// Why the last test ended early.
    enum Cause : int { NoCause = 0, CommandFailed = 1, SystemFault = 2, Timeout = 3 };
    /// Refusals of `start`; 0 is started.
    enum Refusal : int {
        Started = 0,
        NoSection = 2,
        AlreadyRunning = 3,
        NotConnected = 4,
        AutoDriveOn = 6,
        NotStopped = 7,
        LowPers = 9,
        EquipmentSilent = 10,
        NoAutoRegulation = 11,
        NeutralDirection = 12,
        NotTractionPosition = 13,
        NoMaxCurrent = 14,
        NoZeroSpeed = 15,
        TdOff = 16,
        NoSchemeP = 17,
        VipOff = 18,
    };
    struct State {
        int test = 0;  ///< 0 none running, 1 pneumatic, 2 traction
        int cause = NoCause;
    };
    struct Verdicts {
        int pneumo = NotDone;
        int traction = NotDone;
    };
    /// The pneumatic slots (braking step, lap, release, running-position hold), then the brake-line input seen on
    /// and seen off again (0 before any test, 2 not yet, 1 seen).
    using PneumoDetails = std::array<int, 6>;
    /// The traction slots: switching on, current sensor, switching off.
    using TractionDetails = std::array<int, 3>;

    // Pressures, Pa; currents, A; times, s.
    static constexpr double kLowestPers = 465000.0;
    static constexpr double kStepCommand = 420000.0;
    static constexpr double kHighestLapPers = 430000.0;
    static constexpr double kReleaseCommand = 550000.0;
    static constexpr double kLowestRunningPers = 540000.0;
    static constexpr double kLapTime = 5.0;
    static constexpr double kLongestLap = 9.0;
    static constexpr double kLongestPositionWait = 15.0;
    static constexpr double kLongestRunningAfterStep = 3.0;
    static constexpr double kHoldTime = 20.0;
    static constexpr double kTestCurrent = 90.0;
    static constexpr double kTractionCommand = 126.0;  // 1.4 times the test current
    static constexpr double kOffCurrent = 30.0;
    static constexpr double kLongestCurrentWait = 10.0;
    static constexpr double kLongestTractionAccept = 15.0;
    static constexpr double kOffPause = 0.3;

    explicit BRD(Neighbours& world = neighbours());
    BRD(const BRD&) = delete;
    BRD& operator=(const BRD&) = delete;

    /// Checks the preconditions and starts the test of a kind. @return `Started` or the first refusal
    int start(int kind);
    /// The running test ends at its next state report or query.
    void stop();
    State getResult(Verdicts* verdicts = nullptr);
    State getPneumoDetails(PneumoDetails* details = nullptr);
    State getTractionDetails(TractionDetails* details = nullptr);
    /// The one-line progress text of the running step; nothing while no test runs.
    void printState(std::ostream& out);
    /// " БДУ+" while the BDU key is sound, else " БДУ-".
    std::string bduKeyText();
    /// Resets every verdict and slot and saves them.
    void clearResults();
    /// A state report of the brake unit: its position (`condevs::PneumoBrkState`) and three fault flags.
    void onBduState(int position, bool fault1, bool fault2, bool fault3);
    /// A state report of the locomotive control system with its electric-brake scheme.
    void onVoraState(int scheme);
    double lapTimeLeft();   ///< s
    double holdTimeLeft();  ///< s
    bool isRunning() const { return _currentTest.load() != 0; }

    // For the controller core.
    bool isTestPassed();
    /// `clearResults`, and the tail unit's before-departure results too.
    void clearAllResults();
    /// Tells the driver why automatic driving is refused, unless both tests passed.
    void reportNotPassed();

private:
    enum StepResult : int { GoOn = 0, TestPassed = 1, TestFailed = 2, TestStopped = 3 };

    /// Refreshes, then lets `fill` copy out under `_lock`; the traction device is told its verdict afterwards.
    template <class Fill>
    State _query(bool feedEmulated, Fill fill);
    /// Under `_lock`. @return whether the traction verdict is to be handed to the traction device
    bool _refresh();
    void _feedEmulated();
    bool _watchSilence();
    void _load();
    void _save();
    void _resetPneumo();
    void _resetTraction();
    void _next();
    void _abort();
    void _finish();
    void _handle(int result);
    void _beginStep();
    int _pneumoStep(int position, bool fault1, bool fault2, bool fault3);
    void _trackBrakeLine(bool untilReleased);
    int _tractionStep(int scheme);
    int _summary(const int* slots, std::size_t count) const;
    void _command(condevs::PneumoCmd::Kind kind, double value);
    void _setTraction(double current);
    void _tractionOff();
    int _fail(int* slot, int verdict, int* testVerdict, int cause);
    void _handVerdict(bool hand);

    Neighbours& _world;
    os::CMutex _lock{"BRD::mxSynchro"};
    os::CCriticalSection _queueLock;
    os::CEvent _timer{false, "BRD::timer"};
    std::atomic<int> _currentTest{0};
    std::deque<int> _queue;
    int _pneumoStepNo = 0;
    int _tractionStepNo = 0;
    int _cause = NoCause;
    int _pneumoVerdict = NotDone;
    int _tractionVerdict = NotDone;
    std::array<int, 4> _pneumoSlots{};
    int _tmSeen = 0;
    int _tmReleased = 0;
    std::array<int, 3> _tractionSlots{};
    int _testedSection = 0;
    bool _stopRequested = false;
    bool _loaded = false;
    bool _savedShunting = false;
    bool _releaseSent = false;
    double _stepStart = 0.0;   ///< s, program time
    double _lastReport = 0.0;  ///< s, program time of the last state report of the running test
    double _lapRemaining = 0.0;
    double _holdRemaining = 0.0;
    int _tractionRequest = 1;
    int _tractionAnswer = 4;
};

/// The system's pre-trip test, built on first use.
BRD& theBRD();

}  // namespace controller
