#include "canopen/node/cano_nmt.h"

#include <sstream>

#include "canopen/node/cano_stack.h"
#include "canopen/node/parameter_read.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace canopen {

namespace {

constexpr std::uint32_t kNodeListIndex = 0x1020;
constexpr std::uint32_t kGuardTimeIndex = 0x100C;
constexpr std::uint32_t kHeartbeatTimeIndex = 0x1017;
constexpr std::uint32_t kNmtCobId = 0x000;
constexpr std::uint32_t kErrorControlBase = 0x700;
constexpr std::uint8_t kToggleBit = 0x80;
constexpr double kMillisecond = 0.001;  // s

enum NmtCommand : std::uint8_t {
    Start = 0x01,
    Stop = 0x02,
    EnterPreOperational = 0x80,
    ResetNode = 0x81,
    ResetCommunication = 0x82,
};

std::string childName(const std::string& stack, const char* what) {
    return stack + ":" + what;
}

int childPriority(int priority) {
    return static_cast<std::int16_t>(priority);
}

double periodOf(const CObjectDictionary& dictionary, std::uint32_t index) {
    return readParameter(dictionary, index, 0, dict::DataType::U16) * kMillisecond;
}

}  // namespace

class CCanoNmt::Loop final : public LoopProcess {
public:
    Loop(CCanoNmt& nmt, int priority, std::string name)
        : LoopProcess(priority, std::move(name), CCanoNmt::kStackSize), _nmt(nmt) {}
    // The thread ends before this part of the object goes: it calls `code`.
    ~Loop() override { terminate(); }

private:
    void code() override {
        _nmt._run.wait();
        _nmt.step();
    }
    CCanoNmt& _nmt;
};

class CCanoNmt::BootProcess final : public LoopProcess {
public:
    BootProcess(CCanoNmt& nmt, int priority, std::string name)
        : LoopProcess(priority, std::move(name), CCanoNmt::kStackSize), _nmt(nmt) {}
    // The thread ends before this part of the object goes: it calls `code`.
    ~BootProcess() override { terminate(); }

private:
    void code() override { _nmt._bootStep(); }
    CCanoNmt& _nmt;
};

class CCanoNmt::GuardProcess final : public DiscrProcess {
public:
    GuardProcess(CCanoNmt& nmt, int priority, std::string name, double period)
        : DiscrProcess(priority, std::move(name), period, CCanoNmt::kStackSize), _nmt(nmt) {}
    // The thread ends before this part of the object goes: it calls `code`.
    ~GuardProcess() override { terminate(); }

private:
    void code() override { _nmt._guardStep(); }
    CCanoNmt& _nmt;
};

class CCanoNmt::HeartbeatProcess final : public DiscrProcess {
public:
    HeartbeatProcess(CCanoNmt& nmt, int priority, std::string name, double period)
        : DiscrProcess(priority, std::move(name), period, CCanoNmt::kHeartbeatStackSize), _nmt(nmt) {}
    // The thread ends before this part of the object goes: it calls `code`.
    ~HeartbeatProcess() override { terminate(); }

private:
    void code() override { _nmt._heartbeatStep(); }
    CCanoNmt& _nmt;
};

CCanoNmt::CCanoNmt(CCanoStack& stack, std::string name)
    : _stack(stack),
      _name(std::move(name)),
      _loop(std::make_unique<Loop>(*this, childPriority(stack.priority()), _name)) {}

CCanoNmt::~CCanoNmt() {
    // The threads go first: they use everything else.
    _heartbeat.reset();
    _guard.reset();
    _boot.reset();
    _loop.reset();
}

