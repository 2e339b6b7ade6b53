/*
 * Builds the ground side's messages, queues them for the modem and logs what the system sends
 * back. The functions in `ground` only turn stops, names, coaches and limits into 8-byte records;
 * the sending methods append those to a queue, which `take` empties from the front. In the other
 * direction `kindOf` names a frame by its identifier and `hear` appends it to a log that tests
 * search by kind. One lock guards both queue and log, so tests and the modem may call from
 * different threads.
 */
#include "rig/ground_server.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kernel/sync/lock.h"

namespace rig {

namespace {

constexpr std::size_t kPayload = 8;
constexpr std::size_t kListRecordBytes = 7;  // bytes 1 to 7 of a list message
constexpr std::size_t kCoachBytes = 5;
constexpr std::size_t kDriverHeader = 4;  // the amount counts the name's characters and these

std::uint8_t byte(unsigned v, int shift = 0) {
    return static_cast<std::uint8_t>((v >> shift) & 0xFFu);
}

GroundBytes padded(GroundBytes data) {
    // Also cuts data that is longer than the payload.
    data.resize(kPayload, 0);
    return data;
}

/// Records 1, 2 ... of a list: each the record number and the next seven bytes of `rest`.
void continuation(std::vector<GroundBytes>& records, const GroundBytes& rest) {
    // Ten remaining bytes give two records with 7 and 3 of them, the second filled with zeros; an
    // empty rest adds none.
    for (std::size_t at = 0; at < rest.size(); at += kListRecordBytes) {
        // The number is the count of records so far, so record 0 must already be in the list.
        GroundBytes r{static_cast<std::uint8_t>(records.size())};
        const auto end = rest.begin() + static_cast<std::ptrdiff_t>(std::min(rest.size(), at + kListRecordBytes));
        r.insert(r.end(), rest.begin() + static_cast<std::ptrdiff_t>(at), end);
        records.push_back(padded(std::move(r)));
    }
}

struct Named {
    std::uint32_t cobId;
    std::string_view kind;
};
// The system's transmit objects 18C1h-18CAh and 18CCh as the demo's CAN plan places them.
constexpr std::array<Named, 11> kSystemKinds{{
    {0x3C7, "RES_A"},
    {0x3C8, "ARRVL_A"},
    {0x3C9, "BLCK_A"},
    {0x3CA, "TRAIN_A"},
    {0x3CB, "TRAVEL_A"},
    {0x3CC, "SOFTWARE"},
    {0x3CD, "OZEMB_READY_A"},
    {0x3CE, "COUNTER"},
    {0x3CF, "LOAD_DATA"},
    {0x3D0, "DB"},
    {0x3D1, "TRAVEL_ALT"},
}};

}  // namespace

namespace ground {

// One frame for each stop, with its index from 1 and the total: the third of five stops carries 3
// and 5. The station number goes as three bytes, lowest first. Without stops there is no frame at
// all, whereas the other lists still have their record 0.
std::vector<GroundBytes> timetableList(bool arrival, std::uint8_t number, const std::vector<GroundStop>& stops) {
    std::vector<GroundBytes> frames;
    const auto count = static_cast<std::uint8_t>(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const GroundStop& s = stops[i];
        const GroundTime t = arrival ? s.arrival : s.departure;
        frames.push_back({number, static_cast<std::uint8_t>(i + 1), count, byte(s.esr), byte(s.esr, 8), byte(s.esr, 16),
                          t.hours, t.minutes});
    }
    return frames;
}

// Record 0 has room for three bytes of the name after its five header bytes. A name of 12 bytes
// gives the amount 16 and is split into 3, 7 and 2. Bytes are counted as passed in, so the name
// must already be in the encoding that the receiver expects.
std::vector<GroundBytes> driverList(std::uint32_t table, std::string_view name) {
    const GroundBytes chars(name.begin(), name.end());
    const std::size_t first = std::min<std::size_t>(3, chars.size());
    GroundBytes r0{0, static_cast<std::uint8_t>(kDriverHeader + chars.size()), byte(table), byte(table, 8),
                   byte(table, 16)};
    r0.insert(r0.end(), chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(first));
    std::vector<GroundBytes> records{padded(std::move(r0))};
    continuation(records, GroundBytes(chars.begin() + static_cast<std::ptrdiff_t>(first), chars.end()));
    return records;
}

// Coaches are laid end to end, five bytes each, and then cut into records without regard to where
// a coach ends. Record 0 holds exactly the first coach. With three coaches, record 1 holds the
// second and two bytes of the third, and record 2 the remaining three bytes.
std::vector<GroundBytes> coachList(std::uint8_t id, const std::vector<GroundCoach>& coaches) {
    GroundBytes all;
    for (const GroundCoach& c : coaches) {
        const auto hundredths = static_cast<unsigned>(std::lround(c.length * 100.0));
        all.insert(all.end(), {byte(c.kind), byte(c.kind, 8), c.weight, byte(hundredths),
                               static_cast<std::uint8_t>(c.empty ? 1 : 0)});
    }
    GroundBytes r0{0, static_cast<std::uint8_t>(coaches.size()), id};
    const std::size_t first = std::min(kCoachBytes, all.size());
    r0.insert(r0.end(), all.begin(), all.begin() + static_cast<std::ptrdiff_t>(first));
    std::vector<GroundBytes> records{padded(std::move(r0))};
    continuation(records, GroundBytes(all.begin() + static_cast<std::ptrdiff_t>(first), all.end()));
    return records;
}

std::vector<GroundBytes> limitsList(std::uint8_t number, const std::vector<GroundLimit>& limits) {
    // Record 0 carries only the list's number and the count of limits. Each limit then fills a
    // record of its own, so the record number is also the limit's position, counted from 1.
    std::vector<GroundBytes> records{padded({0, number, static_cast<std::uint8_t>(limits.size())})};
    for (const GroundLimit& l : limits) {
        // The two 4-bit values share a byte, the beginning in the low half: `pkBegin` 3 and
        // `pkEnd` 7 give 73h. Kilometre 300 goes as 2C 01.
        records.push_back({static_cast<std::uint8_t>(records.size()), byte(l.kmBegin), byte(l.kmBegin, 8),
                           byte(l.kmEnd), byte(l.kmEnd, 8),
                           static_cast<std::uint8_t>((l.pkBegin & 0x0F) | ((l.pkEnd & 0x0F) << 4)),
                           static_cast<std::uint8_t>(l.trainKind & 0x03), l.speed});
    }
    return records;
}

GroundBytes locoRecord(const GroundTrain& t) {
    return padded(
        {byte(t.locoNumber), byte(t.locoNumber, 8), byte(t.locoSeries), byte(t.locoSeries, 8), t.locoSection});
}

GroundBytes trainInfo1(const GroundTrain& t) {
    // The train number has 14 bits, low byte first: 5000 (1388h) goes as 88 13. Numbers above
    // 16383 lose their upper bits.
    return padded({byte(t.length), byte(t.length, 8), byte(t.weight), byte(t.weight, 8), byte(t.trainNumber),
                   static_cast<std::uint8_t>((t.trainNumber >> 8) & 0x3F)});
}

GroundBytes trainInfo2(const GroundTrain& t) {
    // The axle count has 10 bits: 300 goes as 2C 01, and 1023 is the largest that fits.
    return padded({t.coaches, t.coachesWithoutBrakes, byte(t.axles), static_cast<std::uint8_t>((t.axles >> 8) & 0x03),
                   t.maxSpeed});
}

}  // namespace ground

// The view points to a string literal and so stays valid; an unknown identifier gives an empty
// one.
std::string_view GroundServer::kindOf(std::uint32_t cobId) {
    const auto* it = std::ranges::find(kSystemKinds, cobId, &Named::cobId);
    return it == kSystemKinds.end() ? std::string_view{} : it->kind;
}

void GroundServer::send(GroundKind kind, GroundBytes data) {
    os::Lock lock(_lock);
    _queue.push_back({kind, padded(std::move(data))});
}

void GroundServer::_sendAll(GroundKind kind, const std::vector<GroundBytes>& records, const std::vector<int>& skip,
                            bool burst) {
    // Held for the whole list, so that messages from another thread cannot fall between its
    // records.
    os::Lock lock(_lock);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Timetable frames are counted from 1 by their index byte, list records from 0 by their number.
        const int number =
            kind == GroundKind::DispShedA || kind == GroundKind::DispShedDepA ? records[i][1] : records[i][0];
        // Skipping leaves a gap and renumbers nothing: without number 2, records 0 to 3 go out as
        // 0, 1, 3, and the amount in record 0 still speaks of the full list.
        if (std::ranges::find(skip, number) == skip.end()) _queue.push_back({kind, records[i], burst});
    }
}

