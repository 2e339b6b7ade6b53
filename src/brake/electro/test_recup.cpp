// The recuperation test process.
#include "brake/electro/test_recup.h"

#include <cmath>

#include "brake/director/brake_units.h"
#include "brake/electro/electro_brake_recuper.h"
#include "brake/regulator/br_regulator.h"
#include "facades/brake.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"

namespace brake {

std::atomic<int> recupTestRequest{0};
std::atomic<int> recupTestStop{0};
std::atomic<double> recupTestV0{0.0};
std::atomic<double> recupTestMaxF{0.0};

namespace {

constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 12288;
constexpr std::int32_t kProcessId = 0;
constexpr double kPace = 0.5;  // s

enum Request : int { Idle = 0, StartAsked = 1, StartSent = 2 };

constexpr double kStartArmature = 150.0;  // A
constexpr double kStartField = 270.0;     // A
constexpr double kBuiltUp = 120.0;        // A, both currents
constexpr double kEndCurrents = 150.0;    // A: the regulator's minimum, reached at the end of a test
constexpr int kEndTries = 4;              // steps in which the end's zeros may be refused before the request closes
constexpr double kForceModeKmh = 200.0;
constexpr double kHighestVelocityKmh = 110.0;
constexpr double kHighestForce = 1300000.0;  // N

constexpr int kLogRegulator = 0x1;
constexpr int kLogRequest = 0x4;

}  // namespace

TestRecup::TestRecup(BrakeInputs& in, RecupBreakRegulator& regulator, ElectroBrake& electro)
    : LoopProcess(kPriority, "TestRecup", kStackSize, kProcessId), _in(in), _regulator(regulator), _electro(electro) {}

TestRecup::~TestRecup() {
    stopThread();
}

void TestRecup::stopThread() {
    Process::stop();
    _wake.set();
    join(-1.0);
    _wake.reset();
}

void TestRecup::_log(int bit, const std::string& line) {
    if (_in.regulatorLogFlags() & bit) _in.journal(line);
}

void TestRecup::_end() {
    _regulator.reset();
    _ending = Ending::Zeros;
    _zeroTries = 0;
    _stepEnd();
}

void TestRecup::_stepEnd() {
    if (_ending == Ending::Zeros) {
        // The command exchange takes one command at a time and refuses the next while the last is unanswered: the
        // zeros wait for the last set-points to be taken, and the closed request for the zeros, else neither
        // would reach the control system. A link that never answers does not hold the end up for long.
        if (_in.setCurrentRecuperation(0.0, 0.0, 0.0, false) == 0 || ++_zeroTries >= kEndTries) _ending = Ending::Close;
        return;
    }
    _in.stopRequest();
    _ending = Ending::None;
    recupTestStop = 0;
    recupTestRequest = Idle;
    _started = false;
}

void TestRecup::code() {
    waitFullPeriod(_wake, kPace);  // the regulator steps only after a full period
    if (isStopRequested()) return;
    if (_ending != Ending::None) {
        _stepEnd();
        return;
    }
    if (!_started) {
        switch (recupTestRequest.load()) {
            case Idle:
                recupTestStop = 0;  // an end asked for while no test runs must not end the next one
                return;
            case StartAsked:
                // The regulator serves one user at a time: no test while the electric brake brakes.
                if (_electro.isActive()) return;
                _in.startRequest();
                _in.setCurrentRecuperation(kStartArmature, 0.0, kStartField, true);
                _log(kLogRequest, "BrCtrl: Start Request 1=>2");
                _regulator.reset();
                recupTestRequest = StartSent;
                return;
            case StartSent:
                if (recupTestStop == 1) {
                    _end();  // ended before the currents came
                    return;
                }
                if (_in.iarmMean() >= kBuiltUp && _in.ifld() >= kBuiltUp) _started = true;
                break;
            default:
                return;
        }
        if (!_started) return;
    }
    _regulate();
}

void TestRecup::_regulate() {
    if (const int request = recupTestRequest; request != Idle) {
        _log(kLogRequest, util::format("BrCtrl: Start Request %d=>0", request));
        recupTestRequest = Idle;
    }
    int stop = recupTestStop;
    if (stop > 1) return;  // suspended
    const double force = _in.trainForceSumSingle(_in.x(), _in.v());
    if (!std::isfinite(force)) return;  // no force sum: this step keeps the set-points
    const double v0Kmh = recupTestV0;
    const double maxFkN = recupTestMaxF;
    if (!std::isfinite(v0Kmh) || !std::isfinite(maxFkN)) stop = 1;  // a task that is no number ends the test
    int tFa = util::toInt<int>(force);
    int maxF = util::toInt<int>(maxFkN * 1000.0);
    double v0 = v0Kmh / 3.6;

    BR_out out;
    double sIa = -1.0, sIb = -1.0;
    if (std::isfinite(v0Kmh) && v0Kmh >= kForceModeKmh) {
        if (stop == 1) maxF = 0;
        if (maxF < 0 || maxF >= kHighestForce) return;
        _log(kLogRegulator, " BrCtrl:");
        out = _regulator.regulate(tFa, maxF, units::kmh(kForceModeKmh), -1.0);
        if (out.code > 0) {
            sIa = out.Ia, sIb = out.Ib;
            _log(kLogRequest, util::format("BrCtrl: REG set Ia=%.0f Ib=%.0f", sIa, sIb));
        } else {
            sIa = sIb = -2.0;
        }
    } else {
        const bool inRange = v0 >= 0.0 && v0Kmh <= kHighestVelocityKmh;
        // An end always drives the force down, also for a target that no mode serves.
        if (!inRange && stop != 1) return;
        if (stop != 0) v0 = 0.0, maxF = 0, tFa = 0;
        _log(kLogRegulator, " BrCtrl:");
        out = _regulator.regulate(tFa, maxF, v0, -1.0);
        if (out.code > 0) {
            sIa = out.Ia, sIb = out.Ib;
            _log(kLogRequest,
                 util::format("BrCtrl: REG V0=%.1f set Ia=%.0f Ib=%.0f MaxF=%d", v0 * 3.6, sIa, sIb, maxF));
        } else {
            sIa = sIb = -3.0;
        }
    }
    if (sIa > 0.0 && sIb > 0.0) _in.setCurrentRecuperation(sIa, 0.0, sIb, false);
    // The minimum currents reached at the end: the last set-points went out, now the zeros and the closed request.
    if (stop == 1 && sIa == kEndCurrents && sIb == kEndCurrents) _end();
}

TestRecup& theTestRecup() {
    static TestRecup process(systemBrakeInputs(), recupBreakRegulator(), electroBrake());
    return process;
}

bool isTestRecupActive() {
    return theTestRecup().isActive();
}

void startTestRecup() {
    theTestRecup().start();
}

void stopTestRecup() {
    theTestRecup().stopThread();
}

}  // namespace brake
