/*
 * Runs the pre-trip test of the pneumatic brake and of traction as two small state machines, one
 * test at a time from a queue. start checks the conditions and queues the tests; after that each
 * unit report, or each getResult call with the emulator, advances the current test by at most one
 * step. _handle turns the step's result into the next test or the end of the run. Queries also
 * load the stored verdicts, drop them when the section changes, and end a test whose unit has gone
 * silent. _lock guards the test state, and the traction verdict is handed to the neighbours after
 * it is released.
 */
#include "controller/pretrip/brd.h"

#include <algorithm>
#include <ostream>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/text/si_text.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"

namespace controller {

namespace {

// _load and _save share these keys. Renaming one makes the next start read the default 0 in place
// of the stored verdict.
constexpr std::string_view kSection = "run_diagnostic";
constexpr std::string_view kPneumoKey = "pneumo_brake";
constexpr std::string_view kTractionKey = "traction";
constexpr std::string_view kSectionKey = "tested_section";

constexpr int kTestScheme = 2;        // regenerative-rheostatic: traction position П
constexpr int kTractionPosition = 4;  // the driver's controller in "ТЯГА"

// Brake unit positions as onBduState receives them. They are a different set from the slot states
// such as Running and Passed.
enum Position : int { Braking = 1, Lap = 2, Release = 3, RunningPos = 4 };

int whole(double value) {
    return util::toInt<int>(value);
}

}  // namespace

BRD::BRD(Neighbours& world) : _world(world) {}

// Conditions are asked in a fixed order and the first one not met is the answer, so with several
// unmet the driver learns of them one by one.
int BRD::start(int kind) {
    // The stored verdicts and the section in use are taken first, so that a new verdict belongs to this section and
    // is not reset by the next query.
    getResult();
    os::Lock lock(_lock);
    const bool pneumo = kind == Both || kind == Pneumo;
    const bool traction = kind == Both || kind == Traction;
    if (_world.section() == -1) return NoSection;
    if (_currentTest.load() != 0) return AlreadyRunning;
    if (!_world.isConnected()) return NotConnected;
    if (pneumo && _world.pers() < kLowestPers) return LowPers;
    if (_world.isAuto()) return AutoDriveOn;
    if (!_world.isStopped()) return NotStopped;
    if (!_world.isEquipmentConnected()) return EquipmentSilent;
    if (!_world.isAutoRegulationOn()) return NoAutoRegulation;
    if (_world.vipOffMask() != 0) return VipOff;
    if (_world.tdOffMask() != 0) return TdOff;
    if (!_world.isZeroSpeedSet()) return NoZeroSpeed;
    if (_world.direction() == 0) return NeutralDirection;
    if (traction && _world.controllerPosition() != kTractionPosition) return NotTractionPosition;
    if (traction && !_world.isMaxCurrentSet()) return NoMaxCurrent;
    // Asked only when the pneumatic test is started alone. A start that includes traction checks
    // the scheme later, in step 1 of _tractionStep.
    if (kind == Pneumo && _world.electroBrakeScheme() != kTestScheme) return NoSchemeP;

    // Members are reset only after every check has passed, so a refused start, AlreadyRunning
    // among them, leaves the stop request and cause of a running test alone.
    _stopRequested = false;
    _cause = NoCause;
    {
        // Only the requested tests are reset. A pass in the other one stands, so the two can be
        // run separately and still add up to a full pass. The block ends before _next, which takes
        // the queue lock itself.
        os::Lock queue(_queueLock);
        _queue.clear();
        if (pneumo) {
            _resetPneumo();
            _queue.push_back(Pneumo);
        }
        if (traction) {
            _resetTraction();
            _queue.push_back(Traction);
        }
    }
    if (pneumo) _world.updatePzar();
    _releaseSent = false;
    // The mode is remembered before it is changed; _finish reads it to decide whether shunting
    // mode has to be switched off again.
    _savedShunting = _world.isShuntingMode();
    if (!_savedShunting) _world.setShuntingMode(true);
    _world.setManualTraction(false);
    _world.setTestMode(true);
    _next();
    return Started;
}

// Only raises a flag. The test ends at the next report of its unit or the next query, where the
// step function sees the flag before anything else.
void BRD::stop() {
    os::Lock lock(_lock);
    _stopRequested = true;
}

// The one query that feeds the emulator. With the emulator on, repeated calls of this method carry
// the test forward, while the detail queries only look.
BRD::State BRD::getResult(Verdicts* verdicts) {
    return _query(true, [&] {
        if (verdicts != nullptr) *verdicts = {_pneumoVerdict, _tractionVerdict};
    });
}

BRD::State BRD::getPneumoDetails(PneumoDetails* details) {
    return _query(false, [&] {
        if (details != nullptr)
            *details = {_pneumoSlots[0], _pneumoSlots[1], _pneumoSlots[2], _pneumoSlots[3], _tmSeen, _tmReleased};
    });
}

BRD::State BRD::getTractionDetails(TractionDetails* details) {
    return _query(false, [&] {
        if (details != nullptr) *details = _tractionSlots;
    });
}

// State and details are copied under one lock, so they belong to the same moment. fill runs after
// _refresh and therefore sees verdicts already loaded and matched to the section.
template <class Fill>
BRD::State BRD::_query(bool feedEmulated, Fill fill) {
    bool hand = false;
    State state;
    {
        os::Lock lock(_lock);
        if (feedEmulated && _world.isEmulatorActive()) _feedEmulated();
        hand = _refresh();
        state = {_currentTest.load(), _cause};
        fill();
    }
    _handVerdict(hand);
    return state;
}

// Reads the step as it stands, without _refresh, and prints nothing when no test runs.
void BRD::printState(std::ostream& out) {
    os::Lock lock(_lock);
    const auto pressure = [this] { return std::string("УР:"_cp) + si::asString_atm(_world.pers(), 4, 2, false); };
    const auto current = [this] { return "[" + std::to_string(whole(_world.iMax())) + "A]"; };
    if (_currentTest.load() == Pneumo) {
        switch (_pneumoStepNo) {
            case 0:
            case 1:
                out << "ступень   "_cp << pressure();
                break;
            case 2:
                out << "перекрыша "_cp << pressure() << "/" << whole(_lapRemaining);
                break;
            case 3:
                out << "отпуск    "_cp << pressure();
                break;
            default:
                out << "поездное  "_cp << pressure() << "/" << whole(_holdRemaining);
                break;
        }
    } else if (_currentTest.load() == Traction) {
        switch (_tractionStepNo) {
            case 0:
            case 1:
                out << "включение    "_cp << current();
                break;
            case 2:
                out << "датчик тока: "_cp << current();
                break;
            default:
                out << "отключение   "_cp << current();
                break;
        }
    }
}

std::string BRD::bduKeyText() {
    return std::string(_world.isBduOk() ? " БДУ+"_cp : " БДУ-"_cp);
}

// The empty verdicts are saved as well, so a restart does not bring an old pass back. The two
// brake-line marks are cleared here because _resetPneumo leaves them alone.
void BRD::clearResults() {
    os::Lock lock(_lock);
    _resetPneumo();
    _resetTraction();
    _tmSeen = 0;
    _tmReleased = 0;
    _save();
}

// A report outside the pneumatic test is ignored. During it, even a report that changes nothing
// renews _lastReport and so holds off the silence limit.
void BRD::onBduState(int position, bool fault1, bool fault2, bool fault3) {
    os::Lock lock(_lock);
    if (_currentTest.load() != Pneumo) return;
    _lastReport = os::time();
    _handle(_pneumoStep(position, fault1, fault2, fault3));
}

void BRD::onVoraState(int scheme) {
    bool hand = false;
    {
        os::Lock lock(_lock);
        if (_currentTest.load() == Traction) {
            _lastReport = os::time();
            _handle(_tractionStep(scheme));
            // Set after every report handled in the traction test, since the step may have changed
            // the verdict.
            hand = true;
        }
    }
    _handVerdict(hand);
}

// The remainder as the last report left it, not a running clock: between reports the value stands
// still.
double BRD::lapTimeLeft() {
    os::Lock lock(_lock);
    return _lapRemaining;
}

double BRD::holdTimeLeft() {
    os::Lock lock(_lock);
    return _holdRemaining;
}

// Goes through getResult, so asking can itself load the stored verdicts, drop those of another
// section or end a silent test.
bool BRD::isTestPassed() {
    Verdicts verdicts;
    getResult(&verdicts);
    return verdicts.pneumo == Passed && verdicts.traction == Passed;
}

void BRD::clearAllResults() {
    clearResults();
    _world.clearTailUnitTest();
}

void BRD::reportNotPassed() {
    if (!isTestPassed()) _world.message(" Запрет Автоведения!"_cp, "не вып.предрейс.тест"_cp, 4, 1, 1, 0);
}

// Returns whether the traction verdict may have changed and has to be handed on. Loading comes
// before the section check, so a pass stored for section 1 is dropped on the first query when
// section 2 is in use. An unknown section, -1, drops nothing.
bool BRD::_refresh() {
    bool hand = _watchSilence();
    if (!_loaded) {
        _load();
        _loaded = true;
        hand = true;
    }
    const int section = _world.section();
    if (section == -1 || section == _testedSection) return hand;
    // A test passed in one section does not count in the other.
    _testedSection = section;
    _resetPneumo();
    _resetTraction();
    _save();
    return true;
}

void BRD::_feedEmulated() {
    if (_currentTest.load() == Pneumo) {
        _lastReport = os::time();
        _handle(_pneumoStep(_world.emulatedBrakePosition(), false, false, false));
    } else if (_currentTest.load() == Traction) {
        _lastReport = os::time();
        _handle(_tractionStep(_world.electroBrakeScheme()));
    }
}

// A unit that no longer reports must not leave the test running, possibly with traction on: a stop request, and a
// step that has waited for a report longer than its longest time, end the test here as a report would.
bool BRD::_watchSilence() {
    const int test = _currentTest.load();
    if (test == 0) return false;
    if (_stopRequested) {
        // The arguments are placeholders: both step functions test the stop request first and
        // return before looking at them.
        _handle(test == Pneumo ? _pneumoStep(0, false, false, false) : _tractionStep(0));
        return test == Traction;
    }
    // With the emulator the queries themselves advance the test: a pause between them is no silent unit.
    if (_world.isEmulatorActive()) return false;
    double limit = kLongestPositionWait;
    if (test == Pneumo) {
        if (_pneumoStepNo == 2) limit = kLongestLap;
        if (_pneumoStepNo == 4) limit = kHoldTime;
    } else {
        if (_tractionStepNo == 2 || _tractionStepNo == 3) limit = kLongestCurrentWait;
    }
    // Silence counts from the later of the step's start and the last report. If a step began at
    // 100 s and the last report came at 103 s, the limit runs from 103 s.
    if (os::timeSince(std::max(_stepStart, _lastReport)) <= limit) return false;
    if (test == Pneumo) {
        // No slot is Running before the first report of the test has been handled. _fail then gets
        // null and marks only the verdict of the whole test.
        const auto slot = std::find(_pneumoSlots.begin(), _pneumoSlots.end(), static_cast<int>(Running));
        _fail(slot != _pneumoSlots.end() ? &*slot : nullptr, Aborted, &_pneumoVerdict, Timeout);
    } else {
        // Traction goes off before the verdict is written and the run is ended, so the test mode
        // is not left with the request still open.
        _tractionOff();
        const auto slot = std::find(_tractionSlots.begin(), _tractionSlots.end(), static_cast<int>(Running));
        _fail(slot != _tractionSlots.end() ? &*slot : nullptr, Aborted, &_tractionVerdict, Timeout);
    }
    _abort();
    return test == Traction;
}

void BRD::_load() {
    const CIniFile& ini = kernel::mainSettings();
    _pneumoVerdict = ini.getInt(kSection, kPneumoKey, 0);
    _tractionVerdict = ini.getInt(kSection, kTractionKey, 0);
    _testedSection = ini.getInt(kSection, kSectionKey, 0);
    // A passed verdict stands for passed slots, none or a failure for empty ones; an aborted test leaves them.
    const auto expand = [](int verdict, auto& slots) {
        if (verdict == Passed) slots.fill(1);
        if (verdict == NotDone || verdict == Failed) slots.fill(0);
    };
    expand(_pneumoVerdict, _pneumoSlots);
    expand(_tractionVerdict, _tractionSlots);
    _tmSeen = 0;
    _tmReleased = 0;
}

void BRD::_save() {
    CIniFile& ini = kernel::mainSettings();
    ini.setInt(kSection, kPneumoKey, _pneumoVerdict);
    ini.setInt(kSection, kTractionKey, _tractionVerdict);
    ini.setInt(kSection, kSectionKey, _testedSection);
    kernel::saveSettingsDelayed();
}

void BRD::_resetPneumo() {
    _pneumoVerdict = NotDone;
    _pneumoSlots.fill(0);
    _pneumoStepNo = 0;
}

void BRD::_resetTraction() {
    _tractionVerdict = NotDone;
    _tractionSlots.fill(0);
    _tractionStepNo = 0;
}

// Holds _queueLock through _finish as well. An empty queue means that all requested tests have
// run, so the same method starts the first test, moves to the second and closes the run.
void BRD::_next() {
    os::Lock queue(_queueLock);
    if (_queue.empty()) {
        _finish();
        return;
    }
    _currentTest.store(_queue.front());
    _queue.pop_front();
    _beginStep();
}

void BRD::_abort() {
    os::Lock queue(_queueLock);
    _queue.clear();
    _finish();
}

void BRD::_finish() {
    _currentTest.store(0);
    _world.setTestMode(false);
    _save();
    // Looks at both verdicts, not at the tests of this run: a traction test alone completes the
    // pair if the pneumatic one passed earlier in the same section.
    if (_pneumoVerdict == Passed && _tractionVerdict == Passed) _world.rememberReadyCartridge();
    // The test only restores the mode it found.
    if (!_savedShunting) _world.setShuntingMode(false);
}

// TestPassed means that the test ran to its end, whatever its verdict, so the next one still
// starts. GoOn matches neither branch and leaves everything as it is.
void BRD::_handle(int result) {
    if (result == TestPassed)
        _next();
    else if (result == TestFailed || result == TestStopped)
        _abort();
}

void BRD::_beginStep() {
    _stepStart = os::time();
    _lastReport = _stepStart;
}

// Marks slot and test with the same verdict. TestFailed comes back for Aborted too, because either
// way _handle drops the rest of the queue. NoCause keeps the cause already stored.
int BRD::_fail(int* slot, int verdict, int* testVerdict, int cause) {
    if (slot != nullptr) *slot = verdict;
    *testVerdict = verdict;
    if (cause != NoCause) _cause = cause;
    return TestFailed;
}

// One call per report. The steps are 0 command the braking, 1 wait for the lap position, 2 hold
// the lap and then command the release, 3 wait for the running position, 4 hold it for kHoldTime.
// Each change of step restarts _stepStart, so elapsed is the time within the step.
int BRD::_pneumoStep(int position, bool fault1, bool fault2, bool fault3) {
    if (_stopRequested) {
        _pneumoVerdict = Aborted;
        if (_world.isEmulatorActive())
            _command(condevs::PneumoCmd::QuietRelease, kReleaseCommand);
        else
            _command(condevs::PneumoCmd::Running, 0.0);
        return TestStopped;
    }
    // These two faults end the test in any step, whereas fault1 is judged inside the steps, up to
    // step 3 only together with the position being waited on.
    if (fault2 || fault3) {
        const auto slot = std::find(_pneumoSlots.begin(), _pneumoSlots.end(), static_cast<int>(Running));
        return _fail(slot != _pneumoSlots.end() ? &*slot : nullptr, Aborted, &_pneumoVerdict, SystemFault);
    }
    const double now = os::time();
    const double elapsed = now - _stepStart;
    int& braking = _pneumoSlots[0];
    int& lap = _pneumoSlots[1];
    int& release = _pneumoSlots[2];
    int& hold = _pneumoSlots[3];
    switch (_pneumoStepNo) {
        case 0:
            _pneumoStepNo = 1;
            braking = Running;
            _pneumoVerdict = Running;
            _command(condevs::PneumoCmd::QuietStep, kStepCommand);
            _stepStart = now;
            _lapRemaining = 0.0;
            _holdRemaining = 0.0;
            // Both marks are 0 without a test, 2 once the test has begun and 1 when the event has
            // been observed.
            _tmSeen = 2;
            _tmReleased = 2;
            return GoOn;
        case 1:
            if (position == Braking && fault1) return _fail(&braking, Failed, &_pneumoVerdict, CommandFailed);
            if (position == Braking && elapsed > kLongestPositionWait)
                return _fail(&braking, Aborted, &_pneumoVerdict, Timeout);
            if (position == Lap) {
                _pneumoStepNo = 2;
                braking = Passed;
                lap = Running;
                _stepStart = now;
                // Reaching lap with the pressure still above the bound means that the braking step
                // did not lower it enough, so the failure goes to the braking slot although the
                // step number has already moved on.
                if (_world.pers() > kHighestLapPers) return _fail(&braking, Failed, &_pneumoVerdict, CommandFailed);
            } else if (position == RunningPos && elapsed > kLongestRunningAfterStep) {
                return _fail(&braking, Aborted, &_pneumoVerdict, Timeout);
            }
            _trackBrakeLine(false);
            return GoOn;
        case 2:
            if (position == Lap && fault1) return _fail(&lap, Failed, &_pneumoVerdict, CommandFailed);
            if (position == Lap) {
                if (elapsed <= kLapTime) {
                    _lapRemaining = std::max(0.0, kLapTime - elapsed);
                } else if (!_releaseSent) {
                    _command(condevs::PneumoCmd::QuietRelease, kReleaseCommand);
                    _releaseSent = true;
                    _lapRemaining = 0.0;
                } else if (elapsed > kLongestLap) {
                    return _fail(&lap, Aborted, &_pneumoVerdict, Timeout);
                }
            } else if (position == Release) {
                _pneumoStepNo = 3;
                lap = Passed;
                release = Running;
                _stepStart = now;
            }
            _trackBrakeLine(true);
            return GoOn;
        case 3:
            if (position == Release && fault1) return _fail(&release, Failed, &_pneumoVerdict, CommandFailed);
            if (position == Release && elapsed > kLongestPositionWait)
                return _fail(&release, Aborted, &_pneumoVerdict, Timeout);
            if (position == RunningPos) {
                _pneumoStepNo = 4;
                release = Passed;
                hold = Running;
                _stepStart = now;
                // The mirror of the check at lap: the running position with too little pressure
                // counts against the release.
                if (_world.pers() < kLowestRunningPers) return _fail(&release, Failed, &_pneumoVerdict, CommandFailed);
            }
            return GoOn;
        default:
            if (fault1) return _fail(&hold, Failed, &_pneumoVerdict, CommandFailed);
            if (elapsed > kHoldTime) {
                hold = Passed;
                _pneumoVerdict = _summary(_pneumoSlots.data(), _pneumoSlots.size());
                _holdRemaining = 0.0;
                return TestPassed;
            }
            _holdRemaining = std::max(0.0, kHoldTime - elapsed);
            return GoOn;
    }
}

// In step 1 the signal may both appear and vanish; in step 2 only its vanishing is recorded. A
// release counts only after the signal was seen, and at the earliest on the following call.
void BRD::_trackBrakeLine(bool untilReleased) {
    const bool tm = _world.isTM();
    if (untilReleased) {
        if (_tmSeen == 1 && _tmReleased != 1 && !tm) _tmReleased = 1;
        return;
    }
    if (_tmSeen == 1 && !tm)
        _tmReleased = 1;
    else if (_tmSeen != 1 && tm)
        _tmSeen = 1;
}

// Steps: 0 opens the request with zero current, 1 waits for it to be accepted in the test scheme,
// 2 asks for current and watches the sensors, 3 switches off and waits for the current to fall.
int BRD::_tractionStep(int scheme) {
    if (_stopRequested) {
        _tractionOff();
        _tractionVerdict = Aborted;
        return TestStopped;
    }
    const double now = os::time();
    int& on = _tractionSlots[0];
    int& sensor = _tractionSlots[1];
    int& off = _tractionSlots[2];
    // A failure once the request is open switches traction off first.
    const auto failed = [this](int& slot) {
        _tractionOff();
        return _fail(&slot, Failed, &_tractionVerdict, CommandFailed);
    };
    const auto timedOut = [this](int& slot) {
        _tractionOff();
        return _fail(&slot, Aborted, &_tractionVerdict, Timeout);
    };
    switch (_tractionStepNo) {
        case 0:
            _tractionStepNo = 1;
            on = Running;
            _tractionVerdict = Running;
            _world.startRequest();
            _setTraction(0.0);
            _stepStart = now;
            return GoOn;
        case 1:
            if (_tractionRequest == 2) return failed(on);
            // A request answered with 1 is repeated on each report until kLongestTractionAccept
            // runs out; 2 fails at once; 0 means that the result can be read.
            if (_tractionRequest == 1) {
                _world.startRequest();
                _setTraction(0.0);
            } else if (_tractionRequest == 0) {
                _tractionAnswer = _world.requestResult();
                // Both conditions are needed. A result of 0 in another scheme, like a result of 1,
                // just waits for the next report or the time limit.
                if (_tractionAnswer == 0 && scheme == kTestScheme) {
                    _tractionStepNo = 2;
                    on = Passed;
                    sensor = Running;
                    _setTraction(kTractionCommand);
                    _stepStart = now;
                } else if (_tractionAnswer != 0 && _tractionAnswer != 1) {
                    return failed(on);
                }
            }
            if (now - _stepStart > kLongestTractionAccept) return timedOut(on);
            return GoOn;
        case 2: {
            const bool seen = _world.iMax() > kTestCurrent || _world.isEmulatorActive();
            if (seen || now - _stepStart > kLongestCurrentWait) {
                // The test goes on to switching off whether the sensors responded or not.
                _setTraction(0.0);
                _tractionStepNo = 3;
                sensor = seen ? Passed : Failed;
                off = Running;
                _stepStart = now;
            }
            return GoOn;
        }
        default:
            if (_tractionRequest == 2) return failed(off);
            if (_tractionRequest == 1) {
                _setTraction(0.0);
            } else if (_tractionRequest == 0) {
                _tractionAnswer = _world.requestResult();
                if (_tractionAnswer == 0 && _world.iarmMin() < kOffCurrent) {
                    off = Passed;
                    // With the slots Passed, Failed, Passed the verdict is Failed, yet TestPassed
                    // is returned because the test is complete and traction is off.
                    _tractionVerdict = _summary(_tractionSlots.data(), _tractionSlots.size());
                    _world.stopRequest();
                    return TestPassed;
                }
                if (_tractionAnswer != 0 && _tractionAnswer != 1) return failed(off);
            }
            if (now - _stepStart > kLongestCurrentWait) return timedOut(off);
            return GoOn;
    }
}

// One failed slot outweighs the rest. Slots that are neither all passed nor failed, such as
// Passed, Aborted, Passed, give NotDone.
int BRD::_summary(const int* slots, std::size_t count) const {
    const int* end = slots + count;
    if (std::all_of(slots, end, [](int s) { return s == Passed; })) return Passed;
    if (std::any_of(slots, end, [](int s) { return s == Failed; })) return Failed;
    return NotDone;
}

void BRD::_command(condevs::PneumoCmd::Kind kind, double value) {
    _world.pneumoCommand(kind, value, brake::SourceManual);
}

void BRD::_setTraction(double current) {
    _tractionRequest = _world.setCurrentTraction(current, 0, 120.0, 1);
}

// The zero command goes out first and the request is closed only after the pause. Callers hold
// _lock, so queries from other threads wait for the pause as well.
void BRD::_tractionOff() {
    _tractionRequest = _world.setCurrentTraction(0.0, 0, 0.0, 0);
    _timer.waitFor(kOffPause);
    _world.stopRequest();
}

// Called with _lock released. It takes the lock only to copy the verdict, so the neighbour's code
// runs without it.
void BRD::_handVerdict(bool hand) {
    if (!hand) return;
    int verdict = NotDone;
    {
        os::Lock lock(_lock);
        verdict = _tractionVerdict;
    }
    _world.setPretripTractionVerdict(verdict);
}

// Built on the first call, which the language makes safe from several threads, and shared by all
// callers from then on.
BRD& theBRD() {
    static BRD brd;
    return brd;
}

}  // namespace controller
