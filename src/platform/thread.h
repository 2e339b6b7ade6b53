#pragma once
/// Threads of the platform layer.
///
/// Every active part of the system runs on a `platform::Thread`. Nothing is ever killed: `cancel` makes the thread's
/// current or next wait throw `platform::Cancelled`, which unwinds the thread to its entry; `suspend` parks it at its
/// next wait until `resume`. A wait is any blocking call of this layer: `CondVar::wait*`, `sleepFor`, socket and
/// serial reads, console reads. Mutex locks are not waits: a cancelled thread still releases what it holds as it
/// unwinds.
///
/// On the real platform these are POSIX threads; on the simulated one they run one at a time under simulated time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

/// The unwinding of a cancelled thread. Deliberately not a `std::exception`: a handler that must catch everything
/// catches `Cancelled` first and rethrows it (see `rethrowIfCancelled`).
struct Cancelled {};

/// Rethrows the exception in flight when it is a cancellation; call first inside every `catch (...)`.
void rethrowIfCancelled();

struct ThreadOptions {
    std::string name;           ///< for messages and deadlock reports
    int priority = 0;           ///< platform priority number; a hint
    std::size_t stackSize = 0;  ///< bytes; a hint, 0 or small sizes give the default
};

class ThreadState;

/// One thread of execution. Owned by one object (normally a `Task`), which joins it before freeing what it uses.
/// All operations may be called from any thread; the owner is responsible for not starting one object twice at once.
class Thread {
public:
    Thread();
    ~Thread();  ///< cancels and joins a thread that is still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Starts a new thread running `body`. An exception other than `Cancelled` that leaves `body` ends the program,
    /// so bodies catch what they expect. Throws `std::runtime_error` when the platform cannot create the thread.
    void start(std::function<void()> body, const ThreadOptions& options);

    /// Waits for the thread's end. @param timeoutMs real milliseconds, negative: no limit. True when it has ended
    /// (also when it never started). A thread that ended is released by the first successful join.
    bool join(std::int64_t timeoutMs);

    /// Makes the thread's current or next wait throw `Cancelled`. Returns at once.
    void cancel();
    /// Parks the thread at its next wait until `resume`; calls nest.
    void suspend();
    void resume();

    bool isStarted() const;  ///< started and not yet joined
    bool isEnded() const;    ///< its body has returned or unwound
    bool isCurrent() const;  ///< the calling thread is this one

    void setPriority(int priority);
    int priority() const;
    const std::string& name() const;

private:
    std::shared_ptr<ThreadState> _state;
};

/// The name of the calling thread ("main" for the process's first thread, or the name of an adopted one).
const std::string& currentThreadName();

/// A small number that identifies the calling thread for its lifetime (for re-entrant locks and logs).
std::uint64_t currentThreadId();

/// Throws `Cancelled` when the calling thread is cancelled and parks it while it is suspended. Every wait calls it;
/// long computations may call it too.
void checkpoint();

/// Sets the priority of the calling thread (a hint) and returns the one it had.
int setCurrentThreadPriority(int priority);
int currentThreadPriority();

/// Gives up the processor for a moment; on simulated time lets every other ready thread run first.
void yield();

/// Ends the whole program with the given status, without unwinding. Used after a fatal failure of a process.
[[noreturn]] void exitProcess(int status);

}  // namespace platform
