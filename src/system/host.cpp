// The host interface: the plain exports, the main object and the kelvo functions. Nearly every function forwards to
// one operation of the part that owns it; the start key and the shut-down carry the logic.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/integrator.h"
#include "facades/recorder.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/system.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kelvo/kelvo.h"
#include "kernel/logs/log_stream.h"
#include "kernel/process/task.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "system/antizavison.h"
#include "system/host_text.h"
#include "system/sysm_process.h"

namespace {

// The host receives this pointer itself through dllInfo(); it points to a constant that lives as
// long as the library, so the host must not free it.
const char* const versionText = "1.0.0.0@kelvo.dll";
// The host counts the channels from 1, the driver from 0: SetCanTcpPort accepts ids 1 to 4 and
// passes on 0 to 3.
constexpr int kCanTcpChannels = 4;

// The one object behind the host's interface pointer. Both ways of starting meet in startSystem(),
// so whichever comes first starts the process and the other merely corrects the time of day.
class CKelvo final : public kelvo::IKelvo {
public:
    // This entry brings no time of day, so the day begins at 0 s; kernel_SysmProcess_startTask()
    // passes the local time instead.
    void start() override { startSystem(0.0); }
    void stop() override;

    /// The system process is started once per load of the library; a later call only sets the time of day.
    void startSystem(double dayTime) {
        // The time of day and the clock come before the task, so the system process finds both in
        // place when it begins to run.
        os::setDayTime(dayTime);
        os::startClock();
        // exchange() sets the flag and returns its old value in one step, so of two threads
        // calling at once just one sees false and starts the task.
        if (!_started.exchange(true)) theSysmProcess().startTask();
    }

private:
    std::atomic<bool> _started{false};
};

// Built on the first call and kept until the library goes, so the pointers given to the host stay
// valid and are never deleted.
CKelvo& mainObject() {
    static CKelvo object;
    return object;
}

/// Runs the shut-down on a thread of its own, for a restart asked from the driver's menu.
class RestartTask final : public Task {
public:
    RestartTask() : Task(0, "SysmRestart") {}

protected:
    // destroy() runs here rather than in requestRestart(), whose caller therefore does not wait
    // for the shut-down.
    void body() override { theSysmProcess().destroy(); }
};

// Shared by requestRestart(), which starts the thread, and CKelvo::stop(), which joins it.
RestartTask& restartTask() {
    static RestartTask restart;
    return restart;
}

// Only waits; the shut-down itself must have been asked for through destroy_kelvo() or
// requestRestart(), or the wait has nothing to end it.
void CKelvo::stop() {
    theSysmProcess().waitEnd();
    restartTask().join(-1.0);  // a restart from the menu: its thread is just ending
}

void copyOut(std::string_view text, char* buffer, std::uint32_t size) {
    kelvo::copyText(text, buffer, size);
}

}  // namespace

namespace KERNEL {
// The start key is a toggle: with automatic driving on it switches off without further conditions,
// otherwise it switches on if the readiness check passes. During extrim braking the key is ignored
// without a log entry.
void PUSK() {
    if (controller::isExtrimBraking()) return;
    const std::string now = util::signedTimeToString(os::dayTime(), 0, false, true, true);
    if (controller::isAuto()) {
        logs::get(logs::App) << logs::Fatal << now << " KERNEL::PUSK:vodaDurarOff" << std::endl;
        controller::switchOff(false);
        return;
    }
    // Logged before the readiness check, so this entry shows that the key was pressed, not that
    // automatic driving began.
    logs::get(logs::App) << logs::Fatal << now << " KERNEL::PUSK:vodaDurarOn" << std::endl;
    if (!controller::checkReadiness()) return;  // the check shows the failed condition itself
    // Reached only after the check has passed, so a refused start leaves the counters and the
    // current screen as they were.
    recorder::resetCounters();
    ui::goHome();
    controller::switchOn();
}
}  // namespace KERNEL

namespace kernel {
void requestRestart() {
    // The reset comes before the thread is started; in the other order it would run alongside the
    // shut-down.
    antizavison::resetRecord();
    restartTask().start();
}
}  // namespace kernel

