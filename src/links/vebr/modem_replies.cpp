#include "links/vebr/modem_replies.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace links::vebr {

namespace {

constexpr std::size_t kRxpLengthAt = 5;
constexpr std::size_t kRxpSignalAt = 8;
constexpr std::size_t kRxpShortestWithSignal = 12;  // bytes of a line that carries the signal level
constexpr std::size_t kReplyTailAt = 3;             // of "NUM", "PRO", "PRX"
constexpr std::size_t kErrorCodeAt = 6;
constexpr std::size_t kVswrAt = 4;
constexpr std::size_t kRssiAt = 7;
// What a reply without a readable number stores.
constexpr int kNoErrorCode = 255;
constexpr double kNoRatio = 10.0;

bool startsWith(std::string_view line, std::string_view text) {
    return line.substr(0, text.size()) == text;
}

std::string_view from(std::string_view line, std::size_t offset) {
    return offset < line.size() ? line.substr(offset) : std::string_view{};
}

std::string_view skipSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

/// The decimal number at the start of the text (after blanks), if there is one; a number beyond the range reads as
/// the largest value of its sign.
std::optional<std::int64_t> integerAt(std::string_view text) {
    text = skipSpaces(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (error == std::errc::result_out_of_range) return text.front() == '-' ? -kLargest : kLargest;
    if (error != std::errc{}) return std::nullopt;
    return std::clamp<std::int64_t>(value, -kLargest, kLargest);
}

std::optional<double> ratioAt(std::string_view text) {
    text = skipSpaces(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc{}) return std::nullopt;
    return value;
}

Reading reply(ModemState state) {
    Reading line;
    line.kind = Reading::Kind::Reply;
    line.value = state;
    return line;
}

Reading radioData(std::size_t length) {
    Reading line;
    line.kind = Reading::Kind::RadioData;
    line.value = static_cast<int>(length);
    return line;
}

}  // namespace

Reading classifyLine(std::string_view line, const LineContext& context) {
    const Reading refused;
    if (!context.prot && line.size() == context.frameLength) return radioData(context.frameLength);
    if (startsWith(line, "RXP")) {
        const auto length = integerAt(from(line, kRxpLengthAt));
        if (!length || *length < 0) return refused;
        Reading data = radioData(static_cast<std::size_t>(*length));
        if (context.prxt && line.size() >= kRxpShortestWithSignal)
            if (const auto signal = integerAt(from(line, kRxpSignalAt)); signal && *signal >= 0)
                data.signal = static_cast<int>(*signal);
        return data;
    }
    if (startsWith(line, "TXP")) return reply(Transmitting);
    if (startsWith(line, "NUM"))
        return startsWith(from(line, kReplyTailAt), context.master ? "M OK" : "S OK") ? reply(AdaptiveSet) : refused;
    if (startsWith(line, "TEST OK")) {
        Reading test = reply(Testing);
        test.testResult = 0;
        return test;
    }
    if (startsWith(line, "ERROR ")) {
        const auto code = integerAt(from(line, kErrorCodeAt));
        if (code && *code < 0) return refused;
        Reading test = reply(Testing);
        test.testResult = code ? static_cast<int>(*code) : kNoErrorCode;
        return test;
    }
    if (startsWith(line, "PRO") || startsWith(line, "PRX")) {
        const auto tail = from(line, kReplyTailAt);
        return startsWith(tail, "T OK") || startsWith(tail, "N OK") ? reply(ProtocolConfirmed) : refused;
    }
    if (startsWith(line, "CH")) return reply(ChannelSet);
    if (startsWith(line, "MDM RST")) return reply(Restarted);
    if (startsWith(line, "SWR=")) {
        const auto ratio = ratioAt(from(line, kVswrAt));
        if (ratio && (!std::isfinite(*ratio) || *ratio < 0.0)) return refused;
        Reading swr = reply(VswrRead);
        swr.vswr = ratio.value_or(kNoRatio);
        return swr;
    }
    if (startsWith(line, "RSSI")) {
        const auto value = integerAt(from(line, kRssiAt));
        if (value && *value < 0) return refused;
        Reading rssi = reply(RssiRead);
        rssi.noise = static_cast<std::uint32_t>(value.value_or(0));
        return rssi;
    }
    if (!context.modeReply.empty() && startsWith(line, context.modeReply)) return reply(ModeConfirmed);
    // Without the protocol the modem hands frames over raw: a line that is no reply is the start of one.
    return context.prot ? refused : radioData(context.frameLength);
}

}  // namespace links::vebr
