#pragma once
/// User-space contexts for the tasks of simulated time: each task runs on a stack of its own, and a switch between
/// two of them on one OS thread saves and loads the callee-saved registers, a few instructions instead of a wake-up
/// through the kernel. x86-64 only, as the rest of the system.
///
/// A context is either a fibre's (made here, on a `Stack`) or an OS thread's own stack, which becomes a context the
/// first time it switches away. AddressSanitizer is told of every switch, so that it follows the stack in use.
#include <cstddef>

namespace platform::fibre {

/// A stack of its own for a fibre: mapped on demand, with an inaccessible page below it that stops an overflow.
class Stack {
public:
    Stack() = default;
    /// @param size  bytes, rounded up to whole pages. @throws std::runtime_error when the memory cannot be mapped
    explicit Stack(std::size_t size);
    ~Stack();
    Stack(Stack&& other) noexcept;
    Stack& operator=(Stack&& other) noexcept;

    bool isMapped() const { return _base != nullptr; }
    void* bottom() const;  ///< the lowest usable address
    std::size_t size() const { return _usable; }

private:
    void release() noexcept;

    void* _base = nullptr;  ///< the mapping, guard page first
    std::size_t _mapped = 0;
    std::size_t _usable = 0;
};

/// What a suspended context leaves behind: its stack pointer and, for the sanitizer, the bounds of its stack.
struct Context {
    void* sp = nullptr;
    const void* stackBottom = nullptr;
    std::size_t stackSize = 0;
    void* fakeStack = nullptr;  ///< the sanitizer's frames of this context while it is suspended
};

/// Makes `context` start `entry(arg)` on `stack` the first time it is switched to. `entry` never returns.
void prepare(Context& context, const Stack& stack, void (*entry)(void*), void* arg);

/// Suspends the calling context into `from` and continues `to`; returns when something switches back to `from`.
void switchTo(Context& from, const Context& to);

/// The first step of a fibre's entry: completes the switch that started it.
void started();

/// Continues `to` and leaves the calling context for good: its stack may be released as soon as another context
/// runs on this OS thread.
[[noreturn]] void exitTo(const Context& to);

}  // namespace platform::fibre
