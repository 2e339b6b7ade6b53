#pragma once
/// The user-interface task "kernel:ui", the one thread that owns the cab display's screens. Each step waits up to
/// 0.5 s for a key, gives the start key and the distributed-traction button their fixed meanings, decides whether
/// the key belongs to the cab unit's frames or to the screens, hands it to the `UserInterface`, runs the steps it
/// keeps going whichever screen is shown, then paints the popup or screen into the display buffer, sends it and times
/// out the unit's message frame. A watchdog task ends the program when the steps stop for 15 to 18 s.
///
/// The running task is published as a shared pointer under `theRegistryLock`, held only while the pointer is copied:
/// other tasks that show popups hold their copy for the call, so the task is freed only after its thread has ended
/// and the last caller is done. "UI_proc_sync" serialises the key handling and painting with the set-up of the tree
/// by the system process.
#include <cstdint>
#include <memory>

#include "facades/ui.h"
#include "kernel/process/process.h"
#include "kernel/process/watched_process.h"
#include "kernel/sync/mutex.h"
#include "ui/core/user_interface.h"

namespace ui {

class UIProcess : public LoopProcess {
public:
    static constexpr int kPriority = 1;
    static constexpr std::uint32_t kStackSize = 0x285F4;  // bytes
    static constexpr std::int32_t kTaskId = 6;
    static constexpr double kKeyWait = 0.5;    // s, the only pacing of the loop
    static constexpr double kJoinLimit = 2.0;  // s, then the task's waits are interrupted

    UIProcess();
    ~UIProcess() override;

    UserInterface& ui() { return *_ui; }
    os::CMutex& sync() { return _sync; }
    /// A sign of life for the watchdog from a step that waits long (the restoration of the last trip).
    void resetWatchdog() { _watchdog.resetWatchdog(); }

    /// Creates the task (not started) and makes it the running one; the observer hears of its end.
    static void create(IProcessListener* observer);
    /// Starts the running task and its watchdog (nothing for those already running).
    static void startRunning();
    /// Parks the running task and its watchdog, so that the start-up failure screen stays as it is painted.
    static void suspendRunning();
    /// Withdraws the running task, stops it (interrupting it after 2 s), then frees it.
    static void shutdown();
    /// The running task, or null.
    static std::shared_ptr<UIProcess> running();

    /// One step of the loop.
    void step() { code(); }

protected:
    void code() override;

private:
    /// The cab unit's key rules. @return the key for the screens, `Key::None` when the unit took it
    Key _frameKey(Key key);

    std::unique_ptr<UserInterface> _ui;
    os::CMutex _sync{"UI_proc_sync"};
    bool _framePass = false;
    double _writeFailureTold = -1.0;  ///< program s: the start of the newest episode of failed writes told

    /// A popup for each new episode of failed writes of a file that must be kept, when the screen is free for it.
    void _tellWriteFailures();
    /// The popup of the oldest episode not told yet. @return whether there was one
    bool _tellNewWriteFailure();
    WatchedProcess _watchdog;
};

}  // namespace ui
