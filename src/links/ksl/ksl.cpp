/*
 * Keeps the set-up, counters and last status of the radio interface in one shared state and passes
 * the traffic to the processor task. A set-up runs through enterSetup, the setters and applySetup,
 * and ends when readySignal sets the event that waitReady waits for; from then on the setters
 * throw. sendMessage and waitMessage use the processor's queues and update the status and
 * freshness data that the supervision functions read. The lock covers the plain values and is not
 * held during calls to the processor or the listeners.
 */
#include "links/ksl/ksl.h"

#include <iostream>

#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/event.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/listener_list.h"
#include "links/ksl/ksl_process.h"

namespace ksl {

namespace {

constexpr std::uint32_t kLongestMessage = 253;  // bytes
constexpr double kFreshFor = 2.0;               // s

struct State {
    os::CMutex lock{"KslInterface"};
    // Guarded by lock:
    Settings settings;
    Statistics statistics;
    Status last;
    double lastMessageTime = 0.0;  // program seconds
    // Needed beside the time: lastMessageTime starts at 0, so without the flag the first 2 program
    // seconds would count as fresh. waitMessage sets it; a failed delivery or an activity time-out
    // clears it.
    bool fresh = false;

    // A change of state sets the new event before it resets the old one, so both may be set for a
    // moment, but the change itself never leaves both clear.
    os::CEvent setupStarted;
    os::CEvent setupFinished;
    util::ListenerList<IStatusListener> listeners;
};

State& state() {
    static State s;
    return s;
}

const char* flag(bool on) {
    return on ? "true" : "false";
}

// The setters store only while the set-up is open.
template <class Change>
void store(Change&& change) {
    auto& s = state();
    os::Lock lock(s.lock);
    // enterSetup and reInit reset this event and so open the setters again; readySignal closes
    // them.
    if (s.setupFinished.test()) throw kernel::Error("ksl::not in setup mode");
    change(s.settings);
}

}  // namespace

std::uint32_t nodeAddress(std::uint16_t network, std::uint8_t node) {
    // Network 0x0102 and node 2 give 0x00020102.
    return network | (static_cast<std::uint32_t>(node) << 16);
}

std::string resultName(int code) {
    switch (static_cast<Result>(code)) {
        case Result::Okey:
            return "okey";
        case Result::OutputQueueFull:
            return "err_o_que_o";
        case Result::Delivery:
            return "err_delivery";
        case Result::Timeout:
            return "err_timeout";
        case Result::Init:
            return "err_init";
        case Result::Local:
            return "err_local";
        case Result::WaitReady:
            return "err_waitkslready";
        case Result::NotReady:
            return "err_not_ready";
    }
    return "??";
}

std::string statusName(int code) {
    // The position is the StatusCode value, so a new code must take the same place in both.
    static constexpr const char* kNames[] = {
        "ok", "oq_full", "iq_full", "not_delivered", "ksl_activity_timeout", "service_not_avail"};
    if (code < 0 || code >= static_cast<int>(std::size(kNames))) return "unknown";
    return kNames[code];
}

void clearQueues() {
    CKslProcess::instance().clearQueues();
}

Result enterSetup() {
    auto& s = state();
    s.setupStarted.set();
    s.setupFinished.reset();
    os::Lock lock(s.lock);
    // The settings go back to 0, so the setters must give the whole set again; reInit is the way
    // to keep the current values.
    s.settings = {};
    return Result::Okey;
}

void setAddress(const Address& address) {
    store([&](Settings& settings) {
        settings.network = address.network;
        settings.node = address.node;
        settings.master = address.master > 0 ? 1 : 0;
    });
}

void setNodesCount(std::uint32_t count) {
    store([&](Settings& settings) { settings.nodesCount = count; });
}

void setFrequency(std::uint8_t channel) {
    store([&](Settings& settings) { settings.frequency = channel; });
}

void setExtra1(std::uint8_t value) {
    store([&](Settings& settings) { settings.extra1 = value; });
}

void setExtra2(std::uint8_t value) {
    store([&](Settings& settings) { settings.extra2 = value; });
}

Result applySetup() {
    // getSettings hands out a copy, so the lock is free again while the processor initialises.
    return CKslProcess::instance().init(getSettings());
}

Result reInit() {
    auto& s = state();
    const bool wasFinished = s.setupFinished.test(), wasStarted = s.setupStarted.test();
    s.setupStarted.set();
    s.setupFinished.reset();
    logs::get(logs::Rt) << logs::Info << "[KSLI.reInit] SetupFinished:" << flag(wasFinished)
                        << " SetupStarted:" << flag(wasStarted) << "==> SetupFinished:" << flag(s.setupFinished.test())
                        << " SetupStarted:" << flag(s.setupStarted.test()) << std::endl;
    return CKslProcess::instance().init(getSettings());
}

void readySignal() {
    auto& s = state();
    std::cout << "[KSLI.readySignal] SetupFinished:" << flag(s.setupFinished.test())
              << " SetupStarted:" << flag(s.setupStarted.test());
    s.setupFinished.set();
    s.setupStarted.reset();
    logs::get(logs::Rt) << logs::Info << "==> SetupFinished:" << flag(s.setupFinished.test())
                        << " SetupStarted:" << flag(s.setupStarted.test()) << std::endl;
}

Result waitReady(double seconds) {
    return state().setupFinished.waitFor(seconds) ? Result::Okey : Result::WaitReady;
}

Address getAddress() {
    // One copy taken under the lock, so the three values cannot be a mix of two setAddress calls.
    const Settings settings = getSettings();
    return {static_cast<std::uint16_t>(settings.network), static_cast<std::uint8_t>(settings.node),
            static_cast<std::uint8_t>(settings.master)};
}

Settings getSettings() {
    auto& s = state();
    os::Lock lock(s.lock);
    return s.settings;
}

// The interface has nothing of its own to prepare.
Result initialize() {
    return Result::Okey;
}

Result start() {
    CKslProcess::instance().start();
    return Result::Okey;
}

void suspend() {
    CKslProcess::instance().suspend();
}

bool isSetupStarted() {
    return state().setupStarted.test();
}

bool isSetupFinished() {
    return state().setupFinished.test();
}

bool isReady() {
    auto& processor = CKslProcess::instance();
    return isSetupFinished() && processor.isRunning() && !processor.isSuspended();
}

bool isSendFinished() {
    return CKslProcess::instance().isSendFinished();
}

bool hasFreshMessage() {
    if (!isReady()) return false;
    auto& s = state();
    os::Lock lock(s.lock);
    // A message taken at 10.0 s counts until just before 12.0 s.
    return s.fresh && os::timeSince(s.lastMessageTime) < kFreshFor;
}

double timeSinceMessage() {
    auto& s = state();
    os::Lock lock(s.lock);
    // Before the first message this counts from program second 0; the fresh flag plays no part.
    return os::timeSince(s.lastMessageTime);
}

std::uint32_t inputQueueSize() {
    return CKslProcess::instance().inputQueueSize();
}

std::uint32_t outputQueueSize() {
    return CKslProcess::instance().outputQueueSize();
}

Result sendMessage(std::uint32_t destination, const std::uint8_t* data, std::uint32_t length, std::uint32_t kind,
                   std::uint16_t tag) {
    // Checked before readiness, so 254 bytes throw even when the interface is not ready; 253 pass.
    if (length > kLongestMessage) throw kernel::Error("ksl::sendMessage(len>253)!!!");
    auto& processor = CKslProcess::instance();
    auto& log = logs::get(logs::Rt);
    if (!isReady()) {
        log << logs::Info << "[KSLI.sendmsg.err] setup:" << flag(isSetupFinished())
            << "task.run:" << flag(processor.isRunning()) << "!task.susp:" << flag(!processor.isSuspended())
            << std::endl;
        // This refusal reaches the listeners as a status but not queueRefusals, which counts only
        // messages the processor did not accept.
        reportStatus({kServiceNotAvailable, 0});
        return Result::Init;
    }
    const Result result = processor.queueForSend(destination, data, length, kind, tag);
    log << logs::Info << "[KSLI.SendMsg] Result:" << resultName(static_cast<int>(result)) << std::endl;
    if (result != Result::Okey) {
        auto& s = state();
        os::Lock lock(s.lock);
        ++s.statistics.queueRefusals;
    }
    return result;
}

Result waitMessage(std::uint32_t& source, std::vector<std::uint8_t>& data, double seconds) {
    // Only reported: the call still goes on to the queue, so it can take a message already there
    // or wait the full time.
    if (!isReady()) reportStatus({kServiceNotAvailable, 0});
    Message message;
    Result result = Result::Timeout;
    if (CKslProcess::instance().takeReceived(message, seconds)) {
        source = message.source;
        data = std::move(message.data);
        result = Result::Okey;
    } else {
        // The outputs are overwritten on failure too, so the caller does not keep the values of an
        // earlier message.
        source = 0;
        data.clear();
    }
    logs::get(logs::Rt) << logs::Info << "[KSLI.WaitMsg] Result:" << resultName(static_cast<int>(result)) << std::endl;
    if (result == Result::Okey) {
        auto& s = state();
        os::Lock lock(s.lock);
        // This is the time of taking the message, not of its arrival, so one that lay in the queue
        // counts as fresh from here.
        s.lastMessageTime = os::time();
        s.fresh = true;
    }
    return result;
}

Statistics getStatistics() {
    auto& s = state();
    os::Lock lock(s.lock);
    return s.statistics;
}

void resetStatistics() {
    auto& s = state();
    os::Lock lock(s.lock);
    s.statistics = {.queueRefusals = s.statistics.queueRefusals};
    // The code -1 is outside StatusCode, so statusName gives "unknown" for it until the next
    // report; clearLastStatus goes back to kOk instead.
    s.last = {-1, 0};
}

void reportStatus(const Status& status) {
    auto& s = state();
    {
        // The inner block frees the lock before the listeners run, so a listener can call
        // getLastStatus or getStatistics, which take it.
        os::Lock lock(s.lock);
        s.last = status;
        // Only these two codes are counted and end freshness; kServiceNotAvailable, for one, just
        // becomes the last status.
        if (status.code == kNotDelivered || status.code == kActivityTimeout) {
            ++(status.code == kNotDelivered ? s.statistics.notDelivered : s.statistics.activityTimeouts);
            s.fresh = false;
        }
    }
    s.listeners.notify([&](IStatusListener& listener) { listener.onStatus(status); });
}

Status getLastStatus() {
    auto& s = state();
    os::Lock lock(s.lock);
    return s.last;
}

void clearLastStatus() {
    auto& s = state();
    os::Lock lock(s.lock);
    s.last = {};
}

void addStatusListener(IStatusListener* listener) {
    // The list gets a bare pointer and this interface offers no removal, so the listener must live
    // as long as reports can come.
    state().listeners.add(listener);
}

}  // namespace ksl
