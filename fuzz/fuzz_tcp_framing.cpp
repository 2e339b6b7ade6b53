// Both framings of the CAN links on any byte stream. The CAN over TCP decoder must give the same frames however the
// stream is cut, and each frame must pack back to its own bytes; every message that the VORA receiver gathers must
// come out of its own stuffed form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "canopen/adapters/can_tcp_frame.h"
#include "canopen/adapters/vora_framing.h"

namespace {

using namespace canopen;

// When a feed is refused, valid turns false and frames keeps what the decoder had handed over up
// to then.
struct Decoded {
    std::vector<CanObj> frames;
    bool valid = true;
};

// Feeds one fresh decoder in pieces of cut bytes, so 10 bytes with a cut of 4 go in as 4, 4 and 2.
// The cut must not be 0, or pos would never advance.
Decoded decode(std::span<const std::uint8_t> stream, std::size_t cut) {
    tcpframe::CanTcpDecoder decoder;
    Decoded result;
    for (std::size_t pos = 0; pos < stream.size() && result.valid; pos += cut) {
        const std::size_t n = std::min(cut, stream.size() - pos);
        result.valid = decoder.feed(stream.subspan(pos, n), [&](const CanObj& f) { result.frames.push_back(f); });
    }
    return result;
}

// Data bytes beyond the length are ignored. The lengths are compared first because std::equal
// takes its count from a alone.
bool sameFrame(const CanObj& a, const CanObj& b) {
    if (a.canid.id != b.canid.id || a.rtr != b.rtr || a.candata.len != b.candata.len) return false;
    return std::equal(a.candata.data, a.candata.data + a.candata.len, b.candata.data);
}

void checkCanTcp(std::span<const std::uint8_t> stream, std::size_t cut) {
    // The added 1 puts the whole stream into a single feed and keeps the step above 0 when the
    // stream is empty.
    const Decoded whole = decode(stream, stream.size() + 1);
    const Decoded pieces = decode(stream, cut);
    // Equal counts are required before the loop below uses one index for both lists.
    if (whole.valid != pieces.valid || whole.frames.size() != pieces.frames.size()) std::abort();
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        const CanObj& frame = whole.frames[i];
        if (!sameFrame(frame, pieces.frames[i]) || frame.candata.len > CanData::kMaxLength) std::abort();
        tcpframe::Packed packed;
        const std::size_t n = tcpframe::encode(frame, packed);
        const Decoded again = decode(std::span(packed.data(), n), 1);
        if (!again.valid || again.frames.size() != 1 || !sameFrame(again.frames[0], frame)) std::abort();
    }
}

void checkVora(std::span<const std::uint8_t> stream) {
    vora::Receiver receiver;
    for (std::uint8_t byte : stream) {
        receiver.feed(byte, [](vora::Message&& message) {
            // The encoder is given only the type and payload, so a message with a non-zero word
            // could not be compared in full.
            if (message.payload.size() > vora::kMaxPayload || message.word != 0) return;
            const std::vector<std::uint8_t> stuffed = vora::encode(message.type, message.payload);
            vora::Receiver again;
            int count = 0;
            for (std::uint8_t b : stuffed)
                again.feed(b, [&](vora::Message&& back) {
                    ++count;
                    if (back.type != message.type || back.payload != message.payload) std::abort();
                });
            // The comparison sits in the callback and would pass unnoticed if no message came
            // back; the count catches that, and duplicates too.
            if (count != 1) std::abort();
        });
    }
    // Reads the same bytes again as back-to-back records; a remainder shorter than one record is
    // left out.
    for (std::size_t pos = 0; pos + vora::kRecordSize <= stream.size(); pos += vora::kRecordSize) {
        vora::Record record;
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(pos), vora::kRecordSize, record.begin());
        if (const std::optional<CanObj> frame = vora::frameOf(record)) {
            if (frame->candata.len > CanData::kMaxLength) std::abort();
            const vora::Record back = vora::recordOf(*frame);
            // Only the first five bytes have to survive the round trip.
            if (!std::equal(back.begin(), back.begin() + 5, record.begin())) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Gives 1 to 16: a first byte of 35 leaves 3, so the cut is 4.
    const std::size_t cut = 1 + data[0] % 16;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    checkCanTcp(stream, cut);
    checkVora(stream);
    return 0;
}
