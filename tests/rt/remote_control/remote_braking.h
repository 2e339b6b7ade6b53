#pragma once
// What the tests of both sides of remote braking share: the pressure unit, the ports of the null-modem pair to the
// scripted partner, the partner's state body, and the look at the brake controller, whose task does not run in them.
#include <cstdint>
#include <vector>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "kernel/util/bitstream.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"

namespace kelvo::test {

inline constexpr double kAtm = 100000.0;  // Pa
inline constexpr int kComputerPort = 41, kPeerPort = 42;
/// The counter byte of a syncro frame.
inline constexpr std::uint8_t kWithoutCounter = 0xFD;

inline brake::PneumoBrakeController& pbc() {
    return brake::thePneumoBrakeController();
}

/// The brake controller holds a command of distributed traction that it has not issued.
inline bool appliedHere() {
    return pbc().hasNewCommand() && pbc().getSource() == brake::SourceRt;
}

/// The message body of a partner's state record, written as the own protocol version writes it.
template <class State>
std::vector<std::uint8_t> bodyOf(const State& state) {
    std::vector<std::uint8_t> body(rt::kMessageBodySize, 0);
    util::bitstream out{body.data(), static_cast<std::uint32_t>(body.size()), 0};
    state.write(out, rt::CRTConnection::kProtocolVersion);
    return body;
}

}  // namespace kelvo::test
