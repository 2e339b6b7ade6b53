#pragma once
/// What a line from the VEBR radio modem is: radio data received over the air, one of the modem's replies with the
/// value it carries, or a line to refuse. Only the bytes read are looked at. An "RXP" line without its length, and
/// any negative number, make the line refused; "ERROR ", "SWR=" and "RSSI" without a number read as 255, 10.0 and 0.
/// No state: any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace links::vebr {

/// The modem states, each the kind of the last reply read (or what the link did to the modem).
enum ModemState : int {
    Transmitting = 0,       ///< "TXP"
    Receiving = 1,          ///< a frame received over the air was accepted
    Testing = 2,            ///< "TEST OK", "ERROR "
    ChannelSet = 3,         ///< "CH"
    AdaptiveSet = 4,        ///< "NUM"
    ProtocolConfirmed = 5,  ///< "PRO", "PRX"
    Restarted = 6,          ///< "MDM RST"; also the start, an activation and a pass without a channel
    VswrRead = 7,           ///< "SWR="
    ModeConfirmed = 8,      ///< the CQPSK mode reply
    RssiRead = 9,           ///< "RSSI"
};

/// What decides how a line reads.
struct LineContext {
    bool prot = true;              ///< radio data come as "RXP" lines followed by the frame
    bool prxt = false;             ///< "RXP" lines carry the signal level
    bool master = false;           ///< the "NUM" reply names the role
    std::string_view modeReply;    ///< the CQPSK mode reply; empty on the VEBR instance
    std::size_t frameLength = 20;  ///< bytes
};

struct Reading {
    enum class Kind { RadioData, Reply, Refused };
    Kind kind = Kind::Refused;
    /// Radio data: the length of the frame (the frame length for a raw frame); a reply: its modem state.
    int value = 0;
    std::optional<int> signal;           ///< "RXP" with the prxt switch on
    std::optional<int> testResult;       ///< "TEST OK" 0, "ERROR " its code
    std::optional<double> vswr;          ///< "SWR="
    std::optional<std::uint32_t> noise;  ///< "RSSI"
};

/// Reads a complete line: one that ended with a carriage return (kept), or, with the prot switch off, the bytes of
/// a raw frame.
Reading classifyLine(std::string_view line, const LineContext& context);

}  // namespace links::vebr
