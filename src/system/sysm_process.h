#pragma once
/// The system process brings the whole system up and takes it down. On its own thread it reads the settings, sets up
/// logging and starts every other part in numbered steps (" Step 1" to " Step 19" in the log); then it sets its
/// start-complete event and waits for its stop event. A failure in the sequence leaves it in the failure loop, which
/// shows the failure on the cab display every 3 s. `destroy`, on the host's thread, first ends the sequence or the
/// loop wherever it is, then stops every part in a fixed order, joining each thread before what it uses is freed.
///
/// The events need no lock; the report queue guards itself. The thread and `destroy` never run a step at the same
/// time: `destroy` begins by ending the thread.
#include <atomic>
#include <string>

#include "kernel/process/process_event.h"
#include "kernel/process/task.h"
#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/event.h"

class CSysmProcess final : public Task {
public:
    static constexpr int kPriority = 1;
    static constexpr std::uint32_t kStackSize = 0x28000;
    static constexpr std::uint32_t kReportCapacity = 5;
    /// s: how long `destroy` waits for the sequence to end before it cancels the thread.
    static constexpr double kJoinLimit = 10.0;
    /// s: how often the failure loop shows the failure.
    static constexpr double kFailRepeat = 3.0;

    CSysmProcess();

    /// The shut-down. Safe in every state: before the start, during the sequence, in the failure loop, running,
    /// and a second time, which returns when the first one is complete.
    void destroy();
    /// Waits until the system process's thread has ended and the shut-down that ended it is complete: a restart
    /// asked from the menu shuts the system down on a thread of its own, which goes on after the process has ended.
    void waitEnd();

    /// Set after the last start step; the distributed-traction communicators work only once it is set.
    os::CEvent& startComplete() { return _startComplete; }
    /// The sink through which the user-interface task, the controller and the informer report their end.
    IProcessListener& endSink() { return _endSink; }
    /// The end reports not yet taken (at most 5; later ones are dropped).
    CBoundedQueue<ProcessEvent>& reports() { return _reports; }

protected:
    void body() override;

private:
    /// Puts a report into the queue without ever blocking: when the queue is full the report is dropped.
    class EndSink final : public IProcessListener {
    public:
        explicit EndSink(CBoundedQueue<ProcessEvent>& queue) : _queue(queue) {}
        void onProcessEvent(const ProcessEvent& event) override;

    private:
        CBoundedQueue<ProcessEvent>& _queue;
    };

    void _startSequence();
    void _readSettings();
    void _stepDriver();
    void _stepDevices();
    void _stepUserInterface();
    void _stepLoad();
    void _stepUiStart();
    void _stepInitParts();
    void _stepStartParts();
    void _stepOptions();
    void _initFail(const std::string& text);
    /// Ends the sequence when `destroy` has asked for it.
    void _checkStop();

    void _stopUnlistedThreads();
    void _stopParts();

    CBoundedQueue<ProcessEvent> _reports{kReportCapacity};
    EndSink _endSink{_reports};
    os::CEvent _stopEvent{false, "SysmStop"};
    os::CEvent _startComplete{false, "SysmStartComplete"};
    std::atomic<bool> _destroyBegun{false};
    os::CEvent _shutDown{false, "SysmShutDown"};  ///< set when the shut-down is complete
};

/// The one system process.
CSysmProcess& theSysmProcess();
