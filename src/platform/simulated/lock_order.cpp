/*
 * Builds a graph of which mutex was held while another was being taken, and words an inversion
 * when a new edge would close a cycle. `taking` compares the wanted mutex with the thread's held
 * list, which `taken` extends and `released` shortens; `chain` searches the graph for the opposite
 * order. Mutexes are known by address, so `destroyed` has to purge them before an address is used
 * again.
 */
#include "platform/simulated/lock_order.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "platform/simulated/scheduler.h"
#include "platform/simulation.h"

namespace platform {

namespace {
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}
}  // namespace

LockOrder& LockOrder::instance() {
    // Never destroyed: mutexes of static objects are destroyed after it otherwise.
    static LockOrder* const order = new LockOrder();
    return *order;
}

// Every call starts afresh, even one that repeats the current setting, so inversions have to be
// read before the check is switched off.
void LockOrder::setOn(bool on) {
    _on = on;
    _orders.clear();
    _labels.clear();
    _held.clear();
    _inversions.clear();
}

void LockOrder::taking(const ThreadState& self, const void* mutex, const char* label) {
    if (!_on) return;
    _labels[mutex] = label;
    const auto held = _held.find(&self);
    if (held == _held.end()) return;
    for (const void* before : held->second) {
        if (before == mutex) continue;
        auto& after = _orders[before];
        // A known pair is skipped, which keeps the name of the first thread and reports an
        // inverted pair once.
        if (after.contains(mutex)) continue;
        // If T1 took B holding A, the edge A to B exists. When T2 takes A holding B, `chain(A, B)`
        // finds it and the text ends with "A" then "B" by "T1".
        const std::string against = chain(mutex, before);
        if (!against.empty())
            _inversions.push_back(quoted(self.name) + " takes " + quoted(_labels[mutex]) + " holding " +
                                  quoted(_labels[before]) + "; taken the other way: " + against);
        after.emplace(mutex, Order{self.name});
    }
}

void LockOrder::taken(const ThreadState& self, const void* mutex, const char* label) {
    if (!_on) return;
    _labels[mutex] = label;
    _held[&self].push_back(mutex);
}

void LockOrder::released(const ThreadState& self, const void* mutex) {
    if (!_on) return;
    const auto held = _held.find(&self);
    if (held == _held.end()) return;
    std::vector<const void*>& list = held->second;
    // The newest first: a mutex is normally given up in the reverse order of taking.
    const auto last = std::find(list.rbegin(), list.rend(), mutex);
    // A reverse iterator's `base()` points one past its element, so it is advanced first. In [A,
    // B, A], releasing A erases index 2.
    if (last != list.rend()) list.erase(std::next(last).base());
    if (list.empty()) _held.erase(held);
}

void LockOrder::destroyed(const void* mutex) {
    if (!_on) return;
    _orders.erase(mutex);
    // Edges into the mutex go as well as those out of it, so orders that were linked only through
    // it are no longer connected. Inversions already worded stay.
    for (auto& [before, after] : _orders) after.erase(mutex);
    _labels.erase(mutex);
    for (auto& [thread, list] : _held) std::erase(list, mutex);
    std::erase_if(_held, [](const auto& entry) { return entry.second.empty(); });
}

std::string LockOrder::chain(const void* from, const void* to) const {
    // Depth first; `visited` keeps a cycle among other mutexes from looping.
    std::set<const void*> visited;
    std::vector<std::string> steps;
    const auto label = [this](const void* m) {
        const auto it = _labels.find(m);
        return quoted(it != _labels.end() ? it->second : std::string());
    };
    // The lambda receives itself as `self` in order to recurse. On success it leaves `steps`
    // holding the path; a dead end pops its own step.
    const auto walk = [&](const auto& self, const void* at) -> bool {
        if (!visited.insert(at).second) return false;
        const auto orders = _orders.find(at);
        if (orders == _orders.end()) return false;
        for (const auto& [next, order] : orders->second) {
            steps.push_back(label(at) + " then " + label(next) + " by " + quoted(order.thread));
            if (next == to || self(self, next)) return true;
            steps.pop_back();
        }
        return false;
    };
    if (!walk(walk, from)) return {};
    std::string text;
    for (const std::string& step : steps) text += (text.empty() ? "" : ", ") + step;
    return text;
}

namespace sim {

void checkLockOrder(bool on) {
    LockOrder::instance().setOn(on);
}

std::vector<std::string> lockOrderInversions() {
    return LockOrder::instance().inversions();
}

}  // namespace sim

}  // namespace platform
