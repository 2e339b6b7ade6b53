/*
 * Holds the one current tail-unit device and the state that its callers and its own thread share.
 * Callers fetch the device with `instance`, post a command, address or channel under the matching
 * lock and release the wake semaphore; the getters read back what the thread has stored.
 * `replaceDevice` brings a device in or takes it out, and starts or stops the task that mirrors
 * the driver's valve along with it. `setAddress` puts the link, command and timer state back to a
 * beginning for another unit.
 */
#include "drivers/bhv/bhv_device.h"

#include <cmath>

#include "drivers/bhv/bhv_kkm_braking.h"
#include "drivers/bhv/bhv_locomotive.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/thread.h"

namespace driver::bhv {
namespace {

constexpr double kFirstStatusDelay = 2.0;  // s after construction
constexpr double kStopWait = 5.0;          // s for the thread to end before it is cancelled
constexpr double kOnline = 15.0;           // s since the last answer
constexpr double kRecentlyOnline = 60.0;   // s since the last answer
// Taking a braking unit out: its release gets at most about 4.5 s.
constexpr double kReleaseWait = 4.0;    // s while the release is pending
constexpr double kReleasePoll = 0.5;    // s
constexpr double kReleaseSettle = 0.5;  // s after the release left
constexpr double kStopSettle = 0.2;     // s before the stop

logs::CLogStream& log() {
    return logs::get(logs::Bhv);
}

// A replacement can take many seconds, so it has a lock of its own. `lock` is taken only for
// moments, and `instance` and `exists` do not wait while a braking unit is released.
struct CurrentDevice {
    os::CCriticalSection lock;         // the pointer; held only to read or swap it
    os::CCriticalSection replaceLock;  // one replacement at a time
    BhvDevice::Pointer device;
};

CurrentDevice& current() {
    static CurrentDevice holder;
    return holder;
}

std::atomic<bool> autoPoezdnoe{true};

}  // namespace

const char* commandName(int kind) {
    switch (kind) {
        case Release:
            return "release";
        case ServiceBraking:
            return "brake";
        case EmergencyBraking:
            return "emrg brake";
    }
    return "???";
}

CStatistics& bhvStatistics() {
    static CStatistics statistics("БХВ"_cp);
    return statistics;
}

util::ListenerList<sensors::ISensorListener>& bhvListeners() {
    static util::ListenerList<sensors::ISensorListener> listeners;
    return listeners;
}

bool isAutoPoezdnoe() {
    return autoPoezdnoe.load();
}
void setAutoPoezdnoe(bool on) {
    autoPoezdnoe.store(on);
}

BhvDevice::BhvDevice(int priority, std::string name, std::uint32_t stackSize, std::int32_t processId)
    : LoopProcess(priority, std::move(name), stackSize, processId),
      _nextStatusTime(os::time() + kFirstStatusDelay),
      _nextExchangeTime(os::time()) {
    CStatistics& statistics = bhvStatistics();
    statistics.addGroup("general", 1, 128);
    statistics.addGroup("errors", 3, 64);
    statistics.addGroup("events", 5, 64);
    statistics.addGroup("packets", 8, 64);
}

BhvDevice::~BhvDevice() {
    // A device dropped without `replaceDevice` (a start that failed half-way) still ends its thread first.
    if (isRunning()) BhvDevice::stop();
}

BhvDevice::Pointer BhvDevice::instance() {
    CurrentDevice& holder = current();
    os::Lock lock(holder.lock);
    return holder.device;
}

bool BhvDevice::exists() {
    CurrentDevice& holder = current();
    os::Lock lock(holder.lock);
    return holder.device != nullptr;
}

// The mirror task follows the presence of a device: it starts when one comes into an empty place,
// stops when one goes out without a successor, and runs on through a swap. With neither an old nor
// a new device, only the record request at the end is made.
void BhvDevice::replaceDevice(Pointer device) {
    CurrentDevice& holder = current();
    os::Lock serial(holder.replaceLock);
    Pointer old;
    {
        os::Lock lock(holder.lock);
        old = holder.device;
        if (!old) holder.device = device;
    }
    if (old) {
        // The mirror task ends before the release below is posted, so it cannot send the outgoing
        // unit a fresh braking. `lock` is free at this point; the task needs it to finish its
        // pass, and holding it would stall the join.
        if (!device) stopKkmBhv();
        log() << logs::Info << "Stopping bhv" << std::endl;
        {
            os::Lock lock(holder.lock);
            // From here until the new device is stored, `instance` returns null, so posts made
            // through it reach no unit.
            holder.device = nullptr;
        }
        double pressure = 0.0;
        // The last posted command decides, not what the unit reports; `pressure` merely takes the
        // second result. After a Release there is nothing to wait for.
        if (old->getCommand(pressure) != Release) {
            old->submitCommand(Release, 0.0);
            const double posted = os::time();
            while (old->isCommandPending() && os::timeSince(posted) < kReleaseWait) os::delay(kReleasePoll);
            os::delay(kReleaseSettle);
        }
        os::delay(kStopSettle);
        old->stop();
        old.reset();  // freed here unless a caller still holds it for its call
        log() << logs::Warn << "Bhv stopped" << std::endl;
        os::Lock lock(holder.lock);
        holder.device = device;
    } else if (device) {
        startKkmBhv();
    }
    locomotive().requestRecord();
}

// Kind and pressure change under one lock, so `getCommand` cannot pair one command's kind with
// another's pressure. A refused pressure returns before that and leaves the earlier command
// standing.
void BhvDevice::submitCommand(int kind, double pressure) {
    if (kind == ServiceBraking && !std::isfinite(pressure)) {
        log() << logs::Warn << "Brake pressure is not a number" << std::endl;
        return;
    }
    os::Lock lock(_commandLock);
    _commandKind = kind;
    _commandPressure = pressure;
    _failedAttempts = 0;
    _commandPending = true;
    ++_commandSerial;
    _commandUnconfirmed = true;
    _wakeSemaphore.release();
}

void BhvDevice::requestAddress(int address) {
    {
        os::Lock lock(_requestLock);
        _requestedAddress = address;
        _addressRequested = true;
        ++_addressSerial;
    }
    _wakeSemaphore.release();
    // A device that was taken out and stopped stays stopped: a caller still holding it must not bring it back.
    if (!isRunning() && !isStopping()) start();
}

void BhvDevice::requestChannel(int channel) {
    {
        os::Lock lock(_requestLock);
        _requestedChannel = channel;
        _channelRequested = true;
    }
    _wakeSemaphore.release();
}

void BhvDevice::askFullStatus() {
    {
        os::Lock lock(_requestLock);
        _fullStatusRequested = true;
    }
    _fullStatusReady.store(false);
    _wakeSemaphore.release();
}

std::string BhvDevice::getFullStatusText(bool both) const {
    os::Lock lock(_fullStatusLock);
    return both ? _fullStatusText1 + "\n" + _fullStatusText2 : _fullStatusText1;
}

double BhvDevice::getPressure() const {
    os::Lock lock(_dataLock);
    return _pressure;
}

int BhvDevice::getCycleCounter() const {
    os::Lock lock(_dataLock);
    return _cycleCounter;
}

std::string BhvDevice::getDebugText() const {
    os::Lock lock(_dataLock);
    return _debugText;
}

int BhvDevice::getCommand(double& pressure) const {
    os::Lock lock(_commandLock);
    pressure = _commandPressure;
    return _commandKind;
}

bool BhvDevice::isCommandPending() const {
    os::Lock lock(_commandLock);
    return _commandPending;
}

// There is no age limit: an old answer counts as long as no later failure is stored. After
// `setAddress` both times are minus infinity, the comparison is false and the unit counts as not
// answering.
bool BhvDevice::isAnswering() const {
    os::Lock lock(_dataLock);
    return _lastAnswerTime > _lastFailureTime;
}

bool BhvDevice::isOnline() const {
    os::Lock lock(_dataLock);
    return os::time() < _lastAnswerTime + kOnline;
}

bool BhvDevice::isRecentlyOnline() const {
    os::Lock lock(_dataLock);
    return os::time() < _lastAnswerTime + kRecentlyOnline;
}

// The stop request comes first, so a thread woken by the event or the semaphore already finds it.
// The event cuts short a `pause`, the semaphore a wait for work; a thread that outlasts 5 s is
// cancelled.
void BhvDevice::stop() {
    Process::stop();
    _stopping.set();
    _wakeSemaphore.release();
    if (!join(kStopWait)) terminate();
}

void BhvDevice::setAddress(int address) {
    // Sent while `_address` still holds the old number; after the store below it would go to the
    // new unit. Its result does not hold up the change.
    if (_address.load() != kNoAddress) brakeCommand(Release, 0.0);  // the old unit lets the train go
    _initialized.store(false);
    _address.store(address);
    {
        os::Lock lock(_dataLock);
        _lastAnswerTime = -kInfinity;
        _lastFailureTime = -kInfinity;
        _pressure = 0.0;
        _pressureFresh = false;
    }
    const double now = os::time();
    _nextStatusTime = now;
    _nextExchangeTime = now;
    {
        os::Lock lock(_commandLock);
        _commandPending = false;
        _commandKind = Release;
        _commandPressure = 0.0;
        _failedAttempts = 0;
    }
    _resetDeadline.store(kInfinity);
    _repeatCheckTime.store(kInfinity);
    // Stored first because the next line reads it back: a locomotive charge of 500000 Pa gives a
    // tail reference of 480000 Pa.
    _chargeOffset.store(20000.0);
    _chargePressure.store(locomotive().chargePressure() - _chargeOffset.load());
    {
        os::Lock lock(_commandLock);
        _commandUnconfirmed = false;
    }
    _poezdnoeDue.store(false);
    _poezdnoeDone.store(true);
    {
        os::Lock lock(_dataLock);
        _otherAddressSeen = false;
        _unexpectedAnswerSeen = false;
        _externalCommandSeen = false;
    }
    restartStatus();
}

void BhvDevice::markOtherAddress() {
    os::Lock lock(_dataLock);
    _otherAddressSeen = true;
}

void BhvDevice::markUnexpectedAnswer() {
    os::Lock lock(_dataLock);
    _unexpectedAnswerSeen = true;
}

void BhvDevice::markExternalCommand() {
    os::Lock lock(_dataLock);
    _externalCommandSeen = true;
}

void BhvDevice::informListeners() {
    bhvListeners().notify([](sensors::ISensorListener& listener) {
        try {
            listener.onSensorEvent(static_cast<int>(sensors::SensorEvent::TailUnitStateChanged));
        } catch (...) {
            // The catch-all also receives the cancellation of this thread, which has to go on
            // unwinding and must not be logged as a listener's failure.
            platform::rethrowIfCancelled();
            log() << logs::Error << "Listener failed: " << kernel::currentExceptionText("unknown") << std::endl;
        }
    });
}

void BhvDevice::setPressure(double pressure, bool fresh) {
    os::Lock lock(_dataLock);
    _pressure = pressure;
    // A call with `fresh` false leaves an earlier mark in place; it does not clear it.
    if (fresh) _pressureFresh = true;
}

void BhvDevice::setDebugText(std::string text) {
    os::Lock lock(_dataLock);
    _debugText = std::move(text);
}

void BhvDevice::setFullStatusTexts(std::string first, std::string second) {
    os::Lock lock(_fullStatusLock);
    _fullStatusText1 = std::move(first);
    _fullStatusText2 = std::move(second);
}

bool BhvDevice::pause(double seconds) {
    // The negated comparison also catches a delay that is not a number; like zero or a negative
    // one, it returns at once with the stop state.
    if (!(seconds > 0.0)) return !_stopping.test();
    return !_stopping.waitFor(seconds);
}

}  // namespace driver::bhv
