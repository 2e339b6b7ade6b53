#include "kernel/time/clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

#include "kernel/time/scale_hearing.h"
#include "kernel/util/listener_list.h"
#include "platform/sync.h"
#include "platform/thread_local.h"

namespace os {
namespace {

/// Added to every counter reading, so that program time begins above 600 s and 0 is never a valid time.
constexpr double kRawClockOffset = 600.0;  // s

double rawClock() {
    return platform::counterSeconds() + kRawClockOffset;
}

/// The clock record. The host's calls (rare) write it under `writerLock` and publish it with a sequence number that
/// is odd while a write is under way; readers copy the fields and retry when the number moved or was odd. The fields
/// are atomics stored with release and loaded with acquire: a reader that sees a new field value also sees the odd
/// number that came before it, so its second look at the number tells it to retry.
struct ClockRecord {
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<double> scale{1.0};
    std::atomic<double> base{0.0};       ///< program seconds up to the last start, stop or scale change
    std::atomic<double> reference{0.0};  ///< raw seconds at the last start, resumption or scale change
    std::atomic<bool> running{false};    ///< started at least once
    std::atomic<bool> stopped{false};
    std::atomic<double> dayOffset{0.0};  ///< dayTime - time, s
    std::atomic<bool> dayTimePending{false};
    std::atomic<double> pendingDayTime{0.0};  ///< the time of day to take at the first start
    std::atomic<std::uint64_t> scaleChanges{0};
};

struct Snapshot {
    double scale, base, reference, dayOffset;
    bool running, stopped;
    std::uint64_t scaleChanges;
};

ClockRecord& record() {
    static ClockRecord instance;
    return instance;
}

platform::Mutex& writerLock() {
    static platform::Mutex instance("ProgramClock");
    return instance;
}

/// A consistent copy of the record, with the raw clock read inside the same window: a reading
/// that the sequence number confirms was taken before any later write began, so program time never goes back.
Snapshot read(double& raw) {
    const ClockRecord& r = record();
    for (;;) {
        const std::uint64_t before = r.sequence.load(std::memory_order_acquire);
        Snapshot s{r.scale.load(std::memory_order_acquire),       r.base.load(std::memory_order_acquire),
                   r.reference.load(std::memory_order_acquire),   r.dayOffset.load(std::memory_order_acquire),
                   r.running.load(std::memory_order_acquire),     r.stopped.load(std::memory_order_acquire),
                   r.scaleChanges.load(std::memory_order_acquire)};
        raw = rawClock();  // also while stopped: on simulated time a reading costs time, so polling moves on
        if ((before & 1) == 0 && r.sequence.load(std::memory_order_seq_cst) == before) return s;
    }
}

Snapshot read() {
    double raw;
    return read(raw);
}

/// One write of the record, under writerLock. The sequence number turns odd before the raw clock is read (a full
/// fence: no reader can pair an older record with a later reading), and even again when every field is stored.
/// Nothing inside waits or switches threads, so a reader never spins for long.
class Write {
public:
    Write() : _r(record()) {
        _r.sequence.store(_r.sequence.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
        raw = rawClock();
    }
    ~Write() { _r.sequence.store(_r.sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    ClockRecord* operator->() { return &_r; }

    double raw;  ///< the raw clock at this write

private:
    ClockRecord& _r;
};

struct WriterGuard {
    WriterGuard() { writerLock().lock(); }
    ~WriterGuard() { writerLock().unlock(); }
    WriterGuard(const WriterGuard&) = delete;
    WriterGuard& operator=(const WriterGuard&) = delete;
};

double timeAt(const Snapshot& s, double raw) {
    if (!s.running) return 0.0;
    if (s.stopped) return s.base;
    return s.base + (raw - s.reference) * s.scale;
}

// The writer's own accesses: it reads what only it writes, and publishes each field with release.
double load(const std::atomic<double>& a) {
    return a.load(std::memory_order_relaxed);
}
void store(std::atomic<double>& a, double v) {
    a.store(v, std::memory_order_release);
}
void store(std::atomic<bool>& a, bool v) {
    a.store(v, std::memory_order_release);
}

constexpr std::int64_t kNsPerMs = 1'000'000;

/// Real milliseconds of program seconds at a scale, truncated and kept within what a deadline can hold.
std::int64_t toMilliseconds(double seconds, double scale) {
    const double ms = seconds * 1000.0 / scale;
    constexpr double kLongest = 1e15;  // ms, some 30000 years
    if (!(ms > 0.0)) return 0;
    if (ms >= kLongest) return static_cast<std::int64_t>(kLongest);
    return static_cast<std::int64_t>(ms);
}

/// The deadline of a wait of program seconds at a scale: whole real milliseconds, truncated, and a wait of less than
/// one millisecond its real nanoseconds, rounded up. Truncated to 0, such a wait ended at once: a loop that waited out
/// the rest of a time span read the clock until the span had passed, and on simulated time nothing else ran meanwhile.
platform::Deadline deadlineAfter(double seconds, double scale) {
    const std::int64_t ms = toMilliseconds(seconds, scale);
    if (ms > 0 || !(seconds > 0.0)) return platform::Deadline::afterMs(ms);
    const auto ns = static_cast<std::int64_t>(std::ceil(seconds * 1e9 / scale));
    return {platform::Deadline::afterMs(0).ns + std::clamp<std::int64_t>(ns, 1, kNsPerMs)};
}

// Never destroyed: static objects still wait, and stop waiting, while the program ends.
util::ListenerList<ScaleListener>& scaleListeners() {
    static auto* instance = new util::ListenerList<ScaleListener>;
    return *instance;
}

/// A sleeper of `delay`: a condition of its own, which a change of scale wakes. It also passes each change on to the
/// wait of a `ScaleHearing` that the thread is in.
struct Sleeper final : ScaleListener {
    Sleeper() { addScaleListener(this); }
    ~Sleeper() { removeScaleListener(this); }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    void onScaleChange() override {
        wakeUnderLock(lock, woken);
        hearingLock.lock();
        if (heard != nullptr) heard->onScaleChange();
        hearingLock.unlock();
    }
    platform::Mutex lock{"ProgramClockSleeper"};
    platform::CondVar woken{"ProgramClockSleeper"};
    /// Held while a change is passed on, so that the end of a hearing waits until the change has left its listener.
    platform::Mutex hearingLock{"ProgramClockHearing"};
    ScaleListener* heard = nullptr;  ///< guarded by hearingLock
};

/// Each thread's sleeper, heard by the clock for the thread's life: the periodic tasks sleep many times a second,
/// and a sleeper made for each sleep would cost them its lock, its condition and its place in the listener list
/// every time. A wake-up while the thread does not sleep is lost on the condition and does no harm.
platform::ThreadLocal<Sleeper> tSleeper;

/// The thread's sleeper passes changes to `listener` from now on; returns the one it passed them to before.
ScaleListener* hearOn(Sleeper& sleeper, ScaleListener* listener) {
    sleeper.hearingLock.lock();
    ScaleListener* const before = sleeper.heard;
    sleeper.heard = listener;
    sleeper.hearingLock.unlock();
    return before;
}

/// Sleeps out a wait, re-armed at each change of scale.
void sleepOut(ScaledWait wait) {
    if (wait.deadline.hasPassed()) {
        platform::sleepMs(0);  // the checkpoint: a cancelled task unwinds here too
        return;
    }
    std::optional<Sleeper> own;  // while the thread's values are being destroyed at its end
    Sleeper* const mine = tSleeper.get();
    Sleeper& sleeper = mine != nullptr ? *mine : own.emplace();
    for (;;) {
        // A change since the deadline was reckoned (also before the sleeper was heard) re-arms it; the clock is read
        // outside the lock, as a reading may let another thread run.
        if (scaleChanges() != wait.scaleChanges) {
            wait = rescaled(wait);
            continue;
        }
        platform::checkpoint();  // a suspended task parks here, not inside with the lock held
        sleeper.lock.lock();
        bool timedOut = false;
        try {
            timedOut = scaleChanges() == wait.scaleChanges && !sleeper.woken.waitUntil(sleeper.lock, wait.deadline);
        } catch (...) {
            sleeper.lock.unlock();  // a cancelled task unwinds with the lock given back
            throw;
        }
        sleeper.lock.unlock();
        if (timedOut && scaleChanges() == wait.scaleChanges) return;
    }
}

}  // namespace

double time() {
    double raw;
    const Snapshot s = read(raw);
    return timeAt(s, raw);
}

void startClock() {
    WriterGuard guard;
    Write w;
    const double raw = w.raw;
    const bool running = w->running.load(std::memory_order_relaxed);
    const bool stopped = w->stopped.load(std::memory_order_relaxed);
    if (running && stopped) {
        store(w->stopped, false);
        store(w->reference, raw);
    } else if (!running) {
        store(w->stopped, false);
        store(w->running, true);
        const double base = load(w->base) + (raw - load(w->reference)) * load(w->scale);
        store(w->base, base);
        store(w->reference, raw);
        if (w->dayTimePending.load(std::memory_order_relaxed)) {
            store(w->dayOffset, load(w->pendingDayTime) - base);
            store(w->dayTimePending, false);
        }
    }
}

void stopClock() {
    WriterGuard guard;
    Write w;
    const double raw = w.raw;
    if (!w->running.load(std::memory_order_relaxed) || w->stopped.load(std::memory_order_relaxed)) return;
    store(w->base, load(w->base) + (raw - load(w->reference)) * load(w->scale));
    store(w->reference, raw);
    store(w->stopped, true);
}

void setTimeScale(double scale) {
    if (!(scale > 0.0) || std::isinf(scale)) return;  // every wait divides by it
    {
        WriterGuard guard;
        Write w;
        const double raw = w.raw;
        if (load(w->scale) == scale) return;
        if (w->running.load(std::memory_order_relaxed) && !w->stopped.load(std::memory_order_relaxed)) {
            store(w->base, load(w->base) + (raw - load(w->reference)) * load(w->scale));
            store(w->reference, raw);
        }
        store(w->scale, scale);
        w->scaleChanges.store(w->scaleChanges.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    scaleListeners().notify([](ScaleListener& listener) { listener.onScaleChange(); });
}

double timeScale() {
    return read().scale;
}

double timeSince(double t) {
    return time() - t;
}
double elapsed(double t) {
    return time() - t;
}

void delay(double seconds) {
    if (seconds > 0.0) sleepOut(scaledWait(seconds));
}

void delayUntil(double t) {
    delay(t - time());
}

std::int64_t waitMilliseconds(double seconds) {
    return seconds < 0.0 ? -1 : toMilliseconds(seconds, timeScale());
}

platform::Deadline waitDeadline(double seconds) {
    return seconds < 0.0 ? platform::Deadline::never() : deadlineAfter(seconds, timeScale());
}

ScaledWait scaledWait(double seconds) {
    const Snapshot s = read();
    return {deadlineAfter(seconds, s.scale), s.scale, s.scaleChanges};
}

ScaledWait rescaled(const ScaledWait& wait) {
    constexpr double kNsPerSecond = 1e9;
    const double realLeft = static_cast<double>(wait.deadline.ns) / kNsPerSecond - platform::counterSeconds();
    return scaledWait(std::max(realLeft, 0.0) * wait.scale);
}

std::uint64_t scaleChanges() {
    return record().scaleChanges.load(std::memory_order_acquire);
}

void wakeUnderLock(platform::Mutex& lock, platform::CondVar& condition) {
    lock.lock();
    condition.notifyAll();
    lock.unlock();
}

void addScaleListener(ScaleListener* listener) {
    scaleListeners().add(listener);
}

void removeScaleListener(ScaleListener* listener) {
    scaleListeners().remove(listener);
}

// Set before the wait reads the scale: a change after that reading reaches the listener.
ScaleHearing::ScaleHearing(ScaleListener* listener) : _listener(listener) {
    if (Sleeper* const sleeper = tSleeper.get()) {
        _outer = hearOn(*sleeper, listener);
    } else {
        _listed = true;  // while the thread's values are being destroyed at its end
        addScaleListener(listener);
    }
}

ScaleHearing::~ScaleHearing() {
    if (_listed) {
        removeScaleListener(_listener);
    } else if (Sleeper* const sleeper = tSleeper.get()) {
        hearOn(*sleeper, _outer);
    }
}

bool isNonNegative(double value) {
    return value >= 0.0;
}

void setDayTime(double seconds) {
    WriterGuard guard;
    Write w;
    const double raw = w.raw;
    if (!w->running.load(std::memory_order_relaxed)) {
        store(w->pendingDayTime, seconds);
        store(w->dayTimePending, true);
        return;
    }
    const double now = w->stopped.load(std::memory_order_relaxed)
                           ? load(w->base)
                           : load(w->base) + (raw - load(w->reference)) * load(w->scale);
    store(w->dayOffset, seconds - now);
}

double dayTime() {
    double raw;
    const Snapshot s = read(raw);  // time and offset from one record
    double t = timeAt(s, raw) + s.dayOffset;
    if (t > kSecondsPerDay) t -= kSecondsPerDay * static_cast<double>(static_cast<std::int64_t>(t) / 86400);
    return t;
}

std::uint32_t splitDayTime() {
    constexpr std::uint32_t kInvalid = 86400000;
    const double t = dayTime();
    const auto whole = [](double v) { return static_cast<std::int64_t>(v); };  // truncated toward 0
    std::int64_t hours = whole(std::fabs(t / 3600.0));
    const std::int64_t minutes = whole(std::fabs(t / 60.0)) - 60 * whole(t / 3600.0);
    const std::int64_t secs = whole(std::fabs(t)) - 60 * whole(t / 60.0);
    const std::int64_t ms = whole(std::fabs(1000.0 * t)) - 1000 * whole(t);
    hours %= 24;
    if (minutes >= 60 || secs >= 60 || ms >= 1000) return kInvalid;
    return static_cast<std::uint32_t>(((hours * 60 + minutes) * 60 + secs) * 1000 + ms);
}

double wrapDayTime(double a, double b) {
    double d = a - b;
    if (!std::isfinite(d)) return d;
    // Far from the range, whole days first: stepping would take forever (or never change a huge value).
    if (std::fabs(d) > 4 * kSecondsPerDay) d = std::fmod(d, kSecondsPerDay);
    while (d >= kSecondsPerDay / 2) d -= kSecondsPerDay;
    while (d < -kSecondsPerDay / 2) d += kSecondsPerDay;
    return d;
}

platform::LocalTime getLocalTime() {
    return platform::localTime();
}

}  // namespace os
