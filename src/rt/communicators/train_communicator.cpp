/*
 * Runs the task that the master and slave communicators share: a step waits for the event or a
 * timeout, lets the subclass process what came, measures the silence on both channels, raises the
 * loss alarms and ends with the subclass's `afterSupervision`. Two latches carried between steps
 * keep an alarm from repeating within one loss.
 */
#include "rt/communicators/train_communicator.h"

#include <algorithm>
#include <iostream>

#include "controller/functions.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/system.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "sensors/sensors.h"

namespace rt {

namespace {
// The popups of a lost connection: shown for 3 paints, caption marked, also in the display unit's frame.
constexpr int kAlarmLife = 3, kAlarmMarkCaption = 1, kAlarmToDisplayUnit = 1, kAlarmAlternate = 0;
}  // namespace

CRTTrainCommunicator::CRTTrainCommunicator(std::string name) : LoopProcess(0, std::move(name), kStackSize) {}

void CRTTrainCommunicator::start() {
    CRTConnection::instance().addSyncObject(this);
    if (!_registered) {
        registerOnce();
        _registered = true;
    }
    if (isRunning()) return;
    LoopProcess::start();
    onStarted();
}

void CRTTrainCommunicator::shutdown() {
    if (isRunning()) {
        // The event is set after the stop request, so that the task wakes from its wait, finds the
        // request and leaves without another step. Without it the join could last until the wait
        // runs out.
        stop();
        _msgEvent.set();
        join(-1.0);
    }
    onStopped();
}

void CRTTrainCommunicator::code() {
    _msgEvent.waitFor(kStepWait);
    // Reset before the processing, so that an event set during this step ends the next wait at
    // once.
    _msgEvent.reset();
    if (isStopRequested()) return;
    // Comes before the checks below, so the slave's watchdog is reset also while this communicator
    // is switched off or not the active one.
    onWake();
    if (communicator() != this || isOff()) return;
    if (!kernel::isStartComplete()) return;

    processReceived();
    initReceiveTimes();
    const double t1 = os::timeSince(_lastReceiveCh1), t2 = os::timeSince(_lastReceiveCh2);
    const std::uint8_t flags = takeChannelFlags();
    if (flags & kChannel1Bit) onChannel1Message();
    // A message on either channel arms the loss alarm again, so that it comes once per loss.
    if (flags & (kChannel1Bit | kChannel2Bit)) _lostLatch = false;
    _superviseLoss(t1, t2);
    checkNoConnection();
    afterSupervision(t1);
}

void CRTTrainCommunicator::afterSupervision(double) {}

bool CRTTrainCommunicator::isStandingOrShunting() {
    return sensors::dps::v() == 0.0 || controller::isShuntingMode();
}

double CRTTrainCommunicator::tractionLossTime() {
    return isStandingOrShunting() ? kLossWhileStanding : kLossWhileRunning;
}

// The fresher channel decides: 12 s of silence on channel 1 and 3 s on channel 2 count as 3 s.
double CRTTrainCommunicator::silenceOnBoth(double t1) const {
    return std::min(t1, os::timeSince(_lastReceiveCh2));
}

void CRTTrainCommunicator::_superviseLoss(double t1, double t2) {
    // Channel 1, when it is the fresher channel, counts as silent only after its grace.
    const double silence = t1 <= t2 ? std::max(t1 - kFresherChannelGrace, 0.0) : t2;
    if (channelLink(2).status() == CRTLink::kConnected) {
        if (t1 > kNotRestoredAfter && !_notRestoredLatch) {
            logs::get(logs::Ksl) << logs::Warn << "ksl not recover in time" << std::endl;
            if (!TrainEmu::isActive() && neededLinkHealth() > 0) {
                ui::message(" ВНИМАНИЕ!"_cp, "Связь не восстановлена!"_cp, kAlarmLife, kAlarmMarkCaption,
                            kAlarmToDisplayUnit, kAlarmAlternate);
                ui::play(ui::Sound::NoKslLink);
            }
            // Latched even when the popup was held back, so a train that was standing at this
            // moment gets no late popup on moving off.
            _notRestoredLatch = true;
        }
        return;
    }
    // Unlike in `tractionLossTime`, a green light counts here like standing, so the alarm and the
    // traction release can fall due at different times.
    const double limit = isLossLightGreen() || isStandingOrShunting() ? kLossWhileStanding : kLossWhileRunning;
    if (silence > limit && !_lostLatch) {
        _lostLatch = true;
        logs::get(logs::Rt) << logs::Warn << "remote connection lost" << std::endl;
        ui::message(" ВНИМАНИЕ!"_cp, "Нет связи!"_cp, kAlarmLife, kAlarmMarkCaption, kAlarmToDisplayUnit,
                    kAlarmAlternate);
        if (neededLinkHealth() > 0) ui::play(ui::Sound::NoLink);
    }
}

}  // namespace rt
