#include "ui/core/ui_process.h"

#include "facades/system.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/cab_unit.h"
#include "ui/core/display.h"
#include "ui/core/keyboard.h"
#include "ui/core/saved_change.h"

namespace ui {

namespace {

constexpr const char* kTaskName = "kernel:ui";
constexpr const char* kWatchdogName = "kernel:ui:watchdog";
constexpr int kRtButtonLife = 3;  // paints

// Never destroyed: screens that static objects own ask for the running task from their destructors at exit.
os::CMutex& theRegistryLock() {
    static auto* lock = new os::CMutex("UIProcess");
    return *lock;
}

std::shared_ptr<UIProcess>& theRunning() {
    static auto* task = new std::shared_ptr<UIProcess>;
    return *task;
}

void stopAndJoin(Process& process, double seconds) {
    process.stop();
    if (!process.join(seconds)) process.terminate();
}

}  // namespace

UIProcess::UIProcess()
    : LoopProcess(kPriority, kTaskName, kStackSize, kTaskId),
      _ui(std::make_unique<UserInterface>()),
      _watchdog(kPriority, kWatchdogName) {}

UIProcess::~UIProcess() {
    // The watchdog only counts: it is cancelled from its wait at once.
    _watchdog.terminate();
    stopAndJoin(*this, kJoinLimit);
}

std::shared_ptr<UIProcess> UIProcess::running() {
    os::Lock lock(theRegistryLock());
    return theRunning();
}

void UIProcess::create(IProcessListener* observer) {
    shutdown();
    auto task = std::make_shared<UIProcess>();
    if (observer != nullptr) task->addListener(observer);
    os::Lock lock(theRegistryLock());
    theRunning() = std::move(task);
}

void UIProcess::startRunning() {
    if (const auto task = running()) {
        task->startTask();
        task->_watchdog.launch();
    }
}

void UIProcess::suspendRunning() {
    if (const auto task = running(); task && task->isRunning() && !task->isSuspended()) {
        task->suspend();
        if (task->_watchdog.isRunning()) task->_watchdog.suspend();
    }
}

void UIProcess::shutdown() {
    std::shared_ptr<UIProcess> task;
    {
        os::Lock lock(theRegistryLock());
        task.swap(theRunning());
    }
    if (!task) return;
    // Nobody reaches the task any more; its thread ends before the last reference goes.
    stopAndJoin(*task, kJoinLimit);
    task->_watchdog.terminate();
}

Key UIProcess::_frameKey(Key key) {
    if (key == Key::FrameToggle) {
        cabunit::toggleScreen();
        return key;
    }
    const bool home = _ui->isAtHome();
    if (cabunit::isTextScreen()) {
        if (home && key == Key::Enter) {
            cabunit::showUnitPicture();
            return Key::None;
        }
        return key;
    }
    if (home) {
        if (key == Key::Enter || key == Key::Back) {
            cabunit::showTextScreen();
            _framePass = false;
            return Key::None;
        }
        if (key == Key::Function)
            _framePass = !_framePass;
        else
            _framePass = false;
        return key;
    }
    if (key == Key::Function) {
        _framePass = !_framePass;
        return key;
    }
    if (!_framePass) {
        cabunit::showTextScreen();
        return Key::None;
    }
    _framePass = false;
    if (key == Key::Down || key == Key::Enter2 || key == Key::Up2 || key == Key::Down2) return key;
    cabunit::showTextScreen();
    return Key::None;
}

void UIProcess::_tellWriteFailures() {
    // A popup up already (the restore's coordinate, say) is not pushed away: this one waits until it has gone, and on
    // a running train until the screen beneath has shown for a while, so that popups in turn do not hide it for long.
    // Nor does it go before a popup that waits: that one came first.
    if (_ui->hasPopup() || _ui->hasWaitingPopup()) return;
    if (!_ui->hasScreenShownSincePopup() && UserInterface::trainRuns()) return;
    (void)_tellNewWriteFailure();
}

bool UIProcess::_tellNewWriteFailure() {
    // On whatever screen the driver is, once an episode: the state row of the driving screen says it while it lasts.
    for (const kernel::FailingWrite& f : kernel::failingWrites()) {
        if (f.since <= _writeFailureTold) continue;
        _writeFailureTold = f.since;
        const std::size_t slash = f.file.find_last_of("\\/");
        UserInterface::longMessage(kWriteFailureCaption, slash == std::string::npos ? f.file : f.file.substr(slash + 1),
                                   kWriteFailureLife);
        return true;  // one popup at a time
    }
    return false;
}

void UIProcess::code() {
    CKeyboard& keyboard = CKeyboard::instance();
    keyboard.waitKey(kKeyWait);
    _watchdog.resetWatchdog();
    if (keyboard.hasKey()) {
        const Key key = keyboard.takeKey();
        if (key == Key::Start) {
            KERNEL::PUSK();
        } else if (key == Key::RtButton) {
            logs::get(logs::App) << logs::Warn << "DP button" << std::endl;
            UserInterface::message("Тест кнопки"_cp, "Кнопка РТ"_cp, kRtButtonLife, 1, 1, 0);
        } else {
            const Key screenKey = _frameKey(key);
            os::Lock lock(_sync);
            _ui->key(screenKey);
        }
    }
    _tellWriteFailures();
    os::Lock lock(_sync);
    _ui->stepKept();
    _ui->paint();
    CDisplay::instance().refresh();
    cabunit::tickMessage();
}

}  // namespace ui
