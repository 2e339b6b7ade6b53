/*
 * Turns the numbers of the node layer into names, texts, state codes and configuration switches.
 * The two text functions for states share the table `kStates`, indexed by state number; the rest
 * are independent of each other. Nothing here keeps data between calls, so no order of calls is
 * needed.
 */
#include "canopen/node/node_state.h"

#include <array>
#include <iostream>

namespace canopen {

namespace {

struct StateTexts {
    std::string_view name;
    std::string_view logText;
};

// The row number is the state number, so the rows must stay in the order of `CanOpenState`. The
// last row doubles as the fallback of `stateName`, so it has to remain the undefined state.
constexpr std::array<StateTexts, 10> kStates = {{
    {"bootup", "Bootup"},
    {"initializing", "Initializing"},
    {"disconnected", "Disconnected"},
    {"connecting", "Connecting"},
    {"preparing", "Preparing"},
    {"stopped", "Stopped"},
    {"operational", "Operational"},
    {"pre_operational", "Pre-operational"},
    {"??", ""},
    {"undef", ""},
}};

}  // namespace

std::string_view stateName(std::uint32_t state) {
    return state < kStates.size() ? kStates[state].name : kStates.back().name;
}

std::string_view stateLogText(std::uint32_t state) {
    return state < kStates.size() ? kStates[state].logText : std::string_view{};
}

// Bootup and the states between it and Stopped give -1 as well, so the result has to be tested
// before it is used as a state byte.
std::int32_t errorControlCode(std::uint32_t state) {
    switch (static_cast<CanOpenState>(state)) {
        case CanOpenState::Stopped:
            return 0x04;
        case CanOpenState::Operational:
            return 0x05;
        case CanOpenState::PreOperational:
            return 0x7F;
        default:
            return -1;
    }
}

NodeConfig NodeConfig::fromWords(std::uint32_t flags0, std::uint32_t flags1, std::uint32_t syncMode,
                                 std::uint32_t nodeId) {
    // A non-zero byte switches its flag on: flags0 = 0x01000001 sets `heartbeatProducer` and
    // `nmtSlave` and leaves the two guard switches off.
    const auto byte = [](std::uint32_t word, int n) { return static_cast<std::uint8_t>(word >> (8 * n)); };
    NodeConfig config;
    config.heartbeatProducer = byte(flags0, 0) != 0;
    config.guardSlave = byte(flags0, 1) != 0;
    config.guardMaster = byte(flags0, 2) != 0;
    config.nmtSlave = byte(flags0, 3) != 0;
    config.autoOperational = byte(flags1, 0) != 0;
    config.bootMaster = byte(flags1, 1) != 0;
    config.monitorNodes = byte(flags1, 2) != 0;
    config.spare = byte(flags1, 3);
    config.syncMode = syncMode;
    config.nodeId = nodeId;
    return config;
}

// Codes 2 and 9 have no text of their own and end in the default, as do negative codes.
std::string_view errorText(std::int32_t code) {
    switch (code) {
        case 0:
            return "no";
        case 1:
            return "invalid parameter";
        case 3:
            return "cannot send to CAN";
        case 4:
            return "timeout";
        case 5:
            return "protocol error";
        case 6:
            return "remote error";
        case 7:
            return "remote protocol error";
        case 8:
            return "remote dict does not allow this access";
        case 10:
            return "interrupted by query from other node";
        default:
            return "INVALID ERROR CODE";
    }
}

void criticalError(canopen_errors error) {
    std::string_view text;
    switch (code(error)) {
        case 1:
            text = "dict invalid index";
            break;
        case 2:
            text = "dict invalid subindex";
            break;
        case 3:
            text = "dict invalid datasize";
            break;
        case 4:
            text = "dict try to write read only";
            break;
        case 5:
            text = "dict try to read write only";
            break;
        case 6:
            text = "dict type mismatch";
            break;
        case 7:
            text = "dict buffer too small";
            break;
        default:
            text = "dict error";
            break;
    }
    std::cerr << "(canopen):  CRITICAL ERROR:" << text;
    // The number is added only for codes outside 1 to 7, where the general text alone would not
    // tell which failure occurred.
    if (text == "dict error") std::cerr << ' ' << code(error);
    std::cerr << std::endl;
}

}  // namespace canopen
