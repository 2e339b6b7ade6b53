// The controller:: functions: each asks the controller that serves the role (or the main controller alone) and
// answers a neutral value without it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "controller/core/cause_table.h"
#include "controller/functions.h"
#include "controller/logic/driving_logic.h"
#include "controller/pretrip/brd.h"
#include "controller/process/controller.h"
#include "controller/process/slave_controller.h"
#include "facades/integrator.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "integrator/corrector/corrector.h"
#include "kernel/logs/log_stream.h"
#include "platform/thread_local.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"

namespace controller {

namespace {

constexpr int kPriority = 0;
// 800 KiB (800 * 1024), used for whichever controller init() creates.
constexpr std::uint32_t kStackSize = 819200;  // bytes

// Written on the start-up thread before other threads call, and by the shut-down.
std::atomic<Controller*> g_main{nullptr};
// Once set, this pointer stays set: destroy() stops the slave but does not clear it. A later
// init() therefore returns at once in a program that ran as a slave, while g_main is cleared and
// can be filled again.
std::atomic<SlaveController*> g_slave{nullptr};

// The core is part of its controller, so the pointer is good only while that controller lives.
// Callers here fetch it anew for each call and do not keep it.
ControllerCore* activeCore() {
    ControllerProcess* active = activeController();
    return active != nullptr ? &active->core() : nullptr;
}

}  // namespace

// The caller does not own the result and must expect null: before init(), after destroy(), and
// when init() built a slave instead.
Controller* mainController() {
    return g_main.load();
}
SlaveController* slaveController() {
    return g_slave.load();
}
std::string statisticsText() {
    const Controller* main = g_main.load();
    return main != nullptr ? main->getStepTimeStats() : std::string();
}

// The current role decides, not which pointer happens to be set. If the role is slave and only the
// main controller was built, the answer is null and the callers fall back to their neutral values.
ControllerProcess* activeController() {
    if (rt::isSlave()) return g_slave.load();
    return g_main.load();
}

void init(IProcessListener* sink) {
    // At most one controller is created, so a repeated call changes nothing, and its sink is not
    // added either.
    if (g_main.load() != nullptr || g_slave.load() != nullptr) return;
    if (!rt::isSlave()) {
        auto* controller = new Controller(kPriority, kStackSize);
        controller->addListener(sink);
        // The pointer is published before the listeners are registered, because an event may reach
        // code that asks for the controller through the functions of this namespace. The sink is
        // attached even earlier, so it misses no announcement.
        g_main.store(controller);
        controller->registerListeners();
        return;
    }
    auto* slave = new SlaveController(kPriority, kStackSize);
    slave->addListener(sink);
    g_slave.store(slave);
    // Both sets of settings are read before registration, so no event is handled with settings
    // that are not loaded yet.
    readSettings();
    readBrakeSettings();
    slave->registerListeners();
}

void start() {
    if (ControllerProcess* active = activeController()) active->start();
}

// Nothing may call into a controller that is gone, nor may its threads outlive the route: each is taken off the
// listener lists and stopped and joined first. The slave controller stays, stopped, so that its flags can be read.
void destroy() {
    if (SlaveController* slave = g_slave.load()) {
        slave->unregisterListeners();
        slave->shutdown();
    }
    // Taking the pointer out first makes later calls see no controller while this one is being
    // taken down. It also means that a second destroy() gets null and returns, so the object is
    // deleted once.
    Controller* controller = g_main.exchange(nullptr);
    if (controller == nullptr) return;
    controller->unregisterListeners();
    controller->shutdown();
    delete controller;
}

bool isStarted() {
    ControllerProcess* active = activeController();
    return active != nullptr && active->isStarted();
}

bool switchOn() {
    if (rt::isSlave()) {
        SlaveController* slave = g_slave.load();
        if (slave == nullptr) return false;
        slave->core().checkSetpointsAndSwitchOn();
    } else {
        Controller* controller = g_main.load();
        if (controller == nullptr) return false;
        controller->switchOn();
    }
    // Success is judged by the start request and not by the controller's own switch-on, which
    // returns nothing used here: 0 or a negative value gives true, 1 gives false.
    return neighbours().startRequest() <= 0;
}

void switchOff(bool keepTraction) {
    if (ControllerProcess* active = activeController()) active->switchOffAndAnnounce(keepTraction);
}

// Without a controller the answer is true, which agrees with readiness(): its default answer
// carries no refusal. A true result alone does not prove that a controller exists.
bool checkReadiness() {
    ControllerProcess* active = activeController();
    return active == nullptr || active->checkReadiness();
}

ReadinessAnswer readiness() {
    ControllerCore* core = activeCore();
    return core != nullptr ? core->readiness() : ReadinessAnswer{};
}

void extrim_braking() {
    ControllerProcess* active = activeController();
    if (active == nullptr) return;
    // The braking goes first and the log line after it, so writing the log cannot delay the
    // command.
    active->extrim_braking();
    logs::get(logs::App) << logs::Error << "controller::extrim_braking()" << std::endl;
}

// Sets just the flag in the core, whereas extrim_braking() asks the controller process to act. The
// log line is written even when there is no controller to take the flag.
void setExtrimBrakingStatus(bool on) {
    logs::get(logs::App) << logs::Error << "setExtrimBrakingStatus" << std::endl;
    if (ControllerCore* core = activeCore()) core->setExtrimBraking(on);
}

void setShuntingMode(bool on) {
    if (ControllerCore* core = activeCore()) core->setShuntingMode(on);
}
void setManualTraction(bool on) {
    if (ControllerCore* core = activeCore()) core->setManualTraction(on);
}
void updateReadyCartridge(bool reset) {
    if (ControllerCore* core = activeCore()) core->updateReadyCartridge(reset);
}
// The ban is the reset flag of the ready cartridge: true resets it, and false has the same effect
// as Neighbours::rememberReadyCartridge().
void setAutoBan(bool on) {
    updateReadyCartridge(on);
}
void setCartridgeDeadline(double t) {
    if (ControllerCore* core = activeCore()) core->setDeadline(t);
}
void setReadyDeadline(double t) {
    setCartridgeDeadline(t);
}
// Reads through the neighbours and not through a core, so it answers without a controller too.
int getCartridgeId() {
    return cartridgeId(neighbours());
}
int getCartridgeMark() {
    return getCartridgeId();
}

bool isAuto() {
    ControllerCore* core = activeCore();
    return core != nullptr && core->isAutoFlag();
}
// Without a controller this and needPretripTest() answer true, unlike isAuto(). Each gives the
// value that speaks against automatic driving.
bool isShuntingMode() {
    ControllerCore* core = activeCore();
    return core == nullptr || core->isShuntingMode();
}
bool needPretripTest() {
    ControllerCore* core = activeCore();
    return core == nullptr || core->needPretripTest();
}
bool isExtrimBraking() {
    ControllerCore* core = activeCore();
    // The core keeps a number here, and any non-zero value means that the braking is on.
    return core != nullptr && core->isExtrimBraking() != 0;
}
bool isSecuredAtStandstill() {
    ControllerCore* core = activeCore();
    return core != nullptr && core->isSecuredAtStandstill();
}
bool isManualTraction() {
    ControllerCore* core = activeCore();
    return core != nullptr && core->isManualTraction();
}
bool isAutoBySchedule() {
    return isAuto() && isScheduleEnabled();
}

// A slave has no driving logic to ask, so it knows just two answers, 2 when a neutral section is
// near and 0 otherwise. The main controller reports the stage its logic has reached.
int getNeutralSectionState() {
    constexpr int kTail = 2;
    if (rt::isSlave()) return isNeutralSectionNear() ? kTail : 0;
    return g_main.load() != nullptr ? logic::neutralSectionStage() : 0;
}
std::string getMessageText() {
    return {};
}

std::string getNeutralSectionText() {
    if (rt::isSlave()) {
        SlaveController* slave = g_slave.load();
        return slave != nullptr ? slave->getNeutralSectionText() : std::string();
    }
    return g_main.load() != nullptr ? logic::neutralSectionCause() : std::string();
}
// The role is tested as well as the pointer, so 0 comes back outside the slave role. After
// destroy() a slave's last cause can still be read, because the object is kept.
int getRecentSulCause() {
    SlaveController* slave = g_slave.load();
    return rt::isSlave() && slave != nullptr ? slave->getRecentSulCause() : 0;
}

// The main controller's driving logic.
int getStateType() {
    return 0;
}
std::string getStateName() {
    return g_main.load() != nullptr ? logic::stateName() : std::string();
}
char* getStateName_libsafe() {
    const std::string name = getStateName();
    // The host frees the block with the C allocator, through kelvo::destroy.
    auto* copy = static_cast<char*>(std::malloc(name.size() + 1));
    // One byte more than the text is allocated for the closing zero, so a name of 3 characters
    // takes 4 bytes. An empty name still yields a block that must be freed, and null is never
    // returned.
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}
bool updateSpeedTarget() {
    return g_main.load() != nullptr && logic::updateSpeedTarget();
}
std::string getSpeedTargetCause() {
    return g_main.load() != nullptr ? logic::speedTargetCause() : std::string();
}
int getSpeedTargetMode() {
    return g_main.load() != nullptr ? logic::speedTargetMode() : 0;
}
brake::command getBrakeCommand() {
    return g_main.load() != nullptr ? logic::brakeCommand() : brake::command{};
}
SpeedTarget getSpeedTarget() {
    // The command is fetched once, so that kind, speed and coordinate belong to the same target.
    // Three separate calls could mix two targets.
    const brake::command command = getBrakeCommand();
    return {command.kind, command.v, command.x};
}
double getTargetVelocity() {
    if (g_main.load() == nullptr) return 0.0;
    const double v = logic::targetVelocity();
    // Written as a negated comparison so that NaN also ends here: NaN > 0 is false, and the result
    // is 0. A test for v <= 0 would let it through to the minimum below.
    if (!(v > 0.0)) return 0.0;
    // With a target of 30 m/s and a configured maximum of 25 m/s the answer is 25.
    return std::min(v, storage::getMaxVelocity());
}
bool isBrkTestModeActive() {
    return g_main.load() != nullptr && logic::isBrkTestEngaged();
}
// Never returns null. Without a brake test place the caller gets a substitute record that begins
// where the route data ends, so with 12000 m of data getBrkTestCoord() gives 12000. The substitute
// belongs to the calling thread and must not be handed to another one.
const storage::brkchk::elem* getBrkTestRecord() {
    // Each thread has its own: the record is rewritten on every call.
    static platform::ThreadLocal<storage::brkchk::elem> ownEndOfData;
    storage::brkchk::elem& endOfData = *ownEndOfData;
    endOfData.begin = storage::dataBaselength();
    if (g_main.load() != nullptr)
        if (const storage::brkchk::elem* place = logic::brkTestRecord()) return place;
    return &endOfData;
}
double getBrkTestCoord() {
    return getBrkTestRecord()->begin;
}
// The signal light masks the mode without resetting it: under a light that is not permissive the
// answer is false, and it can become true again when the light changes. Only resetPoUdaleniju()
// touches the mode itself.
bool isPoUdaleniju() {
    return g_main.load() != nullptr && logic::isPoUdaleniju() &&
           sensors::alsn::isPermissiveLight(sensors::alsn::light());
}
bool resetPoUdaleniju() {
    if (g_main.load() == nullptr) return false;
    logic::resetPoUdaleniju();
    // True means that a main controller was there to take the reset, not that the mode had been
    // on.
    return true;
}
bool isYellowFlashMode() {
    return g_main.load() != nullptr && logic::isYellowFlashMode();
}
bool toggleYellowFlashMode() {
    return g_main.load() != nullptr && logic::toggleYellowFlashMode();
}
bool isYellowMainTrackMode() {
    return g_main.load() != nullptr && logic::isYellowMainTrackMode();
}
bool toggleYellowMainTrackMode() {
    return g_main.load() != nullptr && logic::toggleYellowMainTrackMode();
}
void refreshSignalModes() {
    if (g_main.load() != nullptr) logic::refreshSignalModes();
}
bool checkNext() {
    return g_main.load() != nullptr && logic::checkNext();
}
std::string getVrtClassName() {
    return g_main.load() != nullptr ? logic::vrtClassText() : std::string();
}
// The text comes from the tractor, yet it is withheld when there is no main controller, so a slave
// gets an empty string.
std::string getTractionCommandText() {
    return g_main.load() != nullptr ? tractor::getCommandString() : std::string();
}
std::string getRecommendedSpeedText() {
    return g_main.load() != nullptr ? logic::recommendedSpeedText() : std::string();
}
std::string getStrategyStateText() {
    return g_main.load() != nullptr ? logic::strategyStateText() : std::string();
}
std::string getBrakingText() {
    return g_main.load() != nullptr ? logic::brakingText() : std::string();
}
std::string getStepTimeStats() {
    Controller* controller = g_main.load();
    return controller != nullptr ? controller->getStepTimeStats() : std::string();
}

// The pre-trip test, for the brake controller and the locomotive-control state receiver.
bool isPretripTestRunning() {
    return theBRD().isRunning();
}
void onPretripElectroBrakeScheme(int scheme) {
    theBRD().onVoraState(scheme);
}
// The flag bytes are reduced to set or not set, so 1 and 4 both arrive as true and single bits are
// lost.
void onPretripBduState(int state, std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3) {
    theBRD().onBduState(state, flag1 != 0, flag2 != 0, flag3 != 0);
}

// Independent of any controller.
bool isBrakingActive() {
    if (brake::isElectroBrakeActive()) return true;
    // Past the electric brake the question depends on the role: a slave counts as braking while
    // automatic braking is not allowed, and otherwise the braking activity is asked.
    return rt::isSlave() ? !brake::isAutoBrakeAllowed() : brake::isBrakingActivity();
}

bool isNeutralSectionNear() {
    // The argument selects the overload that takes the neighbours, so this is not a call to
    // itself.
    return isNeutralSectionNear(neighbours());
}

// 999 s stands for "no train ahead" and is also returned when the data about that train is out of
// date, so callers must not read it as a measured time.
double getForwardTrainClearTime() {
    constexpr double kNoTrainAhead = 999.0;      // s
    constexpr double kSignalSearchBack = 150.0;  // m
    if (!virtrt::virtrtslave() || !virtrt::isForwardTrainInfoActual()) return kNoTrainAhead;
    const double p = sensors::dps::x() + virtrt::forwardTrainDist();
    // The search starts 150 m behind the train ahead, so that a signal it has just passed is still
    // found. With x = 5000 and a distance of 800, p is 5800 and the search runs forward from 5650.
    return forwardClearTime(p, storage::svetofor::findNearestForward(p - kSignalSearchBack), virtrt::forwardTrainV());
}

void onChangeCoord(double x, double xOld) {
    constexpr double kJumpBack = 1000.0;  // m
    if (rt::isMaster()) rt::syncCoord();
    corrector::reset();
    // Only a jump back of more than 1000 m recalculates the curves. From 5000 a new coordinate of
    // 3999 does so, while exactly 4000 or any move forward does not. The corrector is reset on
    // every change.
    if (xOld - kJumpBack > x) storage::recalcIntegratorCurves(false, 0.0, 0.0);
}

void syncTime() {
    // Only the master marks the time as changed; in the other roles the call has no effect.
    if (rt::isMaster()) links::markTimeChanged();
}

void onRouteChanged() {
    // With both distributed traction and virtual coupling off there is no partner to compare
    // routes with, so nothing is marked. One of the two being on is enough to go on.
    if (rt::isOff() && !virtrt::virtrtmode()) return;
    links::markRouteChanged();
    // The slave's route manager is woken after the mark is set, so the change is already recorded
    // when it runs.
    if (rt::isSlave()) rt::wakeRouteManager();
}

}  // namespace controller
