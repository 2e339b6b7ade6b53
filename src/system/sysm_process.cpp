#include "system/sysm_process.h"

#include <atomic>
#include <exception>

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
#include "kernel/diagnostics/pulse_monitor.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/files/file_faults.h"
#include "kernel/files/file_utils.h"
#include "kernel/logs/log_stream.h"
#include "kernel/logs/outputs.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/settings/paths.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "platform/thread.h"
#include "system/antizavison.h"
#include "system/open_system.h"
#include "system/state_log.h"
#include "ui/canbus/can_test_adapter.h"
#include "ui/canbus/tovu_menu.h"
#include "ui/service/test_process.h"

namespace {

std::atomic<bool> standFlag{false};

/// Ends the start sequence when the shut-down asks for it; never leaves `CSysmProcess`.
struct StopRequested {};

constexpr std::string_view kUnknownError = "неизвесная ошибка"_cp;
constexpr std::string_view kHomeTitle = "Главный"_cp;
constexpr int kLanguage = 0x19;
constexpr std::uint8_t kDebugMode = 0xFF;
constexpr std::uint8_t kDriverMode = 0x80;
constexpr std::uint8_t kExtendedModeBit = 0x40;
constexpr int kControllerDebugMode = 3;
/// s: how often a wait of the sequence looks whether the shut-down has asked it to end.
constexpr double kStopPoll = 0.1;
/// s: the pause after the wizard has completed.
constexpr double kAfterWizard = 0.2;
/// s: the longest the shut-down waits for the pulse monitor, which steps once a second.
constexpr double kMonitorJoin = 2.0;

logs::CLogStream& log() {
    return logs::get(logs::App);
}

/// The text of an exception in flight that carries one: a thrown text or a standard exception. Cancellations and
/// stop requests go on.
const char* thrownText() {
    try {
        throw;
    } catch (const char* text) {
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        platform::rethrowIfCancelled();
        return nullptr;
    }
}

/// Runs a group of steps; a failure becomes the group's fixed text, logged at level fatal. With `keepTexts` a thrown
/// text goes on unchanged after the line "<prefix>: <text>".
template <class Steps>
void guarded(Steps steps, const char* fixedText, std::string_view textPrefix, std::string_view otherLine,
             bool keepTexts) {
    try {
        steps();
    } catch (const StopRequested&) {
        throw;
    } catch (...) {
        platform::rethrowIfCancelled();
        const char* text = thrownText();
        if (keepTexts && text) {
            log() << logs::Fatal << textPrefix << text << std::endl;
            throw;
        }
        log() << logs::Fatal << otherLine << std::endl;
        throw fixedText;
    }
}

bool isDebugSwitchOn() {
    return kernel::isSwitchFilePresent(kernel::kDebugSwitch);
}

}  // namespace

namespace kernel {
bool isStand() {
    return standFlag.load();
}
void setStand(bool on) {
    standFlag.store(on);
}
bool isStartComplete() {
    return theSysmProcess().startComplete().test();
}
}  // namespace kernel

CSysmProcess::CSysmProcess() : Task(kPriority, "SysmProcess", kStackSize) {}

CSysmProcess& theSysmProcess() {
    static CSysmProcess process;
    return process;
}

void CSysmProcess::EndSink::onProcessEvent(const ProcessEvent& event) {
    _queue.tryPut(event);  // nobody waits for the reports: a full queue drops the newest
}

void CSysmProcess::_checkStop() {
    if (_stopEvent.test()) throw StopRequested{};
}

void CSysmProcess::body() {
    try {
        _startSequence();
    } catch (const StopRequested&) {
        log() << " BYE" << std::endl;
        return;
    } catch (...) {
        platform::rethrowIfCancelled();
        if (const char* text = thrownText()) {
            log() << " Step 20" << std::endl;
            log() << logs::Fatal << "EXCEPTION: CSysmProcess: " << text << std::endl;
            _initFail(text);
        } else {
            log() << " Step 21" << std::endl;
            _initFail(std::string(kUnknownError));
        }
        return;
    }
    _stopEvent.wait();
    log() << " BYE" << std::endl;
    log() << "exit" << std::endl;
}

