#pragma once
/// A process that prints, in its own thread, the texts that other threads leave in its stores, so that a thread that
/// must not block on output can still report. Any thread adds; the Observer's thread prints and empties. Each store
/// has its own lock, taken by the add and by the print-and-empty, so no text is lost between the two; the semaphore
/// (maximum 1) wakes the step, which then prints everything that came since the last one.
#include <iosfwd>
#include <string>

#include "kernel/process/process.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/semaphore.h"
#include "kernel/util/static_buf.h"

class Observer : public LoopProcess {
public:
    static constexpr std::uint32_t kStackSize = 16536;  // bytes

    Observer(std::string name, std::ostream& out, std::int32_t messageRecords, int priority, std::int32_t processId);
    ~Observer() override;

    void addText(const char* text);
    void addMessage(const char* text);
    void addException(const char* text);
    /// Asks the process to stop and wakes its step.
    void stop();

protected:
    void code() override;

private:
    struct Store {
        explicit Store(std::int32_t records) : texts(records) {}
        os::CCriticalSection lock;
        CStaticCharBufArray texts;
    };
    void _add(Store& store, const char* text);
    /// Prints and empties a store that holds anything, after the heading when one is given.
    void _flush(Store& store, const char* heading);

    Store _exceptions{1};
    Store _messages;
    Store _plain{300};
    os::CSemaphore _activate{0, 1, "Obs:Activate"};
    std::ostream& _out;
};
