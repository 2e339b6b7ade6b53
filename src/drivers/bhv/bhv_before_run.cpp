/*
 * Runs the tail unit's test as a sequence of three stages on its own thread: valve position,
 * charged line, braking from the tail. startTest checks the preconditions on the caller's thread
 * and starts code, which runs a stage only when the one before it succeeded. Stages report through
 * atomic fields and a locked step text, and a failing one goes through _fail, which also stores
 * the overall result. Waiting is done in _pause, which stopTest cuts short through the _stopping
 * event.
 */
#include "drivers/bhv/bhv_before_run.h"

#include <cmath>

#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/bhv_locomotive.h"
#include "drivers/layer/section_state.h"
#include "facades/sensors.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace driver::bhv {
namespace {

constexpr double kPressureAgreement = 40000.0;  // Pa between the locomotive's and the tail's brake line, at most
constexpr double kChargeWait = 180.0;           // s for the charged line and the running position
constexpr double kChargePoll = 1.0;             // s
constexpr double kSettle = 0.5;                 // s before the braking
constexpr double kBrakingDepth = 80000.0;       // Pa below the locomotive's charge pressure
constexpr double kProvingDrop = 10000.0;        // Pa the locomotive's line must fall
constexpr double kBrakingWait = 120.0;          // s for the drop
constexpr double kBrakingPoll = 0.02;           // s
constexpr double kSimulatorBraking = 15.0;      // s after which the simulator's braking counts as proven
constexpr double kLeastReservoir = 465000.0;    // Pa in the equalising reservoir to start

constexpr const char* kSection = "bhv_diagnostic";
constexpr int kNoIdentity = -2;  // matches no configured unit

logs::CLogStream& log() {
    return logs::get(logs::Bhv);
}

double plin() {
    return sensors::pressure::Plin(consts::OwnSection);
}

// Reads 0.0 when no unit exists; the value is used for log lines only, so no decision of the test
// rests on it.
double tailPressure() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device ? device->getPressure() : 0.0;
}

std::string atm(double pressure) {
    return util::floatToString(pressure / 100000.0, 4, 2, false);
}

}  // namespace

BhvBeforeRun& theBhvBeforeRun() {
    static BhvBeforeRun test;
    return test;
}

BhvBeforeRun::BhvBeforeRun() : Process(0, "bhvBeforeRun", 8192, 0) {}

// The thread uses the members of this object, so it has to be joined before they are destroyed.
BhvBeforeRun::~BhvBeforeRun() {
    stopTest();
}

// The order of the checks decides which refusal the caller sees when several apply: a moving train
// with a low reservoir gets ReservoirLow, not Moving. The device is looked up before its online
// state, since it may be absent.
int BhvBeforeRun::startTest() {
    BhvLocomotive& loco = locomotive();
    if (SectionState::instance().getSection() == SectionState::kUndefined) return NoSection;
    if (getValidResult() == Running) return AlreadyRunning;
    if (!loco.isConnected()) return NotConnected;
    if (sensors::pressure::Pers() < kLeastReservoir) return ReservoirLow;
    if (loco.isAuto()) return AutoDriving;
    if (!sensors::dps::isStopped()) return Moving;
    const BhvDevice::Pointer device = BhvDevice::instance();
    if (!device) return NoDevice;
    if (!device->isOnline()) return Offline;
    loco.setManualTraction(false);
    // A stop request left over from an earlier stopTest could end the new run at its first _pause.
    // While the thread still runs the event is left alone, so that a pending stop is not lost.
    if (!isRunning()) _stopping.reset();
    start();
    return 0;
}

// Type, address and section must all match. The stored result itself is not changed by a mismatch,
// so it counts again once the tested unit and section are back in use.
int BhvBeforeRun::getValidResult() const {
    const BhvDevice::Pointer device = BhvDevice::instance();
    if (!device || _testedType.load() != bhvType() || _testedId.load() != device->getAddress() ||
        _testedSection.load() != SectionState::instance().getSection())
        return NotRun;
    return _result.load();
}