void CSysmProcess::_initFail(const std::string& text) {
    ui::suspendProcess();
    while (!_stopEvent.waitFor(kFailRepeat)) {
        log() << logs::Fatal << " !!!!  INIT FAIL" << std::endl;
        ui::display::clearAdornments();
        ui::display::clear();
        ui::display::setText(text);
        ui::display::refresh();
    }
}

void CSysmProcess::_startSequence() {
    // What an earlier system of this process found of its files is not this one's.
    kernel::clearFileFaults();
    LogSimWriter::instance().start();
    logs::attachConsole();
    logs::get(logs::App).setThreshold(logs::Debug);
    log() << "-------- autokelvo has been started :) --------" << std::endl;
    const platform::LocalTime now = os::getLocalTime();
    log() << util::format("Start time: %02d.%02d.%04d %02d:%02d:%02d", now.day, now.month, now.year, now.hour,
                          now.minute, now.second)
          << std::endl;
    lang::loadDefault();
    lang::load(kLanguage);
    _readSettings();
    TrainEmu::activate(kernel::isStand());
    theDWriter().start();
    _checkStop();

    log() << " Step 1" << std::endl;
    Pulsimeter::instance().start();
    log() << " Step 2" << std::endl;
    _stepDriver();
    os::deleteFiles("fail");
    _checkStop();

    log() << " Step 4" << std::endl;
    log() << "init borttimer...";
    kernel::initBortTimer();
    log() << "ok" << std::endl;
    log() << " Step 5" << std::endl;
    integrator::loadTrain(integrator::TrainKind::Single);
    log() << " Step 6" << std::endl;
    _stepDevices();
    if (kernel::isSwitchFilePresent(kernel::kStateLogSwitch)) theStateLog().startLog();
    _checkStop();

    log() << " Step 7" << std::endl;
    _stepUserInterface();
    log() << " Step 8" << std::endl;
    _stepLoad();
    _checkStop();
    log() << " Step 9" << std::endl;
    _stepUiStart();
    log() << " Step 11" << std::endl;
    log() << "itializing ftcontainer...";
    ftcont::init();
    log() << "ok" << std::endl;
    log() << " Step 12" << std::endl;
    log() << "loading settings...";
    log() << "ok" << std::endl;
    log() << " Step 13" << std::endl;
    brake::startPneumoController();
    _checkStop();
    log() << " Step 14" << std::endl;
    _stepInitParts();
    _checkStop();
    log() << " Step 15" << std::endl;
    _stepStartParts();
    log() << " Step 16" << std::endl;
    _stepOptions();
    log() << " Step 17" << std::endl;
    log() << " Step 18" << std::endl;
    _startComplete.set();
    log() << " Step 19" << std::endl;
}

void CSysmProcess::_readSettings() {
    const std::uint8_t copy = antizavison::copyNumber();
    log() << "retrived from BIOS CopyNum " << static_cast<int>(copy) << std::endl;
    if (kernel::isIniPresent("stand")) standFlag = true;
    CIniFile& settings = kernel::mainSettings();
    settings.setCopy(copy);
    settings.read();
    logs::readLevels();

    controller::readSettings();
    controller::readBrakeSettings();
    driver::bhv::readSettings();
    gpscorr::readSettings();
    brake::readRegulatorSettings();
    condevs::readTractionRegulatorSettings();
    rt::readRouteManagerSettings();
    kernel::loadSettings();

    logs::setComOutput(controller::isLogCOMout(), controller::isAnsiTerminalColours());
    if (controller::isDatabaseLog()) os::createDirectory(kernel::getPath(kernel::kPathLogs) + "wd");
    if (isDebugSwitchOn())
        logs::setFileOutput(controller::isLogFileOut());
    else
        controller::setLogFileOut(false);
}

void CSysmProcess::_stepDriver() {
    guarded(
        [] {
            log() << "initializing driver: init...";
            driver::initDrivers();
            log() << "start...";
            driver::startDrivers();
            log() << "ok" << std::endl;
        },
        "Driver fail", "DRIVER fail: ", "DRIVER fail.", true);
}

