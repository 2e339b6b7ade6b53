#pragma once
/// The records in which a timetable received from the ground travels through the system: the 8-byte frame of the
/// modem's timetable messages, the times and stations of the receiver's lists, the station record handed to the rest
/// of the system, and the receiver's counters. Plain values; whoever holds one guards it.
#include <array>
#include <cstdint>
#include <string>

namespace groundlink {

/// The payload of "DISP_SHED_A" (arrival times) and "DISP_SHED_DEP_A" (departure times), byte for byte.
struct SchedFrame {
    static constexpr std::uint8_t kNoTime = 88;  ///< the letter X in both time bytes: no time

    std::uint8_t schedNumber = 0;  ///< the timetable's number; 0 no timetable
    std::uint8_t index = 0;        ///< position in the list, from 1
    std::uint8_t count = 0;        ///< frames in the list
    std::uint32_t esr = 0;         ///< the station's ESR code, 24 bits on the wire
    std::uint8_t hours = 0;        ///< 0-23, or `kNoTime`
    std::uint8_t minutes = 0;      ///< 0-59, or `kNoTime`

    using Bytes = std::array<std::uint8_t, 8>;
    static SchedFrame unpack(const Bytes& bytes);
    Bytes pack() const;
    bool hasNoTime() const { return hours == kNoTime && minutes == kNoTime; }
    friend bool operator==(const SchedFrame&, const SchedFrame&) = default;
};

/// One time of a station as the lists keep it.
struct SchedTime {
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    /// s of the day; midnight is kept as 1.0 s so that 0 can stand for no time.
    double toSeconds() const;
    friend bool operator==(const SchedTime&, const SchedTime&) = default;
};

/// One station of a received list: an arrival frame fills the arrival, a departure frame the departure; the merged
/// list holds both.
struct SchedStop {
    SchedTime arrival;
    SchedTime departure;
    std::uint32_t esr = 0;
    friend bool operator==(const SchedStop&, const SchedStop&) = default;
};

/// One station of a timetable as the receiver hands it out.
struct SchedStation {
    std::uint32_t esr = 0;
    bool onRoute = false;         ///< on the loaded route (always, in the matched and the accepted lists)
    double arrival = 0.0;         ///< s of the day; 0.0 no time (first station), 1.0 midnight
    double departure = 0.0;       ///< s of the day; 0.0 no time (last station)
    std::uint32_t stationId = 0;  ///< the station in the route database; 0 none
    std::string name;             ///< empty in the lists of the receiver's `getSchedule`
    friend bool operator==(const SchedStation&, const SchedStation&) = default;
};

/// The receiver's reception counters; what each counts is the receiver's.
struct SchedFrameCounters {
    std::int32_t arrivalFrame = 0;
    std::int32_t departureFrame = 0;
    std::int32_t departureFrames = 0;
    std::int32_t arrivalFrames = 0;
    std::int32_t stations = 0;
};

}  // namespace groundlink
