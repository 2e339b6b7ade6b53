/*
 * Backs `ThreadLocal`: `LocalValues` holds one thread's values and destroys them, while
 * `assignLocalIndex` gives each `ThreadLocal` the index that all threads share.
 */
#include "platform/thread_local.h"

#include <algorithm>
#include <atomic>

namespace platform::detail {

void LocalValues::set(std::size_t index, void* value, void (*destroy)(void*)) {
    if (index >= _values.size()) _values.resize(index + 1);
    _values[index] = {value, destroy, _made++};
}

void LocalValues::destroyAll() {
    // The entries are moved out first, so a destructor that looks a value up finds none instead of
    // one already destroyed.
    _ending = true;
    std::vector<Entry> values = std::move(_values);
    _values.clear();
    std::sort(values.begin(), values.end(), [](const Entry& a, const Entry& b) { return a.order > b.order; });
    for (const Entry& e : values)
        if (e.value != nullptr) e.destroy(e.value);
}

std::size_t assignLocalIndex(std::atomic<std::size_t>& slot) {
    static std::atomic<std::size_t> next{0};
    std::size_t expected = 0;
    // Counting from 1 leaves 0 to mean unassigned; after a lost race `expected` holds the winner's
    // number.
    const std::size_t mine = next.fetch_add(1, std::memory_order_relaxed) + 1;
    // An index lost to a thread that assigned first stays unused.
    return slot.compare_exchange_strong(expected, mine, std::memory_order_acq_rel) ? mine : expected;
}

}  // namespace platform::detail
