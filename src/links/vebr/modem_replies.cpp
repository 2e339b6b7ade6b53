#include "links/vebr/modem_replies.h"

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

/// The decimal number at the start of the text (after blanks), if there is one and it is not negative; a number
/// beyond the range reads as the largest value.
std::optional<std::int64_t> naturalAt(std::string_view text) {
    text = skipSpaces(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::int32_t>::max();
    if (error != std::errc{} || value < 0) return std::nullopt;
    return std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max());
}

std::optional<double> ratioAt(std::string_view text) {
    text = skipSpaces(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc{} || !std::isfinite(value) || value < 0.0) return std::nullopt;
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
        const auto length = naturalAt(from(line, kRxpLengthAt));
        if (!length) return refused;
        Reading data = radioData(static_cast<std::size_t>(*length));
        if (context.prxt && line.size() >= kRxpShortestWithSignal)
            if (const auto signal = naturalAt(from(line, kRxpSignalAt))) data.signal = static_cast<int>(*signal);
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
        const auto code = naturalAt(from(line, kErrorCodeAt));
        if (!code) return refused;
        Reading test = reply(Testing);
        test.testResult = static_cast<int>(*code);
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
        if (!ratio) return refused;
        Reading swr = reply(VswrRead);
        swr.vswr = *ratio;
        return swr;
    }
    if (startsWith(line, "RSSI")) {
        const auto value = naturalAt(from(line, kRssiAt));
        if (!value) return refused;
        Reading rssi = reply(RssiRead);
        rssi.noise = static_cast<std::uint32_t>(*value);
        return rssi;
    }
    if (!context.modeReply.empty() && startsWith(line, context.modeReply)) return reply(ModeConfirmed);
    // Without the protocol the modem hands frames over raw: a line that is no reply is the start of one.
    return context.prot ? refused : radioData(context.frameLength);
}

}  // namespace links::vebr