void GroundServer::sendTimetable(std::uint8_t number, const std::vector<GroundStop>& stops, bool burst) {
    // All arrivals are queued before the departures. `take` joins neighbouring burst frames, so
    // with `burst` both lists leave as one burst unless another thread queues a plain message
    // between them.
    for (const bool arrival : {true, false})
        _sendAll(arrival ? GroundKind::DispShedA : GroundKind::DispShedDepA,
                 ground::timetableList(arrival, number, stops), {}, burst);
}

void GroundServer::sendTimetableList(bool arrival, std::uint8_t number, const std::vector<GroundStop>& stops,
                                     const std::vector<int>& skip) {
    _sendAll(arrival ? GroundKind::DispShedA : GroundKind::DispShedDepA, ground::timetableList(arrival, number, stops),
             skip);
}

void GroundServer::sendInterleavedTimetable(std::uint8_t number, const std::vector<GroundStop>& stops) {
    const auto arrivals = ground::timetableList(true, number, stops);
    const auto departures = ground::timetableList(false, number, stops);
    // One hold of the lock keeps the pairs together: arrival 1, departure 1, arrival 2, departure
    // 2. Both lists have one frame for each stop, so one index serves both.
    os::Lock lock(_lock);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        _queue.push_back({GroundKind::DispShedA, arrivals[i]});
        _queue.push_back({GroundKind::DispShedDepA, departures[i]});
    }
}

