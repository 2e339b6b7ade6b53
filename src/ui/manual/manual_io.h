#pragma once
/// What the manual control screens read of the locomotive and what they command: automatic driving, the traction
/// device, the command exchange with the locomotive control system, the brake force regulator, distributed traction
/// and virtual coupling. The screens reach all of it through one `ManualIo`, so that a test can give them a
/// locomotive of its own; `systemManualIo()` is the running system's, which asks the owners (each under its own
/// lock). Units SI: m, m/s, N, A, kg.
#include "facades/condevs.h"

namespace ui {

class ManualIo {
public:
    /// What the brake force regulator answers: the currents and whether it regulated.
    struct Currents {
        double armature = 0.0;
        double field = 0.0;
        bool regulated = false;
    };

    virtual ~ManualIo() = default;

    // Automatic driving.
    virtual bool isAuto();
    virtual void switchOff(bool keepTraction);
    virtual void setManualTraction(bool on);
    virtual bool isShuntingMode();
    virtual bool isEnabledManualElectro();
    virtual double tractionForceLimit();
    virtual double iUstDangerous();
    virtual double iUstStart();
    virtual double iUst();
    virtual int locoSections();

    // The locomotive.
    virtual bool isSectionDefined();
    virtual bool isConnected();
    virtual condevs::PneumoBrkState brakeDeviceState();
    virtual bool isRecupSchemeOn();
    virtual int electroBrakeScheme();  ///< 3 rheostatic
    virtual int controllerPosition();  ///< 1 drops manual traction
    virtual bool isControlOP();        ///< the field-weakening control input
    virtual double v();
    virtual double x();
    virtual double tractionForce();
    virtual double iarmMean();
    virtual double iarmMax();
    virtual double ifldMax();
    virtual double trainMass();
    virtual double trainForceSum(double x, double v);

    // The traction device.
    virtual bool isTractionActive();
    virtual void activateTraction();
    virtual bool isTractionFree();
    virtual void operate(double v, double maxForce, int stage, double maxCurrent);

    // The command exchange of recuperation.
    /// @return true when the request was accepted
    virtual bool requestControl();
    virtual int startRequest();
    virtual int stopRequest();
    virtual int setCurrentRecuperation(double armature, double speed, double field, bool kmh);
    virtual void resetBrakeRegulator();
    /// The speed mode of the brake force regulator toward a target speed under a force limit.
    virtual Currents regulateBraking(double forceSum, double forceLimit, double speed);

    // Distributed traction and virtual coupling.
    virtual bool isRtMaster();
    virtual bool isRtSlave();
    virtual double remoteTraction();
    virtual void commandForce(double force, double speed);
    virtual bool isVirtualCoupling();
    virtual void setCoupledTargetV(double speed);
};

/// The running system's.
ManualIo& systemManualIo();

}  // namespace ui
