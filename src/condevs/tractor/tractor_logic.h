#pragma once
/// The traction command logic: turns the latest traction command into operations of the traction device — a speed
/// to keep with a force limit, coasting, or a reset of the traction — and plans a roll-up ("podkat"): when a
/// forecast of the motion under traction shows that the train would run into the braking or coasting curves ahead,
/// it chooses a target point and speed and drives toward them with a constant, forecast-matched force, or with a
/// lowered speed target. Before the command it handles the approach to a neutral section and, on a
/// distributed-traction master, passes the commands on to the slaves.
///
/// Runs on the traction process's thread. The roll-up target is also read and written from other threads (the
/// distributed-traction handler, the screens): `_podkatLock` guards the pair; the mode and the target speed of the
/// command are atomic.
#include <atomic>
#include <memory>
#include <string>

#include "facades/condevs.h"
#include "facades/integrator.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "kernel/sync/mutex.h"

namespace condevs {

/// What the logic reads of the train, the route, the motion model, automatic driving and distributed traction, and
/// what it operates. Units SI.
class TractorLogicInputs {
public:
    struct Signal {
        double x = 0.0;  ///< m
        double v = 0.0;  ///< m/s, the passing speed
    };
    struct NeutralSection {
        double begin = 0.0;  ///< m; 0 when there is none
        double end = 0.0;    ///< m
    };
    struct LimitElem {
        double begin = 0.0;  ///< m
        double end = 0.0;    ///< m
        bool valid = false;
    };

    virtual ~TractorLogicInputs() = default;
    // The control devices and the traction device.
    virtual bool isConnected() = 0;
    virtual bool isAllowed() = 0;
    virtual bool isFree() = 0;
    virtual double getUBau() = 0;
    virtual double getFMax() = 0;  ///< N
    virtual void operate(double v, double maxForce, int op, double maxI) = 0;
    virtual void sbros() = 0;
    virtual void setVibeg() = 0;
    // The train.
    virtual double x() = 0;
    virtual double v() = 0;
    virtual bool isYellow() = 0;  ///< the cab signal shows yellow
    // Automatic driving.
    virtual bool isAuto() = 0;
    virtual int neutralSectionState() = 0;
    virtual bool isNeutralSectionNear() = 0;
    virtual bool isEnabledPodkat() = 0;
    virtual bool isPoUdaleniju() = 0;
    virtual bool isBrkTestModeActive() = 0;
    virtual double brkTestCoord() = 0;
    virtual double vLimCoef() = 0;
    // Distributed traction and virtual coupling.
    virtual bool isMaster() = 0;
    virtual bool isSlave() = 0;
    virtual void commandTractor(const tractor::CComand& command) = 0;
    virtual bool isRemoteTractionOff() = 0;
    virtual bool isFollowingWithRecentData() = 0;
    // The motion model.
    virtual integrator::ProbegResult probeg(const integrator::ProbegTask& task,
                                            const integrator::ProbegForceSource& force,
                                            const integrator::ProbegLimitations& limits) = 0;
    virtual double velLims(double x) = 0;
    virtual double velLimBrake(double x) = 0;
    virtual double velLimVybeg(double x) = 0;
    virtual bool isVelLimVybegNull(double x) = 0;
    virtual bool isVelLimBrakeGorizont(double x) = 0;
    virtual double traceBrakeCurve(double x, double v) = 0;
    virtual si::xv minVel(double x) = 0;
    virtual bool isProfileFractureAhead(double x, double v) = 0;
    // The route.
    virtual Signal nearestSignalForward(double x) = 0;
    virtual NeutralSection nearestNeutralSectionForward(double x) = 0;
    virtual LimitElem limitNextTo(double x) = 0;
    virtual double maxVLim() = 0;
    virtual std::string kmPiketText(double x) = 0;
};

TractorLogicInputs& systemTractorLogicInputs();

class CTractorLogic {
public:
    static constexpr int kRollUp = 0;
    static constexpr int kNormal = 1;

    explicit CTractorLogic(TractorLogicInputs& inputs) : _in(inputs) {}
    virtual ~CTractorLogic() = default;
    CTractorLogic(const CTractorLogic&) = delete;
    CTractorLogic& operator=(const CTractorLogic&) = delete;

    /// Handles one command (the traction process's step).
    void processCommand(tractor::CComand cmd);
    /// m/s, the speed the logic aims at for the command.
    double targetVelocity(const tractor::CComand& cmd);
    /// "тяга <speed> на <km.pk>" in roll-up mode, else empty.
    std::string podkatText(const tractor::CComand& cmd);

    si::xv getPodkat() const;
    void setPodkat(double x, double v);
    int mode() const { return _mode; }
    /// m/s, the speed to hand to the device for v at x: on a slave never above its own limit there less 2 km/h.
    double heldSpeed(double v, double x);

protected:
    virtual void _processCmd(const tractor::CComand& cmd) = 0;
    /// @return the forecast ended on its limitation
    virtual bool forecastTraction(integrator::ProbegResult& result) = 0;
    /// Clears the roll-up. @return the new mode, normal
    virtual int reset() = 0;
    virtual bool setPodkatForce(si::xv& target) = 0;

    /// @return the command is not to be handled further
    bool _handleNeutralSection();
    /// Takes the traction off. @return 1 when it is off here and at the slaves
    int _SbrosTraction();
    /// Coasting for 10 s would pass the speed limit by more than 0.5 km/h.
    bool _isCoastingOverspeed();
    void _logDebug(const std::string& text);
    const char* _autoText();

    TractorLogicInputs& _in;
    tractor::CComand _prevCmd{tractor::nooper, 0.0};
    tractor::CComand _curCmd{tractor::nooper, 0.0};
    std::atomic<int> _mode{kNormal};
    si::xv _xv;  ///< the train at the start of the call
    std::atomic<double> _targetV{0.0};
    int _ns = 0;  ///< the neutral-section state of the call

private:
    mutable os::CMutex _podkatLock{"Podkat"};
    si::xv _podkat;  ///< the roll-up target; (0, 0) none
};

class CTractorLogicReg final : public CTractorLogic {
public:
    explicit CTractorLogicReg(TractorLogicInputs& inputs);

    double podkatForce() const { return _podkatForce; }
    double horizon() const { return _horizon; }

protected:
    void _processCmd(const tractor::CComand& cmd) override;
    bool forecastTraction(integrator::ProbegResult& result) override;
    int reset() override;
    bool setPodkatForce(si::xv& target) override;

private:
    /// @return 0 a roll-up target is set, 1 none
    int _planPodkat();
    void _choosePodkatTarget(const integrator::ProbegResult& res, const si::xv& mv, double d);
    void _setBrakeCurveTarget(const integrator::ProbegResult& res);
    double _limitPoint(const si::xv& mv);
    /// N, the constant force that brings the train to near vt at xt; 0 when even the last one overshoots.
    double _computePodkatForce(double xt, double vt);

    double _horizon = 180.0;  ///< s
    double _ubau;
    double _podkatForce;  ///< N
};

/// The one logic of the traction process, built on first use.
CTractorLogic& theTractorLogic();

}  // namespace condevs
