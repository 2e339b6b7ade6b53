// The decoders of the messages between locomotives against any body and any command id: the first input byte picks
// the protocol version, the rest is the body as a link hands it over (of any length). Nothing may crash or read
// beyond the body, a short body is refused with the bit stream's error alone, no value that comes out is other than
// a finite number, and what was read encodes to a body that reads back to the same encoding.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "kernel/error.h"
#include "rt/messages/cmd_id.h"
#include "rt/messages/state_records.h"
#include "rt/messages/syncro_info.h"

namespace {

using Body = std::array<std::uint8_t, rt::kMessageBodySize>;

void mustBeFinite(double value) {
    if (!std::isfinite(value)) std::abort();
}

void check(const rt::CmdId& id) {
    for (const double value : {id.pressure(), id.velocity(), id.acceleration(), id.force(), id.forceSpeed(), id.speed(),
                               id.distance(), id.coordinate()})
        mustBeFinite(value);
    if (rt::cmdName(id.code()).empty()) std::abort();
}

void check(const rt::CRTMainStates&) {}

void check(const rt::CRTTractBrakeInfo& tb) {
    mustBeFinite(tb.tractn);
}

void check(const rt::CRTMasterState& s) {
    mustBeFinite(s.vlim);
    check(s.tb);
    for (const auto& id : s.cmd) check(id);
}

void check(const rt::CRTSlaveState& s) {
    mustBeFinite(s.Pers);
    mustBeFinite(s.Plin);
    check(s.tb);
    check(s.cmd);
}

void check(const rt::CRTSyncroInfo&) {}

/// Reads a record with the version (the synchronisation record has none), checks it, prints it and encodes it.
template <class Record>
bool decode(const std::uint8_t* bytes, std::size_t size, int version, Body& encoded) {
    std::vector<std::uint8_t> copy(bytes, bytes + size);
    util::bitstream in{copy.data(), static_cast<std::uint32_t>(copy.size()), 0};
    util::bitstream out{encoded.data(), static_cast<std::uint32_t>(encoded.size()), 0};
    Record record;
    try {
        if constexpr (requires { record.read(in); })
            record.read(in);
        else
            record.read(in, version);
    } catch (const kernel::Error&) {
        if (size >= rt::kMessageBodySize) std::abort();  // a whole body always reads
        return false;
    }
    check(record);
    std::ostringstream text;
    text << record;
    encoded = {};
    if constexpr (requires { record.write(out); })
        record.write(out);
    else
        record.write(out, version);
    return true;
}

template <class Record>
void roundTrip(const std::vector<std::uint8_t>& body, int version) {
    Body first{};
    if (!decode<Record>(body.data(), body.size(), version, first)) return;
    Body second{};
    if (!decode<Record>(first.data(), first.size(), version, second) || first != second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int version = data[0] % 16;
    const std::vector<std::uint8_t> body(data + 1, data + size);
    if (body.size() >= 4) {
        const rt::CmdId id = rt::makeCmdId(body[0], body[1], body[2], body[3]);
        check(id);
        std::ostringstream text;
        text << id;
    }
    roundTrip<rt::CRTMasterState>(body, version);
    roundTrip<rt::CRTSlaveState>(body, version);
    roundTrip<rt::CRTSyncroInfo>(body, version);
    return 0;
}
