// The brake director's and the electric brake's view of the running system.
#include <cmath>

#include "brake/director/brake_inputs.h"
#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/connection/connection.h"
#include "condevs/params/named_params.h"
#include "facades/condevs.h"
#include "facades/drivers.h"
#include "facades/integrator.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "integrator/corrector/corrector.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "integrator/train/train.h"
#include "kernel/journal/journal.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"

namespace brake {
namespace {

// The integrator's coordinate and speed pairs pass through here, so the brake code sees its own
// `Point` and not the integrator's type.
Point point(si::xv p) {
    return {p.x, p.v};
}

// Copies the forecast field by field into the brake's own result. The reason stays the
// integrator's code, unconverted, and callers such as `isEnoughForBraking` compare it with
// `RunResult::Upper`, `Lower` and `Reached`; those values must therefore agree with the
// integrator's.
RunResult fromProbeg(const integrator::ProbegResult& f) {
    RunResult r;
    r.begin = point(f.begin);
    r.end = point(f.end);
    r.time = f.time;
    r.minVel = point(f.minVel);
    r.maxVel = point(f.maxVel);
    r.brakeCurve = point(f.brakeCurveExceeded);
    r.vlimReached = point(f.vlimReached);
    // The relation is narrowed to a flag: `probeg_vlim_avoid` gives true, any other relation gives
    // false, and callers cannot tell the others apart.
    r.avoidsLimit = f.vlimsInProbegRelation == integrator::probeg_vlim_avoid;
    r.reason = f.result;
    return r;
}

// Chooses the force that acts during the forecast. `dP`, `t0` and `T` matter for `Pneumo` alone;
// the electric cases pick a named source or pass a shared instance by address, and ignore those
// three fields.
integrator::ProbegForceSource forceSource(const Run& run) {
    using integrator::ProbegForceSource;
    switch (run.force) {
        case Run::Force::Pneumo:
            return ProbegForceSource(run.dP, run.t0, run.T, true);
        case Run::Force::ElectroFull:
            return ProbegForceSource(integrator::probeg_fs_electrobrake);
        case Run::Force::ElectroPresent:
            return ProbegForceSource(integrator::probeg_fs_recuperation);
        case Run::Force::ElectroPT:
            return ProbegForceSource(&integrator::ElectrobrakePTForceSource::instance());
        case Run::Force::ElectroMin:
            return ProbegForceSource(&integrator::ElectrobrakeMinForceSource::instance());
        // Coasting leaves the switch and gets the default-constructed source below. There is no
        // `default` label, so a new enumerator without a case would also be forecast as coasting.
        case Run::Force::Coast:
            break;
    }
    return ProbegForceSource();
}

// `endValue` has two meanings: a duration in seconds when the run ends by time, otherwise an
// absolute coordinate, not a distance. From x = 1000 m at 20 m/s, a run of 30 s carries 30, while
// a run to the coordinate 600 m further on carries 1600.
integrator::ProbegResult forecast(const Run& run) {
    integrator::ProbegTask task(run.from.x, run.from.v, integrator::probeg_forward);
    if (run.end == Run::End::Time)
        task.setDT(run.endValue);
    else
        task.setX2(run.endValue);
    // The limit kind is cast by its number, so `Run::Limit` and `TProbegLimitations` must keep
    // equal values for equal meanings. `lower` and `upper` are handed over whatever the kind of
    // limit.
    return integrator::probeg(
        task, forceSource(run),
        integrator::ProbegLimitations(static_cast<integrator::TProbegLimitations>(run.limit), run.lower, run.upper),
        integrator::dummy_parray);
}

// Has no data members and keeps no snapshot: each call asks the system again, so two calls of
// `v()` within one step can return different speeds. Callers that need a consistent pair read `x`
// and `v` once and pass the `Point` on, as `calcVst` does.
class SystemBrakeInputs final : public BrakeInputs {
public:
    double now() override { return os::time(); }
    double dayTime() override { return os::dayTime(); }

    double x() override { return sensors::dps::x(); }
    double v() override { return sensors::dps::v(); }
    bool isStopped() override { return sensors::dps::isStopped(); }
    double pers() override { return sensors::pressure::Pers(); }
    double pcyl() override { return sensors::pressure::Pcyl(consts::OwnSection); }
    int light() override { return sensors::alsn::light(); }
    bool isPermissiveLight(int light) override {
        return sensors::alsn::isPermissiveLight(static_cast<sensors::alsn::Light>(light));
    }
    bool isExitOrEntrySignal(int type) override {
        return sensors::alsn::isVyhodnoy(type) || sensors::alsn::isVhodnoy(type);
    }
    double iarmMax() override { return sensors::current::IarmMax(); }
    double iarmMean() override { return sensors::current::IarmMean(); }
    double ifld() override { return sensors::current::Ifld(); }
    double ifldMax() override { return sensors::current::IfldMax(); }
    double fCurRecup() override { return sensors::recup::FCurRecup(); }
    double ucat() override { return sensors::voltage::Ucat(); }
    bool isMachinistIntervention() override { return sensors::misc::isMachinistIntervention(); }
    bool isInputsEmulation() override { return sensors::misc::isEmulation(); }

