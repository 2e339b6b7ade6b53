#pragma once
/// The network management of one node: its own state (boot-up, pre-operational, operational), obedience to NMT
/// commands, answers to node guarding, heartbeats and boot-up messages, and, as a master, the guarding and following
/// of the nodes listed in object 0x1020.
///
/// Threads: the NMT loop, the boot, guard and heartbeat processes each on their own thread; `onFrame` on the
/// adapter's receive thread; the service screens read the node records. `_nodesLock` guards the node records. The
/// own state lives in the stack as an atomic word. Each child process waits at the start of its step for its run
/// flag, so that `stop` parks it between two steps and `start` lets it go on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canopen/can/can_types.h"
#include "canopen/node/node_state.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "platform/sync.h"

namespace canopen {

class CCanoStack;

struct NmtNodeRecord {
    std::uint32_t nodeId = 0;
    std::string name;  ///< the name of the sub-index object of 0x1020 that holds the number
    std::uint32_t state = stateNumber(CanOpenState::NoCommonState);
};

class CCanoNmt {
public:
    static constexpr std::uint32_t kStackSize = 16000;
    static constexpr std::uint32_t kHeartbeatStackSize = 40960;
    static constexpr double kStepPause = 0.5;         // s between NMT steps that change nothing at once
    static constexpr double kBootPause = 2.0;         // s after each boot-master pass
    static constexpr double kGuardAnswerRetry = 0.1;  // s between offers of a refused guard answer
    /// A refused guard answer is offered this often in all, then dropped: the receive thread must go on.
    static constexpr int kGuardAnswerTries = 3;

    /// @param name  the service's thread name ("<stack>:nmt")
    CCanoNmt(CCanoStack& stack, std::string name);
    ~CCanoNmt();
    CCanoNmt(const CCanoNmt&) = delete;
    CCanoNmt& operator=(const CCanoNmt&) = delete;

    /// Reads the monitored nodes from 0x1020 and makes the subscriptions and the child processes the configuration
    /// asks for. A dictionary failure is reported and ends the construction quietly; a period of 0 in 0x100C or
    /// 0x1017 fails it with "Error in CCanoNmt::construct".
    void construct();
    /// Runs the NMT loop and the child processes that exist.
    void start();
    /// Parks them at their next step.
    void stop();
    /// Stops, then ends and joins the loop and the child processes; the objects stay.
    void end();

    /// Takes NMT commands, guard requests to this node and the error-control frames of monitored nodes.
    bool onFrame(const CanObj& frame);
    /// States 1..7 through their setters; other numbers do nothing.
    void setState(std::uint32_t state);
    /// The state of a monitored node; 9 for one that is not monitored.
    std::uint32_t nodeState(std::uint32_t nodeId) const;
    std::vector<NmtNodeRecord> copyNodes() const;
    /// One line per node: "<id>:<name>= <state name>".
    std::string printNodes() const;
    /// The boot-up message, when this node produces heartbeats or answers guarding.
    void sendBootup();

    /// The NMT loop's body: the automatic way up to pre-operational or operational.
    void step();

    bool hasBootProcess() const { return _boot != nullptr; }
    bool hasGuardProcess() const { return _guard != nullptr; }
    bool hasHeartbeatProcess() const { return _heartbeat != nullptr; }

private:
    enum class Subscription : std::uint32_t { GuardRequest = 0, Command = 1, ErrorControl = 2 };
    struct Subscribed {
        CanId cobId;
        Subscription kind;
    };

    class Loop;
    class BootProcess;
    class GuardProcess;
    class HeartbeatProcess;

    void _enter(std::uint32_t state);
    bool _answerGuard();
    bool _obey(const CanObj& frame);
    bool _follow(const CanObj& frame);
    void _evaluateCommonState();
    bool _monitors() const;
    bool _send(std::uint32_t id, std::initializer_list<std::uint8_t> data, int flag);
    void _bootStep();
    void _guardStep();
    void _heartbeatStep();

    CCanoStack& _stack;
    std::string _name;
    std::vector<Subscribed> _subscriptions;  ///< fixed after construct
    mutable platform::Mutex _nodesLock{"CanoNmtNodes"};
    std::vector<NmtNodeRecord> _nodes;
    std::uint8_t _toggle = 0x80;  ///< the guard answer's last toggle bit; the receive thread's
    os::CEvent _run{false, "CanoNmtRun"};
    os::CEvent _commonStateReady{false, "CanoNmtCommonState"};
    std::uint32_t _commonState = stateNumber(CanOpenState::NoCommonState);  ///< guarded by _nodesLock
    std::unique_ptr<Loop> _loop;
    std::unique_ptr<BootProcess> _boot;
    std::unique_ptr<GuardProcess> _guard;
    std::unique_ptr<HeartbeatProcess> _heartbeat;
};

}  // namespace canopen
