// The step of every tail-unit device: one call waits until something is due, then serves, in this order, a posted
// unit address, the one-time initialisation, the brake command (or its repeat, or its automatic reset), a status
// page, a radio channel change and the periodic status query.
#include <algorithm>

#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/bhv_locomotive.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "platform/clock.h"

namespace driver::bhv {
namespace {

constexpr int kAttemptsBeforeLost = 3;
constexpr double kEmergencyRepeatCheck = 1.0;  // s after an emergency braking is sent
constexpr double kLostRepeatCheck = 5.0;       // s after a command is lost
constexpr double kRepeatMargin = 30000.0;      // Pa, 0.3 atm
constexpr int kAnnouncedChannelAttempts = 10;
constexpr int kAttemptsBeforeForcedSwitch = 2;
constexpr double kRecentAnswer = 10.0;  // s: a failed status query this soon after an answer is retried at random
constexpr std::uint32_t kRandomMax = 32767;

logs::CLogStream& log() {
    return logs::get(logs::Bhv);
}

std::string atm(double pressure) {
    return util::floatToString(pressure / 100000.0, 4, 2, false);
}

bool hasPassed(double due, double now) {
    return due < now;
}

}  // namespace

void BhvDevice::code() {
    // A stop ends the step between two of its parts, so that no exchange begins after it.
    if (!_waitForWork()) return;
    _serveAddress();
    if (isStopping()) return;
    _serveInitialisation();
    if (isStopping()) return;
    const double now = os::time();
    _serveCommand(now);
    if (isStopping()) return;
    _serveFullStatus(now);
    if (isStopping()) return;
    _serveChannel(now);
    if (isStopping()) return;
    _serveStatus(now);
}

bool BhvDevice::_waitForWork() {
    const double now = os::time();
    if (_wakeSemaphore.test()) {
        // A request came since the last wait: the unit still gets its pause after the last exchange.
        const double wake = std::min(_nextExchangeTime, _nextStatusTime);
        if (wake > now) pause(wake - now);
    } else if (_nextStatusTime > now) {
        _wakeSemaphore.waitFor(_nextStatusTime - now);
    }
    return !isStopping();
}

void BhvDevice::_serveAddress() {
    int address = kNoAddress;
    std::uint64_t serial = 0;
    {
        os::Lock lock(_requestLock);
        if (!_addressRequested) return;
        address = _requestedAddress;
        serial = _addressSerial;
    }
    log() << logs::Info << "Setting address" << std::endl;
    setAddress(address);
    // An address posted while the old unit was being released is served at the next step.
    os::Lock lock(_requestLock);
    if (_addressSerial == serial) _addressRequested = false;
}

void BhvDevice::_serveInitialisation() {
    if (_initialized.load() || !isAnswering()) return;
    log() << logs::Debug << "Initializing" << std::endl;
    if (initialize()) {
        log() << logs::Info << "Initialized" << std::endl;
        _initialized.store(true);
    }
}

void BhvDevice::_serveCommand(double now) {
    if (hasPassed(_nextExchangeTime, now) && isCommandPending())
        _sendCommand();
    else if (hasPassed(_repeatCheckTime.load(), now) && isAnswering())
        _checkRepeat();
    else if (hasPassed(_resetDeadline.load(), now))
        _autoReset();
}

void BhvDevice::_sendCommand() {
    const double start = os::time();
    int kind = Release;
    double pressure = 0.0;
    std::uint64_t serial = 0;
    {
        os::Lock lock(_commandLock);
        kind = _commandKind;
        pressure = _commandPressure;
        serial = _commandSerial;
    }
    log() << logs::Info << "Command " << commandName(kind) << " " << atm(pressure) << std::endl;
    _resetDeadline.store(kInfinity);
    _repeatCheckTime.store(kind == EmergencyBraking ? os::time() + kEmergencyRepeatCheck : kInfinity);
    if (kind == ServiceBraking) {
        const auto [minimum, maximum] = getBrakePressureRange();
        if (pressure < minimum) {
            log() << logs::Warn << "Brake pressure < min" << std::endl;
            pressure = minimum;
        } else if (pressure > maximum) {
            log() << logs::Warn << "Brake pressure > max" << std::endl;
            kind = Release;
            pressure = 0.0;
        }
    }
    const BhvExchangeResult result = brakeCommand(kind, pressure);
    _stampAnswer(result.first, os::time(), false);
    const BhvTimings timings = getTimings();
    if (result.first == BhvExchangeResult::Answered || result.first == BhvExchangeResult::AnsweredNoNews) {
        locomotive().requestRecord();
        {
            // A command posted during the exchange is still to be sent.
            os::Lock lock(_commandLock);
            if (_commandSerial == serial) _commandPending = false;
        }
        _nextExchangeTime = start + timings.exchangeGap;
        _nextStatusTime = start + timings.statusPeriod;
        return;
    }
    log() << logs::Warn << "Cannot send brake command" << std::endl;
    restartStatus();
    bool lost = false;
    {
        os::Lock lock(_commandLock);
        _commandUnconfirmed = true;
        // A newer command starts its own count.
        if (_commandSerial == serial && ++_failedAttempts >= kAttemptsBeforeLost) {
            lost = true;
            _commandPending = false;
        }
    }
    bhvStatistics().count("general", "Не принято"_cp);
    if (lost) {
        onCommandLost();
        log() << logs::Warn << "Lost command " << commandName(kind) << " " << atm(pressure) << std::endl;
        bhvStatistics().count("errors", "Потер. торм."_cp);
        _repeatCheckTime.store(os::time() + kLostRepeatCheck);
    }
    _nextExchangeTime =
        start + timings.commandRetryMin + _randomFraction() * (timings.commandRetryMax - timings.commandRetryMin);
    _nextStatusTime = _nextExchangeTime;
}

void BhvDevice::_checkRepeat() {
    double target = 0.0;
    const int kind = getCommand(target);
    const double pressure = getPressure();
    bool repeat = false;
    switch (kind) {
        case Release:
            repeat = true;
            break;
        case EmergencyBraking:
            repeat = pressure > kRepeatMargin;
            break;
        case ServiceBraking:
            repeat = pressure > target + kRepeatMargin;
            break;
    }
    if (repeat) {
        log() << logs::Info << "Repeat command" << std::endl;
        os::Lock lock(_commandLock);
        _commandPending = true;  // the attempt count goes on where it stood
        _commandUnconfirmed = true;
    } else {
        log() << logs::Info << "No repeat command" << std::endl;
    }
    _repeatCheckTime.store(kInfinity);
}

void BhvDevice::_autoReset() {
    // Tested and reset under one hold, so that a braking posted meanwhile is not turned into a release.
    os::Lock lock(_commandLock);
    if (_commandPending) return;
    log() << logs::Info << "Auto reset brakes" << std::endl;
    _resetDeadline.store(kInfinity);
    onAutoReset();
    _commandKind = Release;
}

void BhvDevice::_serveFullStatus(double now) {
    if (!hasPassed(_nextExchangeTime, now)) return;
    {
        os::Lock lock(_requestLock);
        if (!_fullStatusRequested) return;
    }
    log() << logs::Info << "Query full status" << std::endl;
    if (queryFullStatus()) {
        log() << logs::Info << "Full status:\n" << getFullStatusText(false) << std::endl;
        _fullStatusReady.store(true);
    } else {
        log() << logs::Error << "Cannot query full status" << std::endl;
    }
    os::Lock lock(_requestLock);
    _fullStatusRequested = false;  // the screen asks again when it wants another try
}

void BhvDevice::_serveChannel(double now) {
    if (!hasPassed(_nextExchangeTime, now)) return;
    int channel = 0;
    {
        // Taken when the change begins: a request posted during the change is served at the next step.
        os::Lock lock(_requestLock);
        if (!_channelRequested) return;
        channel = _requestedChannel;
        _channelRequested = false;
    }
    _changeChannel(channel);
}

void BhvDevice::_changeChannel(int channel) {
    const int old = getChannel();
    const bool recentlyOnline = isRecentlyOnline();
    os::Lock lock(_channelLock);
    log() << logs::Info << "Set channel " << channel << std::endl;
    if (recentlyOnline) {
        // Tell the unit first; when it does not confirm, go back to where it still listens and try again, and when
        // the old channel is silent too, follow it to the new one unannounced.
        for (int attempts = 0;;) {
            if (isStopping() || setChannel(channel, true)) break;
            if (++attempts >= kAnnouncedChannelAttempts || isStopping()) break;
            if (!setChannel(old, false) && attempts >= kAttemptsBeforeForcedSwitch) {
                if (!isStopping()) setChannel(channel, false);
                break;
            }
        }
    } else {
        setChannel(channel, true);
    }
    restartStatus();
}

void BhvDevice::_serveStatus(double now) {
    if (!hasPassed(_nextStatusTime, now)) return;
    const double start = os::time();
    const BhvExchangeResult result = requestStatus();
    _stampAnswer(result.first, os::time(), true);
    const BhvTimings timings = getTimings();
    if (result.first != BhvExchangeResult::NoAnswer) {
        _nextStatusTime = start + timings.statusPeriod;
        _nextExchangeTime = start + timings.exchangeGap;
        double target = 0.0;
        if (_repeatCheckTime.load() != kInfinity && getCommand(target) == ServiceBraking && !isBraking()) {
            log() << logs::Info << "Repeat disabled" << std::endl;
            _repeatCheckTime.store(kInfinity);
        }
        if (isAutoPoezdnoe() && _poezdnoeDue.load() && locomotive().isRunningPositionAllowed() && setPoezdnoe()) {
            log() << logs::Debug << "Poezdnoe" << std::endl;
            _poezdnoeDue.store(false);
            _poezdnoeDone.store(true);
        }
    } else {
        bhvStatistics().count("general", "Не принято"_cp);
        log() << logs::Trace << "No bhv responce" << std::endl;
        bool recent = false;
        {
            os::Lock lock(_dataLock);
            recent = os::time() < _lastAnswerTime + kRecentAnswer;
        }
        _nextStatusTime = recent ? start + timings.statusRetryMin +
                                       _randomFraction() * (timings.statusRetryMax - timings.statusRetryMin)
                                 : start + timings.statusPeriod;
        _nextExchangeTime = _nextStatusTime;
    }
    locomotive().requestRecord();
}

void BhvDevice::_stampAnswer(int outcome, double time, bool statusCycle) {
    os::Lock lock(_dataLock);
    if (outcome == BhvExchangeResult::NoAnswer) {
        _lastFailureTime = time;
    } else if (outcome == BhvExchangeResult::Answered) {
        _lastAnswerTime = time;
        if (statusCycle) ++_cycleCounter;
    }
}

double BhvDevice::_randomFraction() const {
    return static_cast<double>(platform::randomBits() % (kRandomMax + 1)) / kRandomMax;
}

}  // namespace driver::bhv