    bool isAuto() override { return controller::isAuto(); }
    bool isEnabledPneumatic() override { return controller::isEnabledPneumatic(); }
    bool isEnabledElectro() override { return controller::isEnabledElectro(); }
    bool isEnabledCombo() override { return controller::isEnabledCombo(); }
    void setEnabledElectro(bool on) override { controller::set_enabled_electro(on); }
    bool isPoUdaleniju() override { return controller::isPoUdaleniju(); }
    bool isYellowMainTrackMode() override { return controller::isYellowMainTrackMode(); }
    double forwardTrainClearTime() override { return controller::getForwardTrainClearTime(); }
    controller::BrakeSettings brakeSettings() override { return controller::brakeSettings(); }
    double elBrIarmMax() override { return controller::getEL_BR_IarmMax(); }
    // Copies the parameters into a plain struct, so a caller that keeps the result works through
    // its calculation with one set of values. The fields are filled one by one, and the compiler
    // does not report one that is left out, so a new `ElBrake` field needs its line here too.
    ElBrake elBrake() override {
        using P = condevs::ElBrakeParams;
        const P& set = condevs::elBrakeParams();
        ElBrake p;
        p.FtMin = set[P::FtMin];
        p.FtPT = set[P::FtPT];
        p.T_PT = set[P::T_PT];
        p.IarmStart = set[P::IarmStart];
        p.IfldStart = set[P::IfldStart];
        p.V_MIN = set[P::V_MIN];
        p.V_MAX = set[P::V_MAX];
        return p;
    }

    bool isTractionFree() override { return condevs::traction::isFree(); }
    int bduState() override { return static_cast<int>(condevs::pneumoBdu::state()); }
    int schemeState() override { return condevs::recup::getSchemeState(); }
    bool isControlOn() override { return condevs::isControlOn(); }
    void controlOff() override { condevs::controlOff(); }
    // The recuperation regime treats 0 as accepted and any other code as refused; `_setCurrents`
    // turns that into a bool.
    int setCurrentRecuperation(double ia, double v, double ifld, bool kmh) override {
        return driver::vora::setCurrentRecuperation(ia, v, ifld, kmh);
    }
    // The stage is narrowed to eight bits, so it has to lie in 0 to 255: 256 would arrive as 0.
    // Recuperation sends zero current with stage 0 to take its scheme apart.
    int setTraction(double current, int stage) override {
        return driver::vora::setTraction(current, static_cast<std::uint8_t>(stage));
    }

    int startRequest() override { return driver::vora::startRequest(); }
    void stopRequest() override { driver::vora::stopRequest(); }

    void setPneumoCommand(int kind, double pressure, int source) override {
        thePneumoBrakeController().setCommand({kind, pressure}, source);
    }
    bool isPneumoFree() override { return thePneumoBrakeController().isFree(); }
    bool isAutoBrakeAllowed() override { return thePneumoBrakeController().isAutoBrakeAllowed(); }
    double getPzar() override { return thePneumoBrakeController().getPzar(); }
    void updatePzar() override { thePneumoBrakeController().updatePzar(); }
    double perekrRemaining() override { return thePneumoBrakeController().getPerekrRemaining(); }
    // This and the next three are class-wide times that need no controller object, unlike the
    // remaining times, which are read from the running one.
    double maxPerekrTime() override { return PneumoBrakeController::getMaxPerekrTime(); }
    double razradkaTime() override { return PneumoBrakeController::getRazradkaTime(); }
    double zavyshenieTime() override { return PneumoBrakeController::getZavyshenieTime(); }
    double fullOtpuskTime() override { return PneumoBrakeController::getFullOtpuskTime(); }
    double zavyshenieRemaining() override { return thePneumoBrakeController().getZavyshenieRemaining(); }
    bool isZavyshenieRecent() override { return thePneumoBrakeController().isZavyshenieRecent(); }

