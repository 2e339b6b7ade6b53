// Serial lines of simulated time: `sim::connectPorts` joins two port numbers as a null-modem pair, and what one end
// writes lands at once in the other end's input, if that end is open (a line keeps nothing for a closed port). A
// port that is not paired does not open. In a pair of systems `sim::cableToPeer` joins a port with one of the
// other system: what is written there reaches the other at the same simulated time. Changed by the baton holder
// only.
#include "platform/serial.h"

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

#include "platform/simulated/pair.h"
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
    std::map<int, int> cables;       ///< port of the other system of a pair, by own port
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
    if (const auto found = open.find(state.number); found != open.end() && found->second == &state) {
        open.erase(found);
        if (Pair* pair = currentPair()) pair->setSerialOpen(state.number, false);
    }
}

/// Appends bytes to an open port's input and wakes its readers.
void feed(Scheduler& s, PortState& to, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    to.input.insert(to.input.end(), bytes, bytes + size);
    s.notifyAll(to.readers);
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
    const bool cabled = table.cables.contains(port) && currentPair() != nullptr;
    if (!table.partners.contains(port) && !cabled) return false;
    // The last opener owns the line, as with a shared device.
    if (const auto found = table.open.find(port); found != table.open.end()) closeState(s, *found->second);
    _state = std::make_shared<PortState>(port);
    table.open[port] = _state.get();
    if (cabled) currentPair()->setSerialOpen(port, true);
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
    if (const auto partner = table.partners.find(_state->number); partner != table.partners.end()) {
        if (const auto far = table.open.find(partner->second); far != table.open.end())
            feed(s, *far->second, data, size);
    } else if (const auto cable = table.cables.find(_state->number); cable != table.cables.end()) {
        Pair* pair = currentPair();
        if (pair != nullptr && pair->peerHasSerialOpen(cable->second))
            pair->send(s, Pair::ItemKind::SerialBytes, static_cast<std::uint16_t>(cable->second), 0, data, size,
                       _state->number);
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

void cableToPeer(int port, int peerPort) {
    Scheduler::instance().current();
    if (port < 1 || port > 255 || peerPort < 1 || peerPort > 255)
        throw std::invalid_argument("a cable joins ports 1 to 255");
    serial::lines().cables[port] = peerPort;
}

}  // namespace platform::sim

namespace platform {

void deliverSerialBytes(Scheduler& s, int toPort, std::string_view bytes) {
    auto& open = serial::lines().open;
    if (const auto found = open.find(toPort); found != open.end())
        serial::feed(s, *found->second, bytes.data(), bytes.size());
}

}  // namespace platform