void CSysmProcess::_stepDevices() {
    log() << "initializing sensors...";
    sensors::dps::initDefault();
    log() << "ok" << std::endl;
    log() << "initializing mdevs...";
    ui::loadInterfaceSettings();
    log() << "ok" << std::endl;
    log() << "initializing condevs...";
    condevs::init();
    log() << "ok" << std::endl;
    log() << "registrator...";
    recorder::subscribeDriverMessages();
    recorder::start();
    recorder::setActive(true);
    log() << "ok" << std::endl;
    sensors::setEmulation(kernel::isStand());
}

void CSysmProcess::_stepUserInterface() {
    ui::createProcess(&_endSink);
    ui::createHomeScreen(kHomeTitle);
    ui::createWizard();
}

void CSysmProcess::_stepLoad() {
    integrator::startOfl();
    guarded(
        [this] {
            log() << "preloading data" << std::endl;
            storage::preload();
            log() << "preloading data ok" << std::endl;
            log() << "!antizavison::loadAttempt()...." << std::endl;
            if (!antizavison::loadAttempt()) {
                log() << "ui start....." << std::endl;
                ui::startProcess();
                ui::wizard::clearResult();
                log() << "starting wizard....." << std::endl;
                ui::selectLevel(0);
                log() << "waiting wizard completion....." << std::endl;
                while (!ui::wizard::completion().waitFor(kStopPoll)) _checkStop();
                log() << "wizard completed successfully." << std::endl;
                (void)ui::wizard::result();
                os::delay(kAfterWizard);
            }
            log() << "end load route...." << std::endl;
        },
        "can not load Data", "can not load Data : ", "can not load Data", true);
}

void CSysmProcess::_stepUiStart() {
    log() << "initializing ui...";
    ui::display::clearAdornments();
    ui::createMainMenu();
    ui::setMode(isDebugSwitchOn() ? kDebugMode : kDriverMode);
    log() << "start ui...";
    ui::startProcess();
    log() << "ok" << std::endl;
    if (ui::getMode() & kExtendedModeBit) controller::setDebugMode(kControllerDebugMode);
}

void CSysmProcess::_stepInitParts() {
    guarded(
        [this] {
            log() << "initializing integrator, engine, emulator...";
            log() << "initializing emulator...";
            TrainEmu::init();
            informer::init(&_endSink);
            TrainEmu::followOwnTrain();

            log() << "initializing controller...";
            controller::init(&_endSink);
            integrator::createCorrector();

            // Automatic driving is banned until the pre-trip verdict belongs to this cartridge.
            const int ready = controller::getLastReadyCartridge();
            const int mark = controller::getCartridgeMark();
            const bool ban = ready == 0 || (mark != 0 && mark != ready);
            if (!ban && mark == 0) controller::setReadyDeadline(os::time());
            log() << "Zapret Autovedenija: " << (ban ? 1 : 0) << " "
                  << "(R-" << ready << ",I-" << mark << ")" << std::endl;
            log() << "initializing controller...";
            if (ban) controller::setAutoBan(true);

            const antizavison::Record record = antizavison::readRecord();
            controller::setShuntingMode(record.shunting);
            log() << "[ANTIZAVISON] manevring = (S:" << (record.shunting ? 1 : 0)
                  << ",G:" << (controller::isShuntingMode() ? 1 : 0) << ")" << std::endl;
            if (rt::isSlave() && record.autoDrive && controller::checkReadiness()) controller::switchOn();
            log() << "[ANTIZAVISON] autokelvo = (S:" << (record.autoDrive ? 1 : 0)
                  << ",G:" << (controller::isAuto() ? 1 : 0) << ")" << std::endl;

            log() << "initializing open system...";
            opensys::OpenSystem::instance().init();
            log() << "initializing eks...";
            controller_eks::create();
            log() << "ok" << std::endl;
        },
        "fail initializing PARTS", "", "fail initializing PARTS", false);
}

