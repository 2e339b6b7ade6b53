// The traction command logic's view of the running system.
#include "condevs/tractor/tractor_logic.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/integrator.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "sensors/sensors.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"
#include "storage/records/km_piket.h"

namespace condevs {

namespace {

// The class holds no state of its own: each override asks a facade or a storage query at the
// moment of the call, so two reads within one step of the logic may see different values.
class SystemTractorLogicInputs final : public TractorLogicInputs {
public:
    // The lower-case name is a different function from this member; spelled with a capital C, the
    // call would find the member itself and recurse without end.
    bool isConnected() override { return isconnected(); }
    bool isAllowed() override { return traction::isAllowed(); }
    bool isFree() override { return traction::isFree(); }
    double getUBau() override { return traction::GetUBau(); }
    double getFMax() override { return traction::GetFMax(); }
    void operate(double v, double maxForce, int op, double maxI) override { traction::operate(v, maxForce, op, maxI); }
    void sbros() override { traction::sbros(); }
    void setVibeg() override { traction::setVibeg(); }
    double x() override { return sensors::dps::x(); }
    double v() override { return sensors::dps::v(); }
    // Only an exact Yellow counts; every other light value answers false.
    bool isYellow() override { return sensors::alsn::light() == sensors::alsn::Yellow; }
    bool isAuto() override { return controller::isAuto(); }
    int neutralSectionState() override { return controller::getNeutralSectionState(); }
    bool isNeutralSectionNear() override { return controller::isNeutralSectionNear(); }
    bool isEnabledPodkat() override { return controller::isEnabledPodkat(); }
    bool isPoUdaleniju() override { return controller::isPoUdaleniju(); }
    bool isBrkTestModeActive() override { return controller::isBrkTestModeActive(); }
    double brkTestCoord() override { return controller::getBrkTestCoord(); }
    double vLimCoef() override { return controller::getVLimCoef(); }
    bool isMaster() override { return rt::isMaster(); }
    bool isSlave() override { return rt::isSlave(); }
    void commandTractor(const tractor::CComand& command) override { rt::commandTractor(command); }
    bool isRemoteTractionOff() override { return rt::isRemoteTractionOff(); }
    // The age of the data on the train ahead is asked only once virtrtslave() has answered true.
    bool isFollowingWithRecentData() override { return virtrt::virtrtslave() && virtrt::isForwardTrainInfoActual(); }
    integrator::ProbegResult probeg(const integrator::ProbegTask& task, const integrator::ProbegForceSource& force,
                                    const integrator::ProbegLimitations& limits) override {
        // The qualifier is needed: a bare probeg would name this member and call it again. The
        // same holds for traceBrakeCurve below.
        return integrator::probeg(task, force, limits);
    }
    double velLims(double x) override { return integrator::getVelLims(x); }
    double velLimBrake(double x) override { return integrator::getVelLimBrake(x); }
    double velLimVybeg(double x) override { return integrator::getVelLimVybeg(x); }
    bool isVelLimVybegNull(double x) override { return integrator::IsVelLimVybegNull(x); }
    bool isVelLimBrakeGorizont(double x) override { return integrator::IsVelLimBrakeGorizont(x); }
    double traceBrakeCurve(double x, double v) override { return integrator::traceBrakeCurve(x, v); }
    si::xv minVel(double x) override { return integrator::getMinVel(x); }
    bool isProfileFractureAhead(double x, double v) override {
        // The point asked about lies ahead of the train by a distance that depends on its speed:
        // if the look-ahead for v were 300 m, a train at 12000 would ask about 12300. Any non-zero
        // answer counts as a fracture.
        return integrator::maxProfileFractureAhead(x + integrator::fractureLookAhead(v), 0.0) != 0;
    }
    Signal nearestSignalForward(double x) override {
        const auto signal = storage::svetofor::findElemNearestForward(x);
        // No found flag travels with the signal: coordinate and speed are passed on just as the
        // query returned them.
        return {signal.x, signal.vel};
    }
    NeutralSection nearestNeutralSectionForward(double x) override {
        const auto section = storage::nsections::findNearestForward(x);
        // Without a find the bounds of the query's result are dropped and a default NeutralSection
        // is returned instead.
        return section.found ? NeutralSection{section.begin, section.end} : NeutralSection{};
    }
    LimitElem limitNextTo(double x) override {
        const auto limit = storage::vlims::findElemNextToCoord(x, true);
        // Here the found flag goes along with the bounds, so the caller has to check it before
        // using them.
        return {limit.begin, limit.end, limit.found};
    }
    double maxVLim() override { return storage::vlims::getMaxVLim(); }
    std::string kmPiketText(double x) override { return storage::findKmPiket(x).Format(); }
};

}  // namespace

TractorLogicInputs& systemTractorLogicInputs() {
    // Built on the first call, which C++ makes safe against concurrent first calls. The caller
    // gets a reference and does not own the object.
    static SystemTractorLogicInputs inputs;
    return inputs;
}

}  // namespace condevs
