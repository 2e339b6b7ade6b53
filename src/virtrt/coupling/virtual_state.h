#pragma once
/// The cyclic state of one train of a virtual coupling: where it is, how fast it goes, how it brakes, and the one
/// command slot of the numbered command channel. Each train sends its own state in every work-mode message and keeps
/// the partner's last one.
///
/// The 12-byte body is the partner's layout, 96 bits written least significant bit first (`util::bitstream`):
/// x 17 bits of 10 m, v 11 bits of 0.1 km/h, the extreme-braking flag, 3 reserved bits, the command's 4 bytes, the
/// request and acknowledgement counters (4 bits each), the acceleration (6 signed bits of 0.01 or 0.05 m/s² and the
/// scale bit), the force (8 signed bits of 10 kN, offset by 16 towards traction), the brake-valve position (3 bits)
/// and the brake step (6 signed bits of 10 kPa). Values are rounded as the partner rounds them (floor of value + 0.5)
/// and clamped to their fields; a value that is not a finite number travels as 0.
///
/// A plain value copied by value; the communicator keeps its records under its own locks.
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <vector>

#include "facades/sensors.h"
#include "rt/messages/cmd_id.h"

namespace virtrt {

struct CVirtualRtState {
    static constexpr double kNever = -std::numeric_limits<double>::infinity();

    double x = 0.0;  ///< coordinate along the route, m
    double v = 0.0;  ///< m/s
    double a = 0.0;  ///< m/s²
    rt::CmdId cmd = rt::kNoCommand;
    std::int32_t reqCounter = 0;  ///< the counter of `cmd`
    std::int32_t ackCounter = 0;  ///< the counter of the partner's command last accepted
    sensors::kkm::Position kkmPos = sensors::kkm::Running;
    double f = 0.0;     ///< N: positive in traction, negative in electric braking
    double step = 0.0;  ///< Pa: how far the equalising reservoir stands below its charging pressure
    bool extreme = false;
    // Only in a received record; never on the wire.
    double rxTime = kNever;    ///< program time of receipt, s
    double ownXAtRx = kNever;  ///< the own coordinate at receipt, m

    /// The own train's state from its equipment; the command fields stay as they are.
    void fill();
    /// Writes the 12-byte body. @param forSulr  the SULR link turns a first data byte 0xFE into 0x7E: an `x` field
    ///                 whose low byte would be 0xFE goes one lower (10 m less), so that the partner reads what it can
    void write(std::vector<std::uint8_t>& body, bool forSulr) const;
    /// Reads a body; one shorter than 12 bytes throws the bit stream's "length!" and leaves the record as it was.
    void read(const std::vector<std::uint8_t>& body);
};

/// The wire size of the body, bytes.
inline constexpr std::size_t kVirtualStateSize = 12;

/// "Virt 12000/ 72.0  0.310 f=150 step= 0.5 (2!E) <cmd> (r:1) a:3".
std::ostream& operator<<(std::ostream& out, const CVirtualRtState& state);

}  // namespace virtrt
