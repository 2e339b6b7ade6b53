// The VEBR link's read path against any bytes from its modem: text lines, "RXP" lines with their frames, raw frames,
// and data-block frames (whitened and with a good CRC, so that the transfer's state machine is reached, not only
// the CRC check). The first input byte picks the instance, the role, the prot and prxt switches, and whether the
// rest is taken as a stream of lines or as block frames to dispatch; the link answers the frames that make a block
// frame due. Nothing the modem says may read or write out of bounds, allocate beyond the largest block, give a
// result outside the list, or leave a non-finite or negative ratio.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/util/crc.h"
#include "links/transports/link_tuning.h"
#include "links/vebr/vebr_link.h"

namespace {

class FuzzLine final : public links::ModemLine {
public:
    FuzzLine(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    links::ReadResult read(std::uint8_t* into, std::uint32_t count, double) override {
        std::uint32_t i = 0;
        for (; i < count && _at < _size; ++i) into[i] = _data[_at++];
        return i == count ? links::ReadResult::Ok : links::ReadResult::Timeout;
    }
    bool write(const std::uint8_t*, std::size_t) override { return true; }
    bool usedUp() const { return _at >= _size; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

void check(int result, std::initializer_list<int> allowed) {
    for (const int r : allowed)
        if (r == result) return;
    __builtin_trap();
}

/// Answers what the received frames made due, as the cycle would.
void answer(CVebrLink& link) {
    const int receiving = link.blockReceiveState();
    if (receiving == CVebrLink::kHeaderAckDue) link.sendBlockFrame(CVebrLink::kHeaderAck);
    if (receiving == CVebrLink::kDataAckDue) link.sendBlockFrame(CVebrLink::kDataAck);
    if (receiving == CVebrLink::kRepeatedAckDue) link.sendBlockFrame(CVebrLink::kRepeatedAck);
    if (link.blockSendState() == CVebrLink::kHeaderDue) link.sendBlockFrame(CVebrLink::kHeader);
    if (link.blockSendState() == CVebrLink::kDataDue) link.sendBlockFrame(CVebrLink::kData);
}

/// 18 input bytes become one block frame: its start character from the first, then bytes 1 to 17 as they come
/// (after the whitening) with the frame's CRC.
std::vector<std::uint8_t> blockFrame(const std::uint8_t* bytes) {
    static constexpr std::uint8_t kStarts[] = {0x2C, 0x2D, 0x2E, 0x3E, 0x2F, 0x2B};
    std::vector<std::uint8_t> frame(bytes, bytes + 18);
    frame[0] = kStarts[bytes[0] % 6];
    for (std::size_t i = 0; i < CVebrLink::kWhitening.size(); ++i) frame[4 + i] ^= CVebrLink::kWhitening[i];
    const std::uint16_t crc = util::crc16Arc(frame.data(), 18, 0xFFFF);
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto& tune = links::tuning();
    tune.pauseAfterReceive = 0;
    tune.pauseAfterSend = 0;
    tune.idlePause = 0;
    const std::uint8_t choice = data[0];
    CVebrLink& link = (choice & 1) ? CVebrLink::cqpskInstance() : CVebrLink::instance();
    const bool master = (choice & 2) != 0;
    link.setNetAddress({{0, static_cast<std::uint8_t>(master ? 1 : 2)}, static_cast<std::uint8_t>(master ? 1 : 0)});
    link.setProt((choice & 4) == 0);
    link.setPrxt((choice & 8) != 0);
    FuzzLine line(data + 1, size - 1);
    link.setLine(&line);
    if ((choice & 16) == 0) {
        while (!line.usedUp()) check(link.readInput(), {CVebrLink::kDone, CVebrLink::kDropped, CVebrLink::kRefused});
    } else {
        for (std::size_t at = 1; at + 18 <= size; at += 18) {
            const auto frame = blockFrame(data + at);
            check(link.dispatchFrame(frame.data(), frame.size()),
                  {CVebrLink::kDone, CVebrLink::kDropped, CVebrLink::kRefused});
            answer(link);
        }
    }
    link.setLine(nullptr);
    const double ratio = link.vswr();
    if (!std::isfinite(ratio) || ratio < 0.0 || link.receiveProgress() < 0.0 || link.receiveProgress() > 1.0)
        __builtin_trap();
    return 0;
}
