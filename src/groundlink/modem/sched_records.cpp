/*
 * Converts timetable frames to and from their eight payload bytes, and clock times to seconds of
 * the day.
 */
#include "groundlink/modem/sched_records.h"

namespace groundlink {

// Checks no ranges, so the `kNoTime` bytes pass through unchanged.
SchedFrame SchedFrame::unpack(const Bytes& b) {
    SchedFrame f;
    f.schedNumber = b[0];
    f.index = b[1];
    f.count = b[2];
    f.esr = static_cast<std::uint32_t>(b[3]) | static_cast<std::uint32_t>(b[4]) << 8 |
            static_cast<std::uint32_t>(b[5]) << 16;
    f.hours = b[6];
    f.minutes = b[7];
    return f;
}

// Bits of `esr` above the low 24 are lost.
SchedFrame::Bytes SchedFrame::pack() const {
    return {schedNumber,
            index,
            count,
            static_cast<std::uint8_t>(esr & 0xFF),
            static_cast<std::uint8_t>(esr >> 8 & 0xFF),
            static_cast<std::uint8_t>(esr >> 16 & 0xFF),
            hours,
            minutes};
}

// 00:00 gives 1.0 and 00:01 gives 60.0, so the midnight mark collides with no other minute. A
// default-constructed time also counts as midnight.
double SchedTime::toSeconds() const {
    constexpr double kMidnight = 1.0;  // s: 0 means no time
    if (hours == 0 && minutes == 0) return kMidnight;
    return hours * 3600.0 + minutes * 60.0;
}

}  // namespace groundlink