void CCanoNmt::construct() {
    const NodeConfig& config = _stack.config();
    const CObjectDictionary& dictionary = _stack.dictionary();
    const int priority = childPriority(_stack.priority());
    const std::string& stackName = _stack.name();
    try {
        try {
            const std::uint32_t count = readParameter(dictionary, kNodeListIndex, 0, dict::DataType::U8);
            std::vector<NmtNodeRecord> nodes;
            for (std::uint32_t i = 1; i <= count; ++i) {
                const std::uint32_t id = readParameter(dictionary, kNodeListIndex, i, dict::DataType::U8);
                nodes.push_back(
                    {id, dictionary.getData(kNodeListIndex, i).name(), stateNumber(CanOpenState::NoCommonState)});
            }
            os::Lock lock(_nodesLock);
            _nodes = std::move(nodes);
        } catch (const canopen_errors& error) {
            criticalError(error);
            return;
        }
        if (config.nmtSlave) _subscriptions.push_back({kNmtCobId, Subscription::Command});
        bool monitoring = config.monitorNodes;
        if (config.bootMaster) {
            _boot = std::make_unique<BootProcess>(*this, priority, childName(stackName, "nmt:boot"));
            monitoring = true;
        }
        if (config.guardMaster) {
            _guard = std::make_unique<GuardProcess>(*this, priority, childName(stackName, "nmt:guard"),
                                                    periodOf(dictionary, kGuardTimeIndex));
            monitoring = true;
        } else if (config.heartbeatProducer) {
            _heartbeat = std::make_unique<HeartbeatProcess>(*this, priority, childName(stackName, "nmt:heartb"),
                                                            periodOf(dictionary, kHeartbeatTimeIndex));
        } else if (config.guardSlave) {
            _subscriptions.push_back({kErrorControlBase + _stack.nodeId(), Subscription::GuardRequest});
        }
        if (monitoring) {
            os::Lock lock(_nodesLock);
            for (const NmtNodeRecord& node : _nodes)
                _subscriptions.push_back({kErrorControlBase + node.nodeId, Subscription::ErrorControl});
        }
    } catch (const canopen_errors& error) {
        criticalError(error);  // a period object that cannot be read: what was made stays
    } catch (const kernel::Error&) {
        throw kernel::Error("Error in CCanoNmt::construct");  // a period of 0
    }
}

void CCanoNmt::start() {
    _run.set();
    _loop->start();
    if (_boot) _boot->start();
    if (_guard) _guard->start();
    if (_heartbeat) _heartbeat->start();
}

void CCanoNmt::stop() {
    _run.reset();
}

void CCanoNmt::end() {
    stop();
    if (_heartbeat) _heartbeat->terminate();
    if (_guard) _guard->terminate();
    if (_boot) _boot->terminate();
    _loop->terminate();
}

void CCanoNmt::_enter(std::uint32_t state) {
    const std::uint32_t previous = _stack.state();
    logs::get(logs::Can) << logs::Info << "[canopen] " << _stack.name() << ": " << stateLogText(state) << std::endl;
    _stack.storeState(state);
    if (state == stateNumber(CanOpenState::PreOperational) &&
        (previous == stateNumber(CanOpenState::Bootup) || previous == stateNumber(CanOpenState::Initializing)))
        sendBootup();
}

void CCanoNmt::setState(std::uint32_t state) {
    if (state >= 1 && state <= 7) _enter(state);
}

void CCanoNmt::sendBootup() {
    const NodeConfig& config = _stack.config();
    if (config.heartbeatProducer || config.guardSlave) _send(kErrorControlBase + _stack.nodeId(), {0x00}, 0);
}

bool CCanoNmt::_send(std::uint32_t id, std::initializer_list<std::uint8_t> data, int flag) {
    CanObj frame;
    frame.canid = id;
    frame.candata.len = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), frame.candata.data);
    return _stack.send(frame, flag);
}

void CCanoNmt::step() {
    const NodeConfig& config = _stack.config();
    const auto s = static_cast<CanOpenState>(_stack.state());
    if (config.autoOperational) {
        switch (s) {
            case CanOpenState::Bootup:
                _enter(stateNumber(CanOpenState::Initializing));
                return;
            case CanOpenState::Initializing:
                _enter(stateNumber(CanOpenState::PreOperational));
                return;
            case CanOpenState::PreOperational:
                _enter(stateNumber(CanOpenState::Operational));
                return;
            default:
                break;
        }
    } else if (config.nmtSlave) {
        if (s == CanOpenState::Bootup)
            _enter(stateNumber(CanOpenState::Initializing));
        else if (s == CanOpenState::Initializing)
            _enter(stateNumber(CanOpenState::PreOperational));
    }
    os::delay(kStepPause);
}

bool CCanoNmt::onFrame(const CanObj& frame) {
    for (const Subscribed& subscription : _subscriptions) {
        if (subscription.cobId != frame.canid) continue;
        bool taken = false;
        switch (subscription.kind) {
            case Subscription::GuardRequest:
                taken = _answerGuard();
                break;
            case Subscription::Command:
                taken = _obey(frame);
                break;
            case Subscription::ErrorControl:
                taken = _follow(frame);
                break;
        }
        if (taken) return true;
    }
    return false;
}

bool CCanoNmt::_answerGuard() {
    const std::int32_t code = errorControlCode(_stack.state());
    _toggle ^= kToggleBit;
    const auto data = static_cast<std::uint8_t>((code < 0 ? 0 : code) | _toggle);
    // The receive thread also reconnects the adapter: it must not wait here for ever on a sender that refuses.
    for (int attempt = 1; attempt <= kGuardAnswerTries; ++attempt) {
        if (_send(kErrorControlBase + _stack.nodeId(), {data}, 0)) break;
        if (attempt < kGuardAnswerTries) os::delay(kGuardAnswerRetry);
    }
    return true;
}

