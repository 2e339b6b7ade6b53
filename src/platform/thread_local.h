#pragma once
/// Values that every thread has a copy of. On the real platform a thread is an OS thread; on simulated time a task
/// may be a fibre that shares its OS thread with the others, so per-thread state of the system lives here and not in
/// `thread_local` variables.
#include <atomic>
#include <cstddef>
#include <vector>

namespace platform {

namespace detail {

/// The values of one thread, by the index of their `ThreadLocal`, and how to destroy each.
class LocalValues {
public:
    LocalValues() = default;
    ~LocalValues() { destroyAll(); }
    LocalValues(const LocalValues&) = delete;
    LocalValues& operator=(const LocalValues&) = delete;

    void* find(std::size_t index) const { return index < _values.size() ? _values[index].value : nullptr; }
    void set(std::size_t index, void* value, void (*destroy)(void*));
    /// Destroys the values, the newest first. While it runs and after it, the thread has no values.
    void destroyAll();
    bool isEnding() const { return _ending; }

private:
    struct Entry {
        void* value = nullptr;
        void (*destroy)(void*) = nullptr;
        std::size_t order = 0;
    };
    std::vector<Entry> _values;
    std::size_t _made = 0;
    bool _ending = false;
};

/// The calling thread's values; null while they are being destroyed at the thread's end, and after.
LocalValues* currentLocalValues();
/// Gives `slot` the next free index, unless another thread did first. @return the index plus one
std::size_t assignLocalIndex(std::atomic<std::size_t>& slot);

}  // namespace detail

/// A `T` of the calling thread, value-initialised on its first use there and destroyed at the thread's end.
/// Made once, as a static object; it is initialised before any code runs, so static constructors may use it.
template <class T>
class ThreadLocal {
public:
    constexpr ThreadLocal() = default;
    ThreadLocal(const ThreadLocal&) = delete;
    ThreadLocal& operator=(const ThreadLocal&) = delete;

    /// The calling thread's value; null while the thread's values are being destroyed.
    T* get() {
        detail::LocalValues* values = detail::currentLocalValues();
        if (values == nullptr) [[unlikely]]
            return nullptr;
        std::size_t slot = _slot.load(std::memory_order_acquire);
        if (slot == 0) [[unlikely]]
            slot = detail::assignLocalIndex(_slot);
        if (void* value = values->find(slot - 1)) [[likely]]
            return static_cast<T*>(value);
        T* made = new T();
        values->set(slot - 1, made, [](void* value) { delete static_cast<T*>(value); });
        return made;
    }

    /// The calling thread's value. While the thread's values are being destroyed, one spare value that the
    /// destructors of the others may write.
    T& operator*() {
        if (T* own = get()) [[likely]]
            return *own;
        static T spare;
        return spare;
    }
    T* operator->() { return &**this; }

private:
    std::atomic<std::size_t> _slot{0};  ///< the index plus one, 0 until the first use
};

}  // namespace platform
