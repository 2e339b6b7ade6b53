#pragma once
/// The traction process "cnlocal": keeps only the latest traction command in a locked slot, wakes on every new
/// command and at the latest every 2 s, and hands the command to the traction command logic. It parks while its run
/// event is reset; a stop request wakes every wait, and the thread is joined, never killed.
///
/// Posts come from the controller's and the distributed-traction handler's threads; `_slotLock` guards the slot.
/// The logic runs on the process's own thread only.
#include <atomic>

#include "condevs/tractor/tractor_logic.h"
#include "facades/condevs.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace condevs {

class CTractorProcess final : public LoopProcess {
public:
    /// @param waitPeriod  s, the longest wait for a new command
    CTractorProcess(CTractorLogic& logic, double waitPeriod = 2.0);
    ~CTractorProcess() override;

    /// Overwrites the slot and wakes the process: a command not yet taken is replaced.
    void post(const tractor::CComand& command);
    tractor::CComand read() const;

    /// Sets the run event, posts "no operation" and starts (or resumes) the thread.
    void run();
    /// Sets the run event only: a parked step goes on.
    void release();
    /// Parks the step at its next start: the run event is reset.
    void park();
    /// Sets the stop request, wakes every wait and joins the thread.
    void end();

    int iterations() const { return _iterations; }
    bool isParked() { return _stopped.test(); }
    CTractorLogic& logic() { return _logic; }

protected:
    void code() override;

private:
    CTractorLogic& _logic;
    mutable os::CMutex _slotLock;
    tractor::CComand _slot{tractor::nooper, 0.0};
    os::CEvent _newCommand{false, "evCNPnc"};
    os::CEvent _stopped{false, "evCStoped"};
    os::CEvent _run{false, "CNPevst"};
    os::CEvent _unpark{false, "CNPunpark"};  ///< set with the run event and by `end`
    std::atomic<int> _iterations{0};
    double _waitPeriod;
};

/// The one traction process, built on first use.
CTractorProcess& theTractorProcess();

}  // namespace condevs
