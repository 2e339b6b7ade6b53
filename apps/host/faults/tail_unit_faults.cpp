#include "host/faults/tail_unit_faults.h"

#include <array>
#include <fmt/format.h>

#include "drivers/bhv/bhv_device.h"

namespace host::faults {
namespace {

/// Bytes of each garbage frame: the tail unit's frames are all of 8.
constexpr int kGarbageBytes = 8;
/// Program s after garbage from the tail unit's modem until the report tells what the system made of it: a few of
/// the unit's status polls, each of which takes what came before it.
constexpr double kTailGarbageSettle = 10.0;
/// The tail unit's counters of the frames that its link refused (bad sum, another system, another unit).
constexpr std::array kTailRefusalGroups = {"errors", "otherbhv"};

/// The sum of the tail unit's counters of refused frames.
int tailRefusals() {
    int sum = 0;
    for (const char* name : kTailRefusalGroups) {
        try {
            for (const auto& [counter, value] : driver::bhv::bhvStatistics().group(name).counters) sum += value;
        } catch (const std::exception&) {
            // The group comes with the unit's link; without it nothing was refused.
        }
    }
    return sum;
}

}  // namespace

bool TailUnitFaults::takes(const Fault& fault) const {
    return fault.kind == Kind::TailModemGarbage || fault.kind == Kind::TailModemTruncated;
}

void TailUnitFaults::inject(const Fault& f, const TraceSample& /*s*/, double now) {
    _underWay.push_back({now + kTailGarbageSettle, f, tailRefusals(), _trip.tail->unit.heard().size()});
    if (f.kind == Kind::TailModemGarbage)
        _sendGarbage(f);
    else
        _sendTruncated(f);
}

void TailUnitFaults::watch(const TraceSample& s) {
    for (auto it = _underWay.begin(); it != _underWay.end();) {
        if (s.t < it->end) {
            ++it;
            continue;
        }
        // The unit's link refused them as frames of no unit of its own, and the unit goes on answering.
        _trip.report.line(fmt::format(
            "seen the tail unit's link refuse {} frames, the system {} the unit", tailRefusals() - it->refusedBefore,
            _trip.tail->unit.heard().size() > it->requestsBefore ? "still polling" : "no longer polling"));
        it = _underWay.erase(it);
    }
}

/// Random bytes in whole frames, as from a modem gone wrong: the unit's link must refuse them without harm.
void TailUnitFaults::_sendGarbage(const Fault& f) {
    Random random(f.garbage);
    rig::Bytes bytes;
    for (int i = 0; i < f.frames * kGarbageBytes; ++i) bytes.push_back(static_cast<std::uint8_t>(random.next()));
    _trip.tail->modem.toLine(bytes);
}

/// Frames of the tail unit's own form, for its address, cut short after 1 to 7 bytes, as from a modem that loses
/// bytes: the unit's link must find its way back to whole frames.
void TailUnitFaults::_sendTruncated(const Fault& f) {
    Random random(f.garbage);
    rig::Bytes bytes;
    for (int i = 0; i < f.frames; ++i) {
        rig::Bytes frame = rig::SutpUnit::frame(
            *_trip.plan.tailUnit, static_cast<std::uint8_t>(random.next()), static_cast<std::uint8_t>(random.next()),
            static_cast<std::uint8_t>(random.next()), static_cast<std::uint8_t>(random.next()));
        frame.resize(static_cast<std::size_t>(random.between(1, kGarbageBytes - 1)));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    _trip.tail->modem.toLine(bytes);
}

}  // namespace host::faults
