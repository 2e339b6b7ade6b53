/*
 * Keeps callbacks by item number and runs them on a thread that sleeps until the earliest due
 * time. Each request wakes the thread, which takes what is due out of the map under the queue lock
 * and runs it after releasing that lock, so a callback may queue its own item again.
 */
#include "kernel/settings/delayed_writer.h"

#include <algorithm>
#include <cmath>

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace {

constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 0x28000;

}  // namespace

DWriter::DWriter() : LoopProcess(kPriority, "DedicatedWriter", kStackSize, 0) {}

void DWriter::add(std::int32_t item, Callback callback, double delay) {
    theDWriter().queue(item, std::move(callback), delay);
}

void DWriter::queue(std::int32_t item, Callback callback, double delay) {
    const double due = os::time() + delay;
    os::Lock lock(_lock);
    // Requests for one item at 10 s and 12 s with a 5 s delay leave one entry, due at 17 s.
    _queue.insert_or_assign(item, Pending{std::move(callback), due});
    _wake.set();
}

std::size_t DWriter::pending() const {
    os::Lock lock(_lock);
    return _queue.size();
}

void DWriter::loop() {
    LoopProcess::loop();
    flushAll();
}

void DWriter::code() {
    double wait = kIdleWait;
    {
        // Scoped to end before the wait below: held through it, the lock would block every
        // request.
        os::Lock lock(_lock);
        if (!_queue.empty()) {
            const auto earliest = std::min_element(
                _queue.begin(), _queue.end(), [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
            wait = std::max(0.0, earliest->second.due - os::time());
            if (wait > 0.0)
                logs::get(logs::App) << logs::Trace << "Writing delay for " << std::lround(wait * 1000.0) << " msec"
                                     << std::endl;
        }
    }
    if (_wake.waitFor(wait)) logs::get(logs::App) << logs::Trace << "DWriter has started writing" << std::endl;
    // Reset before the queue is read: a request that arrives after the reset sets the event again,
    // and an earlier one is already in the queue.
    _wake.reset();
    _run(_take(isStopRequested()));
}

std::vector<DWriter::Callback> DWriter::_take(bool all) {
    std::vector<Callback> due;
    os::Lock lock(_lock);
    const double now = os::time();
    for (auto it = _queue.begin(); it != _queue.end();) {
        if (all || it->second.due <= now) {
            due.push_back(std::move(it->second.callback));
            it = _queue.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

void DWriter::_run(const std::vector<Callback>& callbacks) {
    if (callbacks.empty()) return;
    os::Lock running(_runLock);
    for (const Callback& callback : callbacks)
        if (callback) callback();
}

void DWriter::flushAll() {
    _run(_take(true));
}

void DWriter::stop() {
    // The request comes before the wake, so the woken step sees it and takes every item.
    LoopProcess::stop();
    _wake.set();
    if (isRunning()) return;
    // No thread takes the request: left standing, it would end the writer's next start at once.
    _resetStopRequest();
    flushAll();
}

DWriter& theDWriter() {
    // Never destroyed: settings may be queued until the program ends.
    static auto* writer = new DWriter;
    return *writer;
}
