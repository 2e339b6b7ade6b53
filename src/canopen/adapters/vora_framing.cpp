#include "canopen/adapters/vora_framing.h"

#include <algorithm>

namespace canopen::vora {

namespace {

void putWord(std::vector<std::uint8_t>& body, std::uint32_t word) {
    for (std::size_t i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> encode(std::uint32_t type, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> body;
    body.reserve(kBodyHeader + payload.size());
    putWord(body, type);
    putWord(body, 0);
    body.insert(body.end(), payload.begin(), payload.end());

    std::vector<std::uint8_t> stuffed = {kEscape, kStart};
    stuffed.reserve(2 * body.size() + 4);
    for (std::uint8_t byte : body) {
        stuffed.push_back(byte);
        if (byte == kEscape) stuffed.push_back(kEscape);
    }
    stuffed.push_back(kEscape);
    stuffed.push_back(kEnd);
    return stuffed;
}

Record recordOf(const CanObj& frame) {
    Record record{};
    for (std::size_t i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(frame.canid.id >> (8 * i));
    const std::size_t length = std::min<std::size_t>(frame.candata.len, CanData::kMaxLength);
    record[4] = frame.candata.len;
    std::copy_n(frame.candata.data, length, record.begin() + 7);
    return record;
}

std::optional<CanObj> frameOf(const Record& record) {
    if (record[4] > CanData::kMaxLength) return std::nullopt;
    CanObj frame;
    frame.canid = CanId(std::uint32_t{record[0]} | std::uint32_t{record[1]} << 8 | std::uint32_t{record[2]} << 16 |
                        std::uint32_t{record[3]} << 24);
    frame.candata.len = record[4];
    std::copy_n(record.begin() + 7, frame.candata.len, frame.candata.data);
    return frame;
}

}  // namespace canopen::vora
