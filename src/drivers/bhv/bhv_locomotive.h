#pragma once
/// What the tail unit reads of the locomotive above the driver layer and asks of it: the pneumatic brake controller's
/// charge pressure and steady time, whether it may brake, the automatic driving controller's modes, the control
/// devices' connection, distributed traction, the trip recorder and the driver's popups. The sensors below the layer
/// are read directly.
///
/// One object serves the whole program; tests put a scripted locomotive in its place. Any thread may call; each
/// answer comes from the owner's own locked getter.
#include <string_view>

namespace driver::bhv {

class BhvLocomotive {
public:
    virtual ~BhvLocomotive() = default;

    virtual double chargePressure();          ///< Pa, the locomotive's charge pressure
    virtual double steadyTime();              ///< s since the pneumatic brake state last changed
    virtual double reservoirOverLine();       ///< Pa, the equalising reservoir less the brake line when charged
    virtual bool isAutoBrakeAllowed();        ///< automatic braking may be commanded
    virtual bool isRunningPositionAllowed();  ///< the brakes may go to the running position
    virtual bool isConnected();               ///< the control devices answer
    virtual bool isAuto();                    ///< automatic driving is on
    virtual bool isShuntingMode();
    virtual bool isPretripTestRunning();      ///< the pre-trip test of brakes and traction runs
    virtual bool isDistributedTractionOff();  ///< this locomotive takes no part in distributed traction
    virtual void setManualTraction(bool on);  ///< marks traction as commanded by the driver, or not
    virtual void requestRecord();             ///< asks the trip recorder for a tail-unit record
    virtual void message(std::string_view caption, std::string_view text);  ///< a popup for the driver
};

BhvLocomotive& locomotive();
/// Puts another locomotive in place of the real one (null: the real one again). The caller keeps it alive.
void setLocomotive(BhvLocomotive* substitute);

}  // namespace driver::bhv
