#pragma once
/// The ground server behind the simulated data modem: a scripted peer. A test (or a trip) tells it what to send to
/// the locomotive, as whole lists or single messages, and reads what the locomotive sent it; it decides nothing of
/// its own. Its messages travel as the modem's 8-byte payloads, packed here from the wire layouts of the ground
/// protocol, not with the system's code, so that a fault there cannot cancel out.
///
/// Threads: the test's thread queues messages and reads; the modem's task takes the queue and hands over what the
/// system sent. `_lock` guards both records.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/sync/mutex.h"

namespace rig {

using GroundBytes = std::vector<std::uint8_t>;

/// The kinds that the modem delivers to the system, in the order of its receive objects (index 14C0h + kind).
enum class GroundKind : std::uint8_t {
    DispShedA,             ///< an arrival frame of a timetable
    DispShedDepA,          ///< a departure frame
    SvltrLocation,         ///< the modem's satellite position
    SvltrTravel,           ///< the modem's speed
    AheadBusy,             ///< the train ahead
    DispSchedCommStatesA,  ///< the modem's link and data states
    AsoupDriver,           ///< a record of the driver list
    AsoupTrainInfo1,       ///< length, weight, train number
    AsoupTrainInfo2,       ///< coaches, axles, maximum speed
    AsoupTrainCoaches,     ///< a record of the coach list
    Limits,                ///< a record of the limits list
    SvltrTime,             ///< the modem's clock
    SvltrSoftware,         ///< the modem's software version
    SvltrLoc,              ///< the locomotive's number and series
};

/// One payload from the ground to the locomotive.
struct GroundFrame {
    GroundKind kind;
    GroundBytes data;    ///< 8 bytes
    bool burst = false;  ///< one of a burst: carried with its neighbours at the bus's pace
};

/// A message that the system sent to the ground.
struct GroundHeard {
    double time;       ///< program s of arrival
    std::string kind;  ///< its name: "OZEMB_READY_A", "RES_A", "ARRVL_A" ...
    GroundBytes data;
};

/// Hours and minutes of a timetable time; 88, 88 is none.
struct GroundTime {
    std::uint8_t hours = 88;
    std::uint8_t minutes = 88;
};
inline constexpr GroundTime kNoGroundTime{};

/// One station of a timetable as the ground sends it.
struct GroundStop {
    std::uint32_t esr;  ///< six decimal digits
    GroundTime arrival;
    GroundTime departure;
};

/// One coach of a composition as the train-information system describes it.
struct GroundCoach {
    std::uint16_t kind = 0;   ///< the coach kind code
    std::uint8_t weight = 0;  ///< t
    double length = 0.0;      ///< conventional cars, in hundredths on the wire
    bool empty = false;
};

/// The general data of a composition.
struct GroundTrain {
    std::uint16_t locoNumber = 0;
    std::uint16_t locoSeries = 0;
    std::uint8_t locoSection = 0;
    std::uint16_t length = 0;       ///< m
    std::uint16_t weight = 0;       ///< t
    std::uint16_t trainNumber = 0;  ///< 14 bits
    std::uint8_t coaches = 0;
    std::uint8_t coachesWithoutBrakes = 255;  ///< 255 stands for none
    std::uint16_t axles = 0;                  ///< 10 bits
    std::uint8_t maxSpeed = 255;              ///< km/h; 255 stands for none
};

/// One limit of a limits list.
struct GroundLimit {
    std::uint16_t kmBegin = 0;
    std::uint8_t pkBegin = 0;  ///< 4 bits
    std::uint16_t kmEnd = 0;
    std::uint8_t pkEnd = 0;      ///< 4 bits
    std::uint8_t trainKind = 0;  ///< 0 loaded, 1 empty wagons, 2 empty tank cars
    std::uint8_t speed = 0;      ///< km/h
};

/// The payloads of the ground's lists, one message each. Byte 0 of a list message is its record number from 0.
namespace ground {
/// A timetable list: frame i (from 1) of `count` carries station i with its arrival or departure time.
std::vector<GroundBytes> timetableList(bool arrival, std::uint8_t number, const std::vector<GroundStop>& stops);
/// The driver list: table number and name (code page 1251 bytes, one a character).
std::vector<GroundBytes> driverList(std::uint32_t table, std::string_view name);
/// The coach list: record 0 announces the coaches and the list's id, the 5-byte coach records run on without gaps.
std::vector<GroundBytes> coachList(std::uint8_t id, const std::vector<GroundCoach>& coaches);
/// The limits list: record 0 its number and count, record k limit k.
std::vector<GroundBytes> limitsList(std::uint8_t number, const std::vector<GroundLimit>& limits);
GroundBytes locoRecord(const GroundTrain& train);
GroundBytes trainInfo1(const GroundTrain& train);
GroundBytes trainInfo2(const GroundTrain& train);
}  // namespace ground

class GroundServer {
public:
    /// The name of a message that the system sends, by its transmit object's CAN identifier; empty when it is none.
    static std::string_view kindOf(std::uint32_t cobId);

    // What the ground sends: queued, the modem carries one message after the other at its pace.
    void send(GroundKind kind, GroundBytes data);
    /// Both lists of a timetable, the arrivals first; in a burst, all their frames back to back.
    void sendTimetable(std::uint8_t number, const std::vector<GroundStop>& stops, bool burst = false);
    /// One list of a timetable without the frames whose indexes (from 1) `skip` names.
    void sendTimetableList(bool arrival, std::uint8_t number, const std::vector<GroundStop>& stops,
                           const std::vector<int>& skip = {});
    /// Both lists of a timetable frame by frame, each arrival frame followed by the departure frame of the same
    /// station, as the ground sends its reception test's timetable.
    void sendInterleavedTimetable(std::uint8_t number, const std::vector<GroundStop>& stops);
    void sendDriver(std::uint32_t table, std::string_view name);
    /// The composition in the order the ground sends it: the locomotive, both general records, the coaches; the
    /// coach records whose numbers `skip` names are left out.
    void sendComposition(const GroundTrain& train, std::uint8_t id, const std::vector<GroundCoach>& coaches,
                         const std::vector<int>& skip = {});
    void sendLimits(std::uint8_t number, const std::vector<GroundLimit>& limits);
    /// Messages still waiting for the modem.
    std::size_t pending() const;

    // What the system sent.
    std::vector<GroundHeard> heard() const;
    std::vector<GroundHeard> heard(std::string_view kind) const;
    std::optional<GroundBytes> last(std::string_view kind) const;
    std::size_t count(std::string_view kind) const;
    void forget();

    // The modem's side.
    /// The next message, or every message of the burst that it begins; empty when none waits.
    std::vector<GroundFrame> take();
    void hear(double time, std::string_view kind, GroundBytes data);

private:
    void _sendAll(GroundKind kind, const std::vector<GroundBytes>& records, const std::vector<int>& skip,
                  bool burst = false);

    mutable os::CMutex _lock{"GroundServer"};
    std::deque<GroundFrame> _queue;
    std::vector<GroundHeard> _heard;
};

}  // namespace rig