namespace kelvo {

IKelvo::IKelvo() = default;
IKelvo::~IKelvo() = default;

IKelvo* obj() {
    return &mainObject();
}

// Seconds since local midnight: 13:05:30 gives 46800 + 300 + 30 = 47130. A repeated call sets the
// time of day again without starting a second process.
void kernel_SysmProcess_startTask() {
    const platform::LocalTime now = os::getLocalTime();
    mainObject().startSystem(now.hour * 3600.0 + now.minute * 60.0 + now.second);
}

// Unlike the restart from the menu, this runs the shut-down on the host's own thread.
void destroy_kelvo() {
    theSysmProcess().destroy();
}

void kernel_pusk() {
    KERNEL::PUSK();
}

void mdevs_kbd_update(ui::Key key) {
    ui::postKey(key);
}

void createScreenBufferMutex() {
    driver::createScreenMutex();
}

driver::Screen<20, 8> getScreenBuffer() {
    return driver::getScreenBuffer();
}

// Without a message the result is false and the caller's buffers and time stay untouched. Caption
// and text are each cut to their own buffer size.
bool ui_getLatestMessage(char* caption, std::uint32_t captionSize, char* text, std::uint32_t textSize, double& time) {
    const auto message = ui::latestUnitMessage();
    if (!message) return false;
    copyOut(message->caption, caption, captionSize);
    copyOut(message->text, text, textSize);
    time = message->time;
    return true;
}

double getX() {
    return TrainEmu::getX();
}
double getV() {
    return TrainEmu::getV();
}
void setX(double x) {
    TrainEmu::setX(x);
}
void setV(double v) {
    TrainEmu::setV(v);
}
void setUcat(double volts) {
    TrainEmu::setUcat(volts);
}
double getUcat() {
    return TrainEmu::getUcat();
}
void getPartsForces(double& traction, double& others) {
    TrainEmu::getPartsForces(traction, others);
}
bool isTrainEmulatorActive() {
    return TrainEmu::isEmulatorRunning();
}
void condevs_disconect() {
    condevs_idrv::emu_setconnect(false);
}
void condevs_conect() {
    condevs_idrv::emu_setconnect(true);
}

void controlBrake_operate(brake::command& command) {
    brake::operate(command);
}
// The plain opposite of brakerDirector_isBrakingActivity(): it follows the brake as a whole and is
// not tied to the command last given to controlBrake_operate().
bool controlBrake_isOpFinished() {
    return !brake::isBrakingActivity();
}
bool brakerDirector_isBrakingActivity() {
    return brake::isBrakingActivity();
}
bool brakerDirector_isBrakingStart() {
    return brake::isBrakingStart();
}
bool brakerDirector_isBrakingElectroStart() {
    return brake::isBrakingElectroStart();
}
bool brakerDirector_isBrakingWaitForPoezdnoe() {
    return brake::isBrakingWaitForPoezdnoe();
}
double brakerDirector_GetZavysheniePlusFullOtpuskTime() {
    return brake::GetZavysheniePlusFullOtpuskTime();
}
// The test mode is reported only while the brake check is enabled as well.
bool control_IsBrkTestModeActive() {
    return controller::isBrkTestModeActive() && controller::isEnabledBrkChk();
}
void controlBrake_task(double& a, double& b) {
    // The update tells whether there is a target at all, so it must precede the reading; without
    // one, a and b keep the caller's values.
    if (!controller::updateSpeedTarget()) return;
    const controller::SpeedTarget target = controller::getSpeedTarget();
    // With the flag set, the target's own pair is replaced by 0 and the train's present
    // coordinate.
    if (target.flag != 0) {
        a = 0.0;
        b = sensors::dps::x();
    } else {
        a = target.first;
        b = target.second;
    }
}
void controlBrake_asString(char* buffer, std::uint32_t size) {
    copyOut(brake::directorText(), buffer, size);
}

// A refused limit is logged and dropped; the host gets no result to tell it so. The unnamed second
// argument has no effect.
void addVLim(storage::vlims::DinamicVelLimElem& limit, bool) {
    if (!isAcceptableLimit(limit)) {
        logs::get(logs::App) << logs::Error << "[addVLim] refused: begin " << limit.begin << " m, end " << limit.end
                             << " m, speed " << limit.v << " m/s" << std::endl;
        return;
    }
    // The limit is added first, so that the delayed save and the exchange with the partner, which
    // follow, already find it in the list.
    storage::vlims::addDynVlim(limit);
    storage::vlims::saveDynVlimsDelayed();
    if (virtrt::virtrtmode()) virtrt::syncDynVlims();
}

void storage_makeDataPath(const char* name, char* buffer, std::uint32_t size) {
    copyOut(storage::makeDataPath(name ? name : ""), buffer, size);
}

// The outputs are written even when no station is found, so they mean something only if the result
// is true.
bool storage_stations_findNearestForward(double x, char* name, std::uint32_t size, double& coordinate,
                                         bool& controlPoint, double& departure, double& arrival) {
    const storage::stations::Nearest station = storage::stations::findNearestForward(x);
    copyOut(station.name, name, size);
    coordinate = station.x;
    controlPoint = station.controlPoint;
    departure = station.departure;
    arrival = station.arrival;
    return station.found;
}

// This and the next three functions ask for the single train even on an rt master, where the
// open-system records describe the Rt train.
double getTrainWeight_singletrain() {
    return integrator::trainMass(integrator::TrainKind::Single);
}
std::uint32_t getCoacheCount_singletrain() {
    return integrator::trainCoachCount(integrator::TrainKind::Single);
}
std::uint32_t getConsistLength_singletrain() {
    return roundedMetres(integrator::trainConsistLength(integrator::TrainKind::Single));
}
std::uint32_t getTrainLength_singletrain() {
    return roundedMetres(integrator::trainLength(integrator::TrainKind::Single));
}

void controller_getStateName(char* buffer, std::uint32_t size) {
    copyOut(controller::getStateName(), buffer, size);
}
void tractor_getLastOperDescr(char* buffer, std::uint32_t size) {
    copyOut(tractor::getLastOperDescr(false), buffer, size);
}
void getCommandStringEng(tractor::CComand command, char* buffer, std::uint32_t size) {
    copyOut(tractor::getCommandStringEng(command), buffer, size);
}

void kernel_getExtDebugInformation(const char* name, double x, double, char* out) {
    if (!out) return;
    std::string text;
    // The view compares the characters, not the pointers. For another or a null name the text
    // stays empty and out receives just the terminating zero.
    if (name && std::string_view(name) == "semuprofilefraction") {
        double fracture = 0.0, uklon = 0.0, headOnHill = 0.0;
        pdinamic::calculateProfileFractureUnderTrain(x, fracture, uklon, headOnHill);
        std::ostringstream lines;
        lines << "fracture   = " << fracture << "\n"
              << "uklon      = " << uklon << "\n"
              << "headOnHill = " << headOnHill << "\n";
        text = lines.str();
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
}

double os_time() {
    return os::time();
}
double os_timer_timescale() {
    return os::timeScale();
}
void os_delay(double seconds) {
    os::delay(seconds);
}
void os_timer_setscale(double scale) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // together with 0 and negative values; infinity needs the second test.
    if (!(scale > 0.0) || !std::isfinite(scale)) return;  // the clock keeps its scale; the partners too
    // The same scale goes to the local clock and to both partner timers, so that they keep running
    // at one rate.
    os::setTimeScale(scale);
    rt::setTimerScale(scale);
    virtrt::setTimerScale(scale);
}
void os_timer_start() {
    os::startClock();
}
void os_timer_stop() {
    os::stopClock();
}

void SetCanTcpPort(int id, std::uint16_t port) {
    // The thrown value is a plain C string, so a handler for std::exception does not catch it.
    if (id < 1 || id > kCanTcpChannels) throw "Invaid tcpcan id";
    driver::setCanTcpPort(id - 1, port);
}

// The caller must supply 29 readable bytes; a null pointer writes nothing.
void write29bytesToCartrige(std::uint8_t* bytes) {
    if (!bytes) return;
    cu200::writeBlock(cartridgeBlock(bytes));
}

// The block must come from malloc or its relatives in the same C runtime; null is allowed and does
// nothing.
void destroy(void* block) {
    std::free(block);
}

}  // namespace kelvo

void init() {}

const char* dllInfo() {
    return versionText;
}

// Creates nothing: repeated calls return the same shared object.
kelvo::IKelvo* newObject() {
    return kelvo::obj();
}

// Empty because the object is a static of the library and was never allocated for the host.
void delObject(kelvo::IKelvo*) {}
