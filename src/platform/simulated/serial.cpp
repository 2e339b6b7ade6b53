// Serial lines of simulated time: `sim::connectPorts` joins two port numbers as a null-modem pair, and what one end
// writes lands at once in the other end's input, if that end is open (a line keeps nothing for a closed port). A
// port that is not paired does not open. Changed by the baton holder only.
#include "platform/serial.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/simulated/scheduler.h"
#include "platform/simulation.h"
#include "platform/thread.h"

namespace platform::serial {

class PortState {
public:
    explicit PortState(int portNumber) : number(portNumber) {}

    const int number;
    bool open = true;
    bool interrupted = false;  ///< an `interrupt` not yet met by a waiting read
    std::deque<unsigned char> input;
    WaitList readers;
};

namespace {

struct Lines {
    std::map<int, std::string> paths;
    std::map<int, int> partners;
    std::map<int, PortState*> open;  ///< the current opener of each number
};

Lines& lines() {
    static Lines table;
    return table;
}

void closeState(Scheduler& s, PortState& state) {
    state.open = false;
    s.notifyAll(state.readers);
    auto& open = lines().open;
    if (const auto found = open.find(state.number); found != open.end() && found->second == &state) open.erase(found);
}

}  // namespace

void setPortPath(int port, std::string devicePath) {
    Scheduler::instance().current();
    lines().paths[port] = std::move(devicePath);
}

std::string portPath(int port) {
    Scheduler::instance().current();
    const auto& paths = lines().paths;
    if (const auto found = paths.find(port); found != paths.end()) return found->second;
    return "/dev/ttyS" + std::to_string(port - 1);
}

Port::Port() = default;
Port::~Port() {
    close();
}

bool Port::open(int port, const Settings& /*settings*/) {
    close();
    Scheduler& s = Scheduler::instance();
    s.current();
    Lines& table = lines();
    if (!table.partners.contains(port)) return false;
    // The last opener owns the line, as with a shared device.
    if (const auto found = table.open.find(port); found != table.open.end()) closeState(s, *found->second);
    _state = std::make_shared<PortState>(port);
    table.open[port] = _state.get();
    return true;
}

bool Port::isOpen() const {
    return _state && _state->open;
}

void Port::close() {
    if (!_state) return;
    Scheduler& s = Scheduler::instance();
    s.current();
    closeState(s, *_state);
    _state.reset();
}

net::IoResult Port::read(void* buffer, std::size_t size, std::int64_t timeoutMs) {
    if (!_state) return {net::IoStatus::Closed, 0};
    const auto state = _state;
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    for (;;) {
        if (!state->open) return {net::IoStatus::Closed, 0};
        if (!state->input.empty() || size == 0) {
            const std::size_t n = std::min(size, state->input.size());
            std::copy_n(state->input.begin(), n, static_cast<unsigned char*>(buffer));
            state->input.erase(state->input.begin(), state->input.begin() + static_cast<std::ptrdiff_t>(n));
            return {net::IoStatus::Ok, n};
        }
        if (state->interrupted) {
            state->interrupted = false;
            return {net::IoStatus::Closed, 0};
        }
        const WakeReason reason = s.block(self, {"serial read", nullptr, deadline, true, &state->readers});
        if (reason == WakeReason::Cancelled) throw Cancelled{};
        s.checkpoint(self);
        if (reason == WakeReason::Timeout) return {net::IoStatus::Timeout, 0};
    }
}

std::int64_t Port::write(const void* data, std::size_t size) {
    if (!isOpen()) return -1;
    Scheduler& s = Scheduler::instance();
    s.current();
    Lines& table = lines();
    const auto partner = table.open.find(table.partners.at(_state->number));
    if (partner != table.open.end()) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        partner->second->input.insert(partner->second->input.end(), bytes, bytes + size);
        s.notifyAll(partner->second->readers);
    }
    return static_cast<std::int64_t>(size);
}

void Port::purge() {
    if (!_state) return;
    Scheduler::instance().current();
    _state->input.clear();
}

void Port::setDtr(bool /*on*/) {}

void Port::setRts(bool /*on*/) {}

void Port::interrupt() {
    if (!_state) return;
    Scheduler& s = Scheduler::instance();
    s.current();
    _state->interrupted = true;
    s.notifyAll(_state->readers);
}

}  // namespace platform::serial

namespace platform::sim {

void connectPorts(int portA, int portB) {
    Scheduler::instance().current();
    auto& partners = serial::lines().partners;
    for (const int port : {portA, portB}) {
        if (const auto old = partners.find(port); old != partners.end()) partners.erase(old->second);
    }
    partners[portA] = portB;
    partners[portB] = portA;
}

}  // namespace platform::sim
