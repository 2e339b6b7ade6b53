#pragma once
// What the tests of both sides of remote braking share: the pressure unit, the ports of the null-modem pair to the
// scripted partner (with the partner's state body of the null-modem tests), and the look at the brake controller, whose
// task does not run in them.
#include "../null_modem_pair.h"
#include "brake/pneumo/pneumo_brake_controller.h"

namespace kelvo::test {

inline constexpr double kAtm = 100000.0;  // Pa
inline constexpr int kComputerPort = 41, kPeerPort = 42;

inline brake::PneumoBrakeController& pbc() {
    return brake::thePneumoBrakeController();
}

/// The brake controller holds a command of distributed traction that it has not issued.
inline bool appliedHere() {
    return pbc().hasNewCommand() && pbc().getSource() == brake::SourceRt;
}

}  // namespace kelvo::test
