/*
 * Plays the modem on one periodic task: each period sends the reports that are due and fetches a
 * message or a whole burst from the ground server, and a burst is then worked off one frame per
 * pass. The other direction arrives in `onFrame`, on whichever thread is distributing the bus's
 * frames, and goes straight to the server's log. Sending can call other nodes within the same
 * call, which is why frames are collected under the lock and sent after it.
 */
#include "rig/ground_modem.h"

#include <iterator>
#include <vector>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "rig/pacer.h"

namespace rig {

namespace {

std::uint8_t byte(std::uint32_t v, int shift) {
    return static_cast<std::uint8_t>((v >> shift) & 0xFFu);
}

}  // namespace

void GroundModem::Ticker::body() {
    Pacer pacer(kFramePeriod, os::time());
    for (;;) {
        // Waits count whole milliseconds: a burst waits its period from one frame to the next, not for a deadline
        // that may lie less than a millisecond ahead.
        if (_modem._isBursting())
            os::delay(kBurstPeriod);
        else
            os::delayUntil(pacer.deadline());
        // During a burst the loop wakes far more often than once a period; this check keeps
        // reports on their normal pace meanwhile.
        if (os::time() >= pacer.deadline()) {
            pacer.tick(os::time());
            _modem._tick();
        }
        _modem._burstStep();
    }
}

GroundModem::GroundModem(CanGateway& bus, GroundServer& server) : _bus(bus), _server(server) {
    _bus.attach(this);
}

GroundModem::~GroundModem() {
    // The task uses the bus and this object's members, so it is ended before anything is taken
    // down.
    _ticker.terminate();
    _bus.detach(this);
}

void GroundModem::start() {
    _ticker.start();
}

void GroundModem::setSilent(bool silent) {
    os::Lock lock(_lock);
    _silent = silent;
}

void GroundModem::setStates(const GroundModemStates& states) {
    os::Lock lock(_lock);
    _states = states;
}

GroundModemStates GroundModem::states() const {
    os::Lock lock(_lock);
    return _states;
}

void GroundModem::setVersion(std::optional<std::array<std::uint8_t, 4>> version) {
    os::Lock lock(_lock);
    _version = version;
}

void GroundModem::setLocation(std::optional<std::pair<std::int32_t, std::uint32_t>> location) {
    os::Lock lock(_lock);
    _location = location;
}

BusFrame GroundModem::_frame(GroundKind kind, GroundBytes data) {
    // Shorter data is filled with zeros, longer data is cut to 8 bytes.
    data.resize(8, 0);
    return {kFirstObject + static_cast<std::uint32_t>(kind), false, false, std::move(data)};
}

void GroundModem::_tick() {
    std::vector<BusFrame> out;
    {
        os::Lock lock(_lock);
        // Returns before `take`, so the messages stay queued in the server.
        if (_silent) return;
        const double now = os::time();
        // Half a frame period of tolerance: without it, a tick 0.999 s after the last report would
        // put the next one off by another 0.05 s. The initial `_lastReport` makes the first tick
        // report at once.
        if (now - _lastReport >= kStatePeriod - kFramePeriod / 2) {
            _lastReport = now;
            const GroundModemStates& s = _states;
            out.push_back(_frame(GroundKind::DispSchedCommStatesA,
                                 {s.link, s.schedule, s.driver, s.limits, s.gsmQuality, s.train, 0, 0}));
            if (_version)
                out.push_back(_frame(GroundKind::SvltrSoftware,
                                     {(*_version)[0], (*_version)[1], (*_version)[2], (*_version)[3]}));
            if (_location) {
                const auto [latitude, longitude] = *_location;
                // The cast keeps the two's complement bits: -2 goes out as FE FF FF FF.
                const auto lat = static_cast<std::uint32_t>(latitude);
                out.push_back(_frame(GroundKind::SvltrLocation,
                                     {byte(lat, 0), byte(lat, 8), byte(lat, 16), byte(lat, 24), byte(longitude, 0),
                                      byte(longitude, 8), byte(longitude, 16), byte(longitude, 24)}));
            }
        }
    }
    // A burst owns the modem's side of the ground link until its last frame has gone.
    if (_burst.empty()) {
        std::vector<GroundFrame> next = _server.take();
        // A burst may consist of a single frame, so the flag is checked as well as the size.
        if (next.size() == 1 && !next.front().burst) {
            out.push_back(_frame(next.front().kind, std::move(next.front().data)));
        } else if (!next.empty()) {
            _burst.assign(std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
            _burstFrames = 0;
        }
    }
    for (const BusFrame& f : out) _bus.send(f, this);
}

bool GroundModem::_isBursting() const {
    os::Lock lock(_lock);
    return !_burst.empty() && !_silent;  // a silent modem's burst waits, as the server's other messages do
}

void GroundModem::_burstStep() {
    if (!_isBursting()) return;
    constexpr unsigned kSpeedBits = 0x1FF;  // km/h, 9 bits
    // Counted up before use, so the first frame follows speed 1. The count wraps at 9 bits: frame
    // 511 follows speed 511, frame 512 speed 0.
    const unsigned speed = ++_burstFrames & kSpeedBits;
    _bus.send(_frame(GroundKind::SvltrTravel, {byte(speed, 0), byte(speed, 8)}), this);
    GroundFrame next = std::move(_burst.front());
    _burst.pop_front();
    _bus.send(_frame(next.kind, std::move(next.data)), this);
}

void GroundModem::onFrame(const BusFrame& frame, CanGateway&) {
    const std::string_view kind = GroundServer::kindOf(frame.id);
    // Identifiers outside the system's own, such as those of other nodes, have an empty kind and
    // are ignored.
    if (kind.empty() || frame.rtr) return;
    {
        os::Lock lock(_lock);
        if (_silent) return;
    }
    _server.hear(os::time(), kind, frame.data);
}

}  // namespace rig