void GroundServer::sendDriver(std::uint32_t table, std::string_view name) {
    _sendAll(GroundKind::AsoupDriver, ground::driverList(table, name), {});
}

void GroundServer::sendComposition(const GroundTrain& train, std::uint8_t id, const std::vector<GroundCoach>& coaches,
                                   const std::vector<int>& skip) {
    // The three single messages always go out; `skip` applies only to the coach records, where 0
    // drops the header record.
    send(GroundKind::SvltrLoc, ground::locoRecord(train));
    send(GroundKind::AsoupTrainInfo1, ground::trainInfo1(train));
    send(GroundKind::AsoupTrainInfo2, ground::trainInfo2(train));
    _sendAll(GroundKind::AsoupTrainCoaches, ground::coachList(id, coaches), skip);
}

void GroundServer::sendLimits(std::uint8_t number, const std::vector<GroundLimit>& limits) {
    _sendAll(GroundKind::Limits, ground::limitsList(number, limits), {});
}

std::size_t GroundServer::pending() const {
    os::Lock lock(_lock);
    // Frames that the modem has taken no longer count, even while their burst is still being sent.
    return _queue.size();
}

std::vector<GroundHeard> GroundServer::heard() const {
    os::Lock lock(_lock);
    return _heard;
}

std::vector<GroundHeard> GroundServer::heard(std::string_view kind) const {
    std::vector<GroundHeard> of;
    // `heard()` returns a copy, so moving entries out of it leaves the log intact.
    for (GroundHeard& h : heard())
        if (h.kind == kind) of.push_back(std::move(h));
    return of;
}

std::optional<GroundBytes> GroundServer::last(std::string_view kind) const {
    os::Lock lock(_lock);
    // Searches from the end, so the newest message of the kind is found first.
    const auto it = std::ranges::find(_heard.rbegin(), _heard.rend(), kind, &GroundHeard::kind);
    if (it == _heard.rend()) return std::nullopt;
    return it->data;
}

std::size_t GroundServer::count(std::string_view kind) const {
    os::Lock lock(_lock);
    return static_cast<std::size_t>(std::ranges::count(_heard, kind, &GroundHeard::kind));
}

void GroundServer::forget() {
    os::Lock lock(_lock);
    // Only the log is cleared; queued messages still go out.
    _heard.clear();
}

std::vector<GroundFrame> GroundServer::take() {
    os::Lock lock(_lock);
    std::vector<GroundFrame> taken;
    // A plain message is taken alone, a burst as far as its frames run on. From plain, burst,
    // burst, plain, three calls take 1, 2 and 1 frames. Two bursts queued one after the other come
    // out as one, and an empty queue gives an empty list.
    do {
        if (_queue.empty()) break;
        taken.push_back(std::move(_queue.front()));
        _queue.pop_front();
    } while (taken.back().burst && !_queue.empty() && _queue.front().burst);
    return taken;
}

void GroundServer::hear(double time, std::string_view kind, GroundBytes data) {
    os::Lock lock(_lock);
    // The kind is stored as a string of its own, so the log does not depend on the caller's view.
    _heard.push_back({time, std::string(kind), std::move(data)});
}

}  // namespace rig