void BhvBeforeRun::printStepText(std::ostream& out) const {
    out << stepText();
}

std::string BhvBeforeRun::stepText() const {
    os::Lock lock(_stepTextLock);
    return _stepText;
}

void BhvBeforeRun::resetResult() {
    _result.store(NotRun);
    _poezdnoeState.store(NotRun);
    _brakeState.store(NotRun);
    saveResult();
}

// Absent identity keys load as -2, so a settings file without a stored test gives NotRun from
// getValidResult.
void BhvBeforeRun::loadResult() {
    const CIniFile& settings = kernel::mainSettings();
    _testedType.store(settings.getInt(kSection, "tested_type", kNoIdentity));
    _testedId.store(settings.getInt(kSection, "tested_id", kNoIdentity));
    _testedSection.store(settings.getInt(kSection, "tested_section", kNoIdentity));
    _result.store(settings.getInt(kSection, "bhv_test", NotRun));
}

void BhvBeforeRun::saveResult() {
    // Without a unit nothing is written, and the settings keep the result they already hold.
    if (!BhvDevice::exists()) return;
    CIniFile& settings = kernel::mainSettings();
    settings.setInt(kSection, "bhv_test", _result.load());
    settings.setInt(kSection, "tested_type", _testedType.load());
    settings.setInt(kSection, "tested_id", _testedId.load());
    settings.setInt(kSection, "tested_section", _testedSection.load());
    kernel::saveSettingsDelayed();
}

void BhvBeforeRun::stopTest() {
    if (!isRunning()) return;
    Process::stop();
    // Wakes a _pause in progress, so the join below does not have to sit out the rest of a poll
    // interval of up to 1 s.
    _stopping.set();
    join(-1.0);
}

void BhvBeforeRun::code() {
    _result.store(Running);
    _testedType.store(bhvType());
    const BhvDevice::Pointer device = BhvDevice::instance();
    // The identity is taken at the start, because getValidResult compares it with the unit and
    // section in use even while the test is running.
    _testedId.store(device ? device->getAddress() : BhvDevice::kNoAddress);
    _testedSection.store(SectionState::instance().getSection());
    log() << logs::Warn << "Start BHV before run test" << std::endl;
    // Evaluation stops at the first stage that returns false. A stage that fails has already
    // recorded that through _fail, so only the pass is stored here.
    if (_checkValve() && _waitForChargedLine() && _brakeFromTail()) {
        _brakeState.store(Passed);
        _result.store(Passed);
        saveResult();
    }
}

bool BhvBeforeRun::_checkValve() {
    _kkmState.store(Running);
    _setStepText(std::string("Тест ККМ"_cp));
    // Tested once: the driver puts the valve in place before asking for the test.
    if (sensors::kkm::position() != sensors::kkm::Running) {
        _fail(_kkmState);
        return false;
    }
    _kkmState.store(Passed);
    return true;
}

bool BhvBeforeRun::_waitForChargedLine() {
    _poezdnoeState.store(Running);
    _setStepText(std::string("Ожид. поездного"_cp));
    BhvLocomotive& loco = locomotive();
    const double t0 = os::time();
    for (;;) {
        // The device is fetched anew in every pass, because it can be replaced or removed while
        // the test waits; the local pointer serves for this one pass.
        const BhvDevice::Pointer device = BhvDevice::instance();
        if (!device) {
            _fail(_poezdnoeState);
            return false;
        }
        // All four conditions must hold in the same pass. With 510000 Pa at the locomotive, a tail
        // reading of 480000 Pa agrees, while 460000 Pa is 50000 Pa off and keeps the loop waiting.
        if (loco.isAutoBrakeAllowed() && device->isOnline() &&
            std::fabs(device->getPressure() - plin()) <= kPressureAgreement && device->isPoezdnoeDone())
            break;
        // Checked after the success condition, so a line that becomes ready in the last pass still
        // counts.
        if (os::time() > t0 + kChargeWait) {
            log() << logs::Error << "No poezdnoe " << loco.isAutoBrakeAllowed() << " "
                  << loco.isRunningPositionAllowed() << " " << plin() << " " << device->getPressure() << " "
                  << loco.chargePressure() << " " << device->isPoezdnoeDone() << std::endl;
            _fail(_poezdnoeState);
            return false;
        }
        // A requested stop ends the stage without _fail, so it is not recorded as a failed test.
        if (!_pause(kChargePoll)) return false;
    }
    _poezdnoeState.store(Passed);
    _brakeState.store(Running);
    return _pause(kSettle);
}