    bool isWeightAbove500t() override { return storage::train::isWeightAbove500t(); }
    bool isWeightAbove4500t() override { return storage::train::isWeightAbove4500t(); }
    double trainMass() override { return integrator::train::single().getMass(); }
    int trainAxes() override { return integrator::train::single().getAxes(); }
    double trainLength() override { return integrator::train::main().getLength(); }
    bool isRtOff() override { return rt::isOff(); }
    // Both conditions have to hold: a follower whose information on the train ahead is out of date
    // counts as an ordinary train, and the signal and look-ahead rules of `ElectroBrake` then
    // apply without the follower's exceptions.
    bool isVirtualFollower() override { return virtrt::virtrtslave() && virtrt::isForwardTrainInfoActual(); }
    SignalAhead signalAhead(double x) override {
        const auto e = storage::svetofor::findElemNearestForward(x);
        return {e.x, e.vel, e.type};
    }
    // `begin` and `end` are to be used when `found` is true, so callers test it first, as
    // `_limitBeforeNeutralSection` does.
    NeutralSectionAhead neutralSectionAhead(double x) override {
        const auto e = storage::nsections::findNearestForward(x);
        return {e.begin, e.end, e.found};
    }
    int grade(double x) override { return storage::profile::findElem(x).U; }
    double operatingVLim() override { return storage::vlims::getOperatingVLim(); }

    double velLims(double x) override { return integrator::getVelLims(x); }
    double velLimBrake(double x) override { return integrator::getVelLimBrake(x); }
    double velLimVybeg(double x) override { return integrator::getVelLimVybeg(x); }
    bool isVelLimBrakeFlat(double x) override { return integrator::IsVelLimBrakeGorizont(x); }
    bool isVelLimVybegNull(double x) override { return integrator::IsVelLimVybegNull(x); }
    int velLimBrakeType(double x) override { return integrator::getVelLimBrakeType(x); }
    int velLimVybegType(double x) override { return integrator::getVelLimVybegType(x); }
    std::string velLimVybegTypeText(double x, double v) override { return integrator::sGetVelLimVybegType(x, v); }
    double pitfall() override { return integrator::getPitfall(); }
    double traceBrakeCurve(double x, double v) override { return integrator::traceBrakeCurve(x, v); }
    Point minVelLimBrakePoint(double x, double length) override {
        return point(integrator::getMinVelLimBrakePoint(x, length));
    }
    bool isNotDescent(double x, double length) override { return integrator::IsNotDescent(x, length); }
    double uklonResistence(double x) override { return integrator::uklonResistence(x); }
    // Here the caller chooses the last argument. The force sums below fix theirs, true for
    // `trainForceSum` and false for `trainForceSumSingle`, so swapping one for the other changes
    // more than the function called.
    double trainAccelSum(double x, double v, bool traction) override {
        return integrator::trainAccelSum(x, v, traction);
    }
    double trainForceSum(double x, double v) override { return integrator::trainForceSum(x, v, true); }
    double electrobrakeForce(double ia, double ifld) override { return integrator::electrobrakeForce(ia, ifld); }
    double trainForceSumSingle(double x, double v) override { return integrator::trainForceSumSingle(x, v, false); }
    double getCoefBrake() override { return integrator::getCoefBrake(); }
    void setCoefBrake(double k) override { integrator::setCoefBrake(k); }
    // Hands the value to the corrector as one more sample, while `setCoefBrake` above passes its
    // value straight to the integrator.
    void putCoefBrake(double k) override { corrector::addBrakeSample(k); }
    RunResult probeg(const Run& run) override { return fromProbeg(forecast(run)); }
    RunResult brakeVEnd(double x, double v, double vEnd) override {
        return fromProbeg(integrator::getBrakeVEnd(x, v, vEnd, integrator::dummy_parray));
    }
    RunResult minPerekrBrake(double x, double v) override {
        return fromProbeg(integrator::getMinPerekrBrake(x, v, integrator::dummy_parray));
    }

    void play(int sound) override { ui::play(static_cast<ui::Sound>(sound)); }
    void message(std::string_view caption, std::string_view text, int a, int b, int c, int d) override {
        ui::message(caption, text, a, b, c, d);
    }
    int userMode() override { return ui::getMode(); }

    int regulatorLogFlags() override { return condevs::traction::regulatorLogFlags(); }
    void journal(const std::string& line) override { jou::write(line); }
};

}  // namespace

// The object is built at the first call, and the language guards that construction against
// concurrent callers. All callers share it, and it has no fields of its own that they could
// disturb for each other.
BrakeInputs& systemBrakeInputs() {
    static SystemBrakeInputs inputs;
    return inputs;
}

}  // namespace brake
