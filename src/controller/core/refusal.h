#pragma once
/// What keeps automatic driving from being switched on: the first condition of the readiness check that fails, with
/// the popup that tells the driver. Asking gives the answer without showing anything, so that the driving screens can
/// name the reason before the driver presses the start key.
#include <string>

namespace controller {

/// The readiness conditions in the order the check asks them; `None` when automatic driving may be switched on.
enum class Refusal : int {
    None = 0,
    NoCartridge = 1,
    NoRoute = 2,
    PretripTest = 3,  ///< the pre-trip test shows its own popup
    CircuitsOff = 4,
    ShuntingMode = 5,
    PneumoBrakeFailure = 6,
    BduFault = 7,
    NoAutoRegulation = 8,
    SiSignal = 9,
    ControllerNotInP = 10,     ///< a slave standing still
    NoMaxTractionMoving = 11,  ///< a slave on the move
    NoMaxTraction = 12,
    SpeedHandleNotZero = 13,
    MotorSwitchedOff = 14,
    CabSignal = 15,
    RoutesDiffer = 16,
    RemoteCause = 17,
    SlaveNotAuto = 18,
    Synchronising = 19,
};

struct ReadinessAnswer {
    Refusal refusal = Refusal::None;
    std::string caption;  ///< of the popup; empty for `PretripTest`
    std::string text;

    bool ready() const { return refusal == Refusal::None; }
};

}  // namespace controller
