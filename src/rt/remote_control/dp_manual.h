#pragma once
/// Manual control of distributed traction: the driver takes the traction of the train into his own hands, automatic
/// driving goes off and the locomotive control system is asked for control; the task "DPManual" looks every 0.5 s
/// for a cause that forbids the mode and, finding one, tells the driver and gives control back. The same unit maps a
/// switch-off cause to the sound that announces it.
///
/// No key or menu item of this system takes the mode or grants its permission, so the task is never started and the
/// mode stays off; only `causeTextId` and `isManual` are in use.
///
/// Threads: the taker's thread, the task and the traction device (which reads `isManual` without the lock). `_lock`
/// (re-entrant) serialises taking, releasing and the periodic check.
#include <atomic>
#include <limits>

#include "facades/ui.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

namespace rt {

class DPManual final : public DiscrProcess {
public:
    static constexpr double kPeriod = 0.5;             // s
    static constexpr double kSectionLostGrace = 40.0;  // s an active mode survives a lost section report
    static constexpr double kReminderInterval = 10.0;  // s between two cartridge reminders

    static DPManual& instance();
    ~DPManual() override { shutdown(); }

    /// Starts the periodic check.
    void start();
    /// Ends the check and joins the task.
    void shutdown();

    bool isManual() const { return _manual; }
    /// The display's permission for the mode off the master; turning it on starts the check. @return the new flag
    bool togglePermission();

    /// The switch-off cause that forbids the mode now, 0 when none. @param onRequest  the driver asks for the mode
    /// (a missing section forbids it at once)  @param fromSlave  set when the slave reported the cause
    int checkProhibition(bool onRequest, bool& fromSlave);
    /// The driver asks for manual control.
    void takeControl();
    /// Gives control back when the mode is on.
    void releaseControl();

    /// The sound that announces a switch-off cause.
    static ui::Sound causeTextId(int cause);

protected:
    void code() override;

private:
    DPManual();

    os::CMutex _lock;
    std::atomic<bool> _manual{false};
    std::atomic<bool> _permitted{false};
    double _reminderTime = 0.0;  ///< program time of the last cartridge reminder, s; guarded by _lock
};

}  // namespace rt
