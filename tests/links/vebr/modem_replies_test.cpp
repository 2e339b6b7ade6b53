// How the VEBR link reads a line from its modem: radio data, the modem's replies with their values, and lines it
// refuses. A negative number, or an "RXP" line without its length, refuses the line; a reply without its number
// reads as its default.
#include "links/vebr/modem_replies.h"

#include <gtest/gtest.h>

namespace {

using namespace links::vebr;
using Kind = Reading::Kind;

TEST(ModemReplies, EachReplyGivesItsState) {
    // The replies depend on this context: "NUMM OK" is accepted because `master` is set, and "CPMH
    // OK" because it equals `modeReply`.
    const LineContext context{.prot = true, .prxt = false, .master = true, .modeReply = "CPMH OK", .frameLength = 28};
    for (const auto& [line, state] : {std::pair<const char*, int>{"TXP\r", Transmitting},
                                      {"NUMM OK\r", AdaptiveSet},
                                      {"TEST OK\r", Testing},
                                      {"ERROR 12\r", Testing},
                                      {"PROT OK\r", ProtocolConfirmed},
                                      {"PRON OK\r", ProtocolConfirmed},
                                      {"PRXT OK\r", ProtocolConfirmed},
                                      {"CH08\r", ChannelSet},
                                      {"MDM RST\r", Restarted},
                                      {"SWR=1.5\r", VswrRead},
                                      {"RSSI = 95\r", RssiRead},
                                      {"CPMH OK\r", ModeConfirmed}}) {
        const Reading read = classifyLine(line, context);
        EXPECT_EQ(read.kind, Kind::Reply) << line;
        EXPECT_EQ(read.value, state) << line;
    }
}

// "TEST OK" and "ERROR 12" give the same state, Testing; only `testResult` tells them apart, with
// 0 for success.
TEST(ModemReplies, RepliesCarryTheirValues) {
    const LineContext context;
    EXPECT_EQ(classifyLine("TEST OK\r", context).testResult, 0);
    EXPECT_EQ(classifyLine("ERROR 12\r", context).testResult, 12);
    EXPECT_DOUBLE_EQ(*classifyLine("SWR=1.5\r", context).vswr, 1.5);
    EXPECT_EQ(classifyLine("RSSI = 95\r", context).noise, 95u);
}

// A failed test without a readable number gives 255, so it cannot pass for the 0 of "TEST OK". The
// carriage return may be absent as well.
TEST(ModemReplies, RepliesWithoutANumberReadAsTheirDefaults) {
    const LineContext context;
    for (const char* line : {"ERROR x\r", "ERROR \r", "ERROR "})
        EXPECT_EQ(classifyLine(line, context).testResult, 255) << line;
    // The fallback of -1.0 makes a missing value fail the comparison instead of dereferencing an
    // empty optional.
    for (const char* line : {"SWR=\r", "SWR=", "SWR=x\r"})
        EXPECT_DOUBLE_EQ(classifyLine(line, context).vswr.value_or(-1.0), 10.0) << line;
    for (const char* line : {"RSSI\r", "RSSI = \r", "RSSI = x\r"})
        EXPECT_EQ(classifyLine(line, context).noise, 0u) << line;
}

// The value of radio data is the length announced in the line. The second number is the signal and
// is read here with `prxt` set; "057" is decimal, so it gives 57 and not the octal 47.
TEST(ModemReplies, RadioDataTellTheirLengthAndInCqpskTheSignal) {
    const Reading vebr = classifyLine("RXP: 20\r", {});
    EXPECT_EQ(vebr.kind, Kind::RadioData);
    EXPECT_EQ(vebr.value, 20);
    // The line has no second number, so the signal stays empty rather than zero.
    EXPECT_FALSE(vebr.signal);
    const Reading cqpsk = classifyLine(
        "RXP: 28 057\r", {.prot = true, .prxt = true, .master = false, .modeReply = {}, .frameLength = 28});
    EXPECT_EQ(cqpsk.value, 28);
    EXPECT_EQ(cqpsk.signal, 57);
}

TEST(ModemReplies, RefusedLines) {
    // For a slave "NUMM OK" is refused and "NUMS OK" accepted, and "CPMM OK" fails because the
    // mode reply awaited is "CPMH OK".
    const LineContext slave{.prot = true, .prxt = false, .master = false, .modeReply = "CPMH OK", .frameLength = 20};
    // "inf" and "nan" are refused, unlike "SWR=x", which falls back to its default.
    for (const char* line : {"RXP: -5\r", "RXP:\r", "RXP: x\r", "NUMM OK\r", "NUMS\r", "PROX\r", "PRXK OK\r",
                             "ERROR -3\r", "SWR=-1\r", "SWR=inf\r", "SWR=nan\r", "RSSI = -4\r", "CPMM OK\r", "hello\r"})
        EXPECT_EQ(classifyLine(line, slave).kind, Kind::Refused) << line;
    EXPECT_EQ(classifyLine("NUMS OK\r", slave).kind, Kind::Reply);
}

// With `prot` off there is no "RXP" line to announce a length, so the value comes from
// `frameLength`: "hello" is 6 characters with its carriage return, yet reads as 20.
TEST(ModemReplies, WithoutTheProtocolAnyOtherLineIsTheStartOfARawFrame) {
    const LineContext raw{.prot = false, .prxt = false, .master = false, .modeReply = {}, .frameLength = 20};
    for (const char* line : {"+\x0c\x01\x02\r", "hello\r"}) {
        const Reading read = classifyLine(line, raw);
        EXPECT_EQ(read.kind, Kind::RadioData) << line;
        EXPECT_EQ(read.value, 20) << line;
    }
    // Replies still read as replies.
    EXPECT_EQ(classifyLine("CH05\r", raw).kind, Kind::Reply);
    // Twenty characters without a carriage return, beginning with the same letter as "CH05": the
    // first letter alone does not make a reply.
    EXPECT_EQ(classifyLine(std::string(20, 'C'), raw).kind, Kind::RadioData);
}

}  // namespace