bool BhvBeforeRun::_brakeFromTail() {
    BhvLocomotive& loco = locomotive();
    log() << logs::Warn << "Poezdnoe " << loco.isAutoBrakeAllowed() << " " << atm(plin()) << " " << atm(tailPressure())
          << " " << atm(loco.chargePressure()) << std::endl;
    // The reference is read before the command goes out, so the whole drop is measured. Starting
    // from 500000 Pa, the braking is proven at 490000 Pa or less.
    const double p0 = plin();
    _setStepText(std::string("Продувка с хвоста"_cp));
    log() << logs::Warn << "BHV brake" << std::endl;
    if (const BhvDevice::Pointer device = BhvDevice::instance()) {
        // The target is derived from the charge pressure, not from the line's present value: a
        // charge pressure of 500000 Pa orders 420000 Pa. That is far deeper than the 10000 Pa drop
        // the loop below waits for.
        device->submitCommand(ServiceBraking, loco.chargePressure() - kBrakingDepth);
    } else {
        _fail(_brakeState);
        return false;
    }
    const double t0 = os::time();
    for (;;) {
        if (plin() <= p0 - kProvingDrop) break;
        const BhvDevice::Pointer device = BhvDevice::instance();
        if (!device) {
            _fail(_brakeState);
            return false;
        }
        // The simulator's braking does not act on the locomotive's line.
        if (device->isSimulator() && os::time() >= t0 + kSimulatorBraking) break;
        if (os::time() > t0 + kBrakingWait) {
            log() << logs::Error << "No BHV brake " << loco.isAutoBrakeAllowed() << " " << plin() << " "
                  << device->getPressure() << " " << loco.chargePressure() << std::endl;
            // The braking command is still in force at the timeout, so the release is sent before
            // the failure is recorded.
            device->submitCommand(Release, 0.0);
            _fail(_brakeState);
            return false;
        }
        if (!_pause(kBrakingPoll)) return false;
    }
    log() << logs::Warn << "Has BHV brake " << loco.isAutoBrakeAllowed() << " " << plin() << " " << tailPressure()
          << " " << loco.chargePressure() << std::endl;
    _setStepText(std::string("Отпуск"_cp));
    // The drop has been proven by now, so a unit that disappears at this point only misses the
    // release command; the test still passes.
    if (const BhvDevice::Pointer device = BhvDevice::instance()) device->submitCommand(Release, 0.0);
    log() << logs::Warn << "Test passed" << std::endl;
    _setStepText({});
    return true;
}

// A single failed stage fails the whole test, so both outcomes are set together.
void BhvBeforeRun::_fail(std::atomic<int>& stage) {
    stage.store(Failed);
    _result.store(Failed);
    // Stored too, so that an earlier pass does not count again after a restart.
    saveResult();
}

// The text is replaced under the lock because stepText copies it from other threads.
void BhvBeforeRun::_setStepText(std::string text) {
    os::Lock lock(_stepTextLock);
    _stepText = std::move(text);
}

bool BhvBeforeRun::_pause(double seconds) {
    // The wait reports true when the event was set, hence the inversion: true here means the full
    // time passed and the test goes on.
    return !_stopping.waitFor(seconds);
}

}  // namespace driver::bhv
