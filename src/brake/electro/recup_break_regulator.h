#pragma once
/// The holder of the single brake force regulator, through which the recuperation controller, the recuperation test
/// and the regulator screen call it, each from its own thread. The regulator has no lock of its own, so every call
/// runs under the holder's `_lock`.
///
/// Forces are N for the whole locomotive, speeds m/s; the answer is the regulator's record, the zero record when the
/// holder has no regulator or refuses the call.
#include <memory>

#include "brake/regulator/br_regulator.h"
#include "kernel/sync/mutex.h"

namespace brake {

class RecupBreakRegulator {
public:
    /// Builds the regulator over the inputs.
    explicit RecupBreakRegulator(BrInputs& inputs);
    /// Holds no regulator: every call answers the zero record.
    RecupBreakRegulator();

    /// The force mode toward the braking force F. A force that is not a finite number is a stop request (0);
    /// a force sum tFa that is not finite skips the step.
    BR_out force(double tFa, double F);
    /// The velocity mode toward the speed v, 0 to 120 km/h, under the force limit Flim; otherwise the zero record.
    BR_out velocity(double tFa, double v, double Flim, double c);
    /// v of 200 km/h or more selects the force mode with F, a lower v the velocity mode with F as its limit.
    BR_out regulate(double tFa, double F, double v, double c);
    /// The regulator's full reset; nothing without a regulator.
    void reset();

    /// The settings of section "reg_breaking" as the regulator screen edits them: {T_corrP, T_corrM, F_corrP,
    /// F_corrM} (s, s, kN, kN) and max_A (m/s²). Each answers false, and touches nothing, without a regulator.
    bool getSettings(int values[4], double& maxA);
    bool setSettings(const int values[4], double maxA);
    /// Writes section "reg_breaking" and asks for a delayed save.
    bool writeSettings();

private:
    os::CMutex _lock{"RecupBreakRegulator"};
    std::unique_ptr<BR_regulator2ZI5D> _regulator;
};

/// The system's holder, over the running system's inputs; built on first use.
RecupBreakRegulator& recupBreakRegulator();

}  // namespace brake