void CSysmProcess::_stepStartParts() {
    const auto part = [](std::string_view text, auto action) {
        log() << text;
        action();
        log() << "ok" << std::endl;
    };
    part("start antizavison...", [] { antizavison::start(); });
    part("start condevs...", [] { condevs::start(); });
    part("start controller_eks...", [] { controller_eks::start(); });
    if (!rt::isOff()) part("start _RT stuff...", [] { rt::start(); });
    if (virtrt::virtrtmode()) virtrt::start();
    part("start controller...", [] { controller::start(); });
    part("registrator...", [] { recorder::subscribeTrainChanges(); });
    part("informer...", [] { informer::start(); });
    part("scrDataSupplier...", [] { ui::startTextSupplier(); });
    part("GuiVora_FigSuppl...", [] { ui::startFigureSupplier(); });
    driver::bhv::loadBeforeRunResult();
    // The menus were built on the type stored by the last start; the wizard's choice is stored only now, as its
    // unit starts, and a menu without "Настройка БХВ" would leave a new unit without its number.
    const auto storedTailUnit = [] { return kernel::mainSettings().getInt("BHV", "LastType", 0); };
    const int tailUnitBefore = storedTailUnit();
    driver::bhv::startConfigured();
    if (storedTailUnit() != tailUnitBefore) ui::createMainMenu();
    brake::startTestRecup();
    controller::startNSecMonitor();
}

void CSysmProcess::_stepOptions() {
    informer::setActive(kernel::mainSettings().getBool("interface", "informator", true));
    controller_eks::setActive(kernel::isEksController());
}

void CSysmProcess::destroy() {
    if (_destroyBegun.exchange(true)) {
        _shutDown.wait();
        return;
    }

    // The sequence ends first, wherever it is, so that no part is being created while the parts are stopped.
    _stopEvent.set();
    driver::requestStop();  // a start that waits for the first SYNC of the main link gives up
    if (!join(kJoinLimit)) terminate();

    _stopUnlistedThreads();
    _stopParts();
    _shutDown.set();
}

void CSysmProcess::waitEnd() {
    join(-1.0);
    // Only the shut-down sets the stop event that ends the thread, so it has begun by now.
    _shutDown.wait();
}

// Threads that use the emulator, the integrator or the route, which the shut-down frees: each is stopped and joined
// before anything is freed.
void CSysmProcess::_stopUnlistedThreads() {
    controller::stopNSecMonitor();
    brake::stopTestRecup();
    brake::stopDirector();
    tractor::stop();
    condevs::shutdown();
    controller_eks::stop();
    rt::stop();
    virtrt::stop();
    integrator::stopOfl();
    theStateLog().stopLog();
    antizavison::stop();  // its record asks the controller, which the parts' stop frees
}

void CSysmProcess::_stopParts() {
    // The CAN and SDO tests of the service screens send through the links that the driver layer stops, and the
    // section popup listens to its units: both go first, with the service screens' own test tasks.
    ui::stopCanTests();
    ui::removeSectionListener();
    ui::stopServiceTasks();
    // The recorder reads the train's coordinate and speed through the units and sends its records on the main link:
    // it ends while both are there, so that its last records hold the train's last values, not the sensor's fallback.
    recorder::stop();
    // The unit drivers' threads raise events into the parts below; they end first.
    driver::stopDrivers();
    driver::bhv::shutdown();
    TrainEmu::shutdown();
    informer::destroy();
    ui::shutdownProcess();
    controller::destroy();
    theDWriter().stop();
    theDWriter().join(-1.0);
    antizavison::keepSettingsCopy();  // the writer's last pass may have saved the settings to the other copy
    Pulsimeter::instance().stop();
    if (!Pulsimeter::instance().join(kMonitorJoin)) Pulsimeter::instance().terminate();
    condevs::close();
    ui::shutdownTextSupplier();
    ui::shutdownFigureSupplier();
    integrator::destroy();
    integrator::destroyCorrector();
    storage::destroy();
    opensys::OpenSystem::instance().stop();
    opensys::OpenSystem::instance().join(-1.0);
    brake::stopPneumoController();
    LogSimWriter::instance().stop();
    LogSimWriter::instance().join(-1.0);
}
