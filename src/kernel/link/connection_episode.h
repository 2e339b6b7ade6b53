#pragma once
/// A link's run of failed connections, told once. The failure that opens a run (a refused connection, or one that the
/// peer lost or ended) is told at once; the ones that follow are only counted, and the connection that at last holds
/// for `kHeld` ends the run with its count, and so does a stop that cuts the run short. A peer that accepts each
/// connection and closes it at once would otherwise write one line for every try, thousands a second.
///
/// Used by the link's own process alone: no lock.
#include <cstdint>
#include <optional>
#include <utility>

#include "kernel/time/clock.h"

namespace kernel {

class ConnectionEpisode {
public:
    static constexpr double kHeld = 1.0;  // s of program time a connection holds to end a run

    /// A connection refused, lost or ended by the peer. @return true when it opens a run: the caller tells it
    bool fail() {
        _connectedAt.reset();
        return _failures++ == 0;
    }
    /// A connection was made.
    void connected() { _connectedAt = os::time(); }
    /// Whether failures are being counted.
    bool isOpen() const { return _failures > 0; }
    std::uint32_t failures() const { return _failures; }
    /// Program seconds the connection must still hold to end the run (0 when it has, or no run is open).
    double toHold() const {
        if (!isOpen() || !_connectedAt) return 0.0;
        const double left = kHeld - os::timeSince(*_connectedAt);
        return left > 0.0 ? left : 0.0;
    }
    /// Ends the run once the connection has held. @return the run's failures when it ends now, else 0
    std::uint32_t endIfHeld() {
        if (!isOpen() || !_connectedAt || toHold() > 0.0) return 0;
        return std::exchange(_failures, 0);
    }

    /// Ends the run at a stop of the link, held or not. @return the run's failures, 0 when none was open
    std::uint32_t endAtStop() {
        _connectedAt.reset();
        return std::exchange(_failures, 0);
    }

private:
    std::uint32_t _failures = 0;
    std::optional<double> _connectedAt;  ///< program time of the connection now made, s
};

}  // namespace kernel