bool CCanoNmt::_obey(const CanObj& frame) {
    // A command needs its node byte; anything shorter (a guard-like request on the NMT identifier) is no command.
    if (frame.rtr || frame.candata.len < 2) return false;
    const std::uint32_t addressed = frame.candata.data[1];
    if (addressed != 0 && addressed != _stack.nodeId()) return false;
    switch (frame.candata.data[0]) {
        case Start:
            _enter(stateNumber(CanOpenState::Operational));
            break;
        case Stop:
            _enter(stateNumber(CanOpenState::Stopped));
            break;
        case EnterPreOperational:
            _enter(stateNumber(CanOpenState::PreOperational));
            break;
        case ResetNode:
            _enter(stateNumber(CanOpenState::Bootup));
            break;
        case ResetCommunication:
            _enter(stateNumber(CanOpenState::Initializing));
            break;
        default:
            break;
    }
    return true;
}

bool CCanoNmt::_monitors() const {
    const NodeConfig& config = _stack.config();
    return config.guardMaster || config.bootMaster || config.monitorNodes;
}

bool CCanoNmt::_follow(const CanObj& frame) {
    // A remote or empty frame carries no state: our own guard request, or a master's.
    if (!_monitors() || frame.rtr || frame.candata.len < 1) return false;
    std::uint32_t state = 0;
    switch (frame.candata.data[0] & ~kToggleBit) {
        case 0x00:
            state = 1;
            break;
        case 0x01:
            state = 2;
            break;
        case 0x02:
            state = 3;
            break;
        case 0x03:
            state = 4;
            break;
        case 0x04:
            state = 5;
            break;
        case 0x05:
            state = 6;
            break;
        case 0x7F:
            state = 7;
            break;
        default:
            break;
    }
    {
        os::Lock lock(_nodesLock);
        if (state != 0)
            for (NmtNodeRecord& node : _nodes)
                if (kErrorControlBase + node.nodeId == frame.canid.id) node.state = state;
    }
    if (_stack.config().bootMaster) _evaluateCommonState();
    return true;
}

void CCanoNmt::_evaluateCommonState() {
    constexpr std::uint32_t kNone = stateNumber(CanOpenState::NoCommonState);
    std::uint32_t common = stateNumber(CanOpenState::Undefined);
    {
        os::Lock lock(_nodesLock);
        for (const NmtNodeRecord& node : _nodes) {
            if (node.state < 1 || node.state > 7 ||
                (common != stateNumber(CanOpenState::Undefined) && node.state != common)) {
                common = kNone;
                break;
            }
            common = node.state;
        }
        _commonState = common;
    }
    if (common != kNone) _commonStateReady.set();
}

void CCanoNmt::_bootStep() {
    _run.wait();
    _commonStateReady.wait();
    // Taken: the next pass waits for the next evaluation instead of running round on the same one.
    _commonStateReady.reset();
    std::uint32_t common;
    {
        os::Lock lock(_nodesLock);
        common = _commonState;
    }
    if (_stack.state() != common) setState(common);
    if (common == stateNumber(CanOpenState::Stopped) || common == stateNumber(CanOpenState::PreOperational))
        _send(kNmtCobId, {Start, 0x00}, 0);
    os::delay(kBootPause);
}

void CCanoNmt::_guardStep() {
    _run.wait();
    for (const NmtNodeRecord& node : copyNodes()) {
        CanObj request;
        request.canid = kErrorControlBase + node.nodeId;
        _stack.send(request, 1);
    }
}

void CCanoNmt::_heartbeatStep() {
    _run.wait();
    const std::int32_t code = errorControlCode(_stack.state());
    if (code >= 0) _send(kErrorControlBase + _stack.nodeId(), {static_cast<std::uint8_t>(code)}, 0);
}

std::uint32_t CCanoNmt::nodeState(std::uint32_t nodeId) const {
    os::Lock lock(_nodesLock);
    for (const NmtNodeRecord& node : _nodes)
        if (node.nodeId == nodeId) return node.state;
    return stateNumber(CanOpenState::Undefined);
}

std::vector<NmtNodeRecord> CCanoNmt::copyNodes() const {
    os::Lock lock(_nodesLock);
    return _nodes;
}

std::string CCanoNmt::printNodes() const {
    std::ostringstream out;
    for (const NmtNodeRecord& node : copyNodes())
        out << node.nodeId << ":" << node.name << "= " << stateName(node.state) << "\n";
    return out.str();
}

}  // namespace canopen
