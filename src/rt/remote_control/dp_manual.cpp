/*
 * Taking the mode and keeping it rest on the same test, `checkProhibition`: `takeControl` runs it
 * once as a request, and the periodic `code` repeats it while the mode is on, with more patience
 * for a lost section. `_manual` is the mode itself, set only after the traction device has granted
 * control and cleared before control is given back. The periodic task must be running before the
 * mode can be taken, because the test refuses otherwise.
 */
#include "rt/remote_control/dp_manual.h"

#include <string>

#include "condevs/connection/connection.h"
#include "controller/core/cause_table.h"
#include "drivers/layer/section_state.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace rt {

namespace {

constexpr std::uint32_t kStackSize = 65536;  // bytes

using controller::SulCause;

int cause(SulCause code) {
    return static_cast<int>(code);
}

/// " " and the cause's text, with "на ведомом " in front when the slave reported it.
std::string causeLine(int code, bool fromSlave) {
    std::string text = " ";
    if (fromSlave) text += std::string("на ведомом "_cp);
    text += std::string(controller::causeText(code));
    return text;
}

}  // namespace

DPManual& DPManual::instance() {
    static DPManual manual;
    return manual;
}

DPManual::DPManual() : DiscrProcess(0, "DPManual", kPeriod, kStackSize) {}

void DPManual::start() {
    if (isRunning()) return;
    Task::start();
}

// Takes no `_lock`: `code` needs it to finish its pass, so holding it here could keep the join
// waiting.
void DPManual::shutdown() {
    if (!isRunning()) return;
    stop();
    join(-1.0);
}

// Withdrawing the permission neither stops the task nor ends the mode here. Off the master, the
// next periodic check finds the prohibition and releases control.
bool DPManual::togglePermission() {
    const bool on = !_permitted;
    _permitted = on;
    if (on && !isRunning()) start();
    return on;
}

// The first matching cause wins, so the order decides which text the driver sees. `fromSlave` is
// cleared first and is valid on every return.
int DPManual::checkProhibition(bool onRequest, bool& fromSlave) {
    fromSlave = false;
    if (!isRunning()) return cause(SulCause::NotInitalized);
    if (!isMaster() && !_permitted) return cause(SulCause::DpManualProhibition);
    if (controller::needPretripTest()) return cause(SulCause::DpManualProhibition);
    // With the section lost for 39 s an active mode continues, and at 40 s it is forbidden; a new
    // request is refused from the first moment.
    if (!driver::isSectionDefined() &&
        (onRequest || os::timeSince(driver::getSectionChangeTime()) >= kSectionLostGrace))
        return cause(SulCause::CartrigeOff);
    if (controller::isShuntingMode()) return cause(SulCause::ShuntingMode);
    if (isMaster()) {
        if (hasRemoteSulCause()) {
            fromSlave = true;
            return remoteSulCause();
        }
        if (!isRemoteAutoDrive()) return cause(SulCause::SlaveNotVodadurar);
        // Read once, so both comparisons judge the same status: a known difference is an incorrect
        // route, and anything else short of equality means synchronisation is unfinished.
        const RtRouteStatus route = isRouteCorrect();
        if (route == RtRouteStatus::Differs) return cause(SulCause::IncorrectRoute);
        if (route != RtRouteStatus::Equal) return cause(SulCause::SyncNotFinished);
    }
    return 0;
}

void DPManual::takeControl() {
    os::Lock lock(_lock);
    if (_manual) return;
    bool fromSlave = false;
    if (const int code = checkProhibition(true, fromSlave); code != 0) {
        ui::message("Упр.РТ. запрещено!"_cp, causeLine(code, fromSlave), 6, 1, 1, 1);
        return;
    }
    // The driver takes over from automatic driving, if it drives, and always through the traction device.
    if (controller::isAuto()) controller::switchOff(true);
    controller::setManualTraction(false);
    if (!condevs::traction::isActive()) condevs::traction::activate();
    if (!condevs::traction::requestControl()) {
        ui::message(" Внимание!"_cp, " управл. не получ."_cp, 4, 1, 0, 0);
        return;
    }
    // Set last, because the traction device reads the flag without the lock and must not see the
    // mode on before control is granted.
    _manual = true;
}

void DPManual::releaseControl() {
    os::Lock lock(_lock);
    if (!_manual) return;
    // Cleared before control is given up, so a reader without the lock already sees the mode off
    // during `controlOff`.
    _manual = false;
    if (condevs::traction::isFree()) condevs::controlOff();
}

void DPManual::code() {
    os::Lock lock(_lock);
    if (!_manual) return;
    // Runs ahead of the prohibition check, so during the 40 s grace the driver is reminded roughly
    // every 10 s before the mode is ended.
    if (!driver::isSectionDefined() && os::timeSince(_reminderTime) > kReminderInterval) {
        _reminderTime = os::time();
        ui::message("Установите"_cp, std::string(" ") + std::string("картридж"_cp), 4, 1, 1, 0);
        ui::play(ui::Sound::Attention);
    }
    bool fromSlave = false;
    if (const int code = checkProhibition(false, fromSlave); code != 0) {
        ui::message("откл упр. РТ!"_cp, causeLine(code, fromSlave), 6, 1, 1, 1);
        ui::play(ui::Sound::Attention);
        // Locks `_lock` a second time on this thread, which works only because the mutex is
        // re-entrant.
        releaseControl();
    }
}

// Causes without a case of their own share the general attention sound, so a new cause is still
// announced without a change here.
ui::Sound DPManual::causeTextId(int cause) {
    switch (static_cast<SulCause>(cause)) {
        case SulCause::TM:
            return ui::Sound::BrakeLineSignal;
        case SulCause::TMLow:
            return ui::Sound::LowBrakeLinePressure;
        case SulCause::Tractor:
            return ui::Sound::DriverIntervention;
        case SulCause::CircuitsClearing:
            return ui::Sound::CircuitsOff;
        case SulCause::NoALSN:
            return ui::Sound::NoCabSignal;
        default:
            return ui::Sound::Attention;
    }
}

// ---- the facade

bool isManualControl() {
    return DPManual::instance().isManual();
}

ui::Sound causeSound(int cause) {
    return DPManual::causeTextId(cause);
}

}  // namespace rt
