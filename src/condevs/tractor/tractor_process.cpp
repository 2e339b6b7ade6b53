/*
 * Carries traction commands from the posting threads to the command logic: `post` fills the slot
 * and then raises the event, and `code` wakes, copies the slot and passes the copy to
 * `processCommand`. The slot is not emptied by reading, so a wait that times out hands over the
 * same command again.
 */
#include "condevs/tractor/tractor_process.h"

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"

namespace condevs {

CTractorProcess::CTractorProcess(CTractorLogic& logic, double waitPeriod)
    : LoopProcess(0, "cnlocal", 32000, 0), _logic(logic), _waitPeriod(waitPeriod) {}

CTractorProcess::~CTractorProcess() {
    end();
}

void CTractorProcess::post(const tractor::CComand& command) {
    {
        os::Lock lock(_slotLock);
        _slot.kind = command.kind;
        _slot.speed = command.speed;
    }
    _newCommand.set();
}

tractor::CComand CTractorProcess::read() const {
    tractor::CComand copy;
    os::Lock lock(_slotLock);
    copy.kind = _slot.kind;
    copy.speed = _slot.speed;
    return copy;
}

void CTractorProcess::run() {
    release();
    // Replaces a command left from an earlier run before the thread can take it.
    post(tractor::CComand(tractor::nooper, 0.0));
    _iterations = 0;
    startTask();
}

void CTractorProcess::release() {
    _run.set();
    _unpark.set();
}

void CTractorProcess::park() {
    _run.reset();
}

void CTractorProcess::end() {
    if (!isRunning()) return;
    stop();
    _unpark.set();
    _newCommand.set();
    join(-1.0);
    _iterations = 0;
}

void CTractorProcess::code() {
    if (!_run.test()) {
        _stopped.set();
        for (;;) {
            // The reset must precede the tests: a release or stop arriving after them sets the
            // event again and so ends the wait.
            _unpark.reset();
            if (_run.test() || isStopRequested()) break;
            _unpark.wait();
        }
        _stopped.reset();
        if (isStopRequested()) return;
    }
    _newCommand.waitFor(_waitPeriod);
    // Cleared before the slot is read: a post in between costs at most one extra pass, while
    // clearing afterwards could swallow its wake-up.
    _newCommand.reset();
    tractor::CComand command = read();
    if (!traction::isActive()) command = tractor::CComand(tractor::sbros, 0.0);
    _logic.processCommand(command);
    if (logs::isEnabled(logs::Tract, logs::All))
        logs::get(logs::Tract) << logs::All << util::signedTimeToString(os::dayTime(), 0, false, true, true)
                               << " CTractorProcess::_processIteration()"
                               << "cmd " << command << std::endl;
    ++_iterations;
}

CTractorProcess& theTractorProcess() {
    static CTractorProcess process(theTractorLogic());
    return process;
}

}  // namespace condevs
