/*
 * The logic's questions are answered from plain public fields that a test sets between commands,
 * and the tasks it gives to the own device or the slaves are appended to two lists in call order.
 * Nothing moves by itself: operate() changes neither position nor speed, and forecasts return end
 * speeds chosen by the test. The lists grow until the test clears them, so a test that checks
 * their size over several commands clears them in between.
 */
#pragma once
// A train, a route, a motion model, automatic driving and distributed traction for the traction command logic, as
// the test sets them; what the logic operates and sends to the slaves is recorded.
#include <functional>
#include <string>
#include <vector>

#include "condevs/tractor/tractor_logic.h"

namespace condevs::test {

// Multiplying by this turns km/h into m/s: 60 × kKmhUnit is about 16.67.
inline constexpr double kKmhUnit = 1.0 / 3.6;

// The numbers belong to Operate; for Sbros and Vibeg they stay 0.
struct Operation {
    enum Kind { Operate, Sbros, Vibeg } kind;
    double v = 0.0, force = 0.0, maxI = 0.0;
};

struct FakeWorld final : TractorLogicInputs {
    bool connected = true, allowed = true, free = false, yellow = false, autoOn = true;
    // The logic tests use 1 for a neutral section under the head and 2 for one at the tail; 0
    // means none.
    int ns = 0;
    bool nsNear = false, podkat = false, poUdaleniju = false, brkTest = false, master = false, slave = false;
    bool remoteOff = true, following = false, fracture = false;
    // Speeds are in m/s here and below, written as km/h times the unit.
    double pos = 1000.0, speed = 60 * kKmhUnit, ubau = 500.0, fmax = 900000.0, vlimCoef = 0.95, maxV = 100 * kKmhUnit;
    double vlims = 80 * kKmhUnit, vbrake = 80 * kKmhUnit, vcoast = 70 * kKmhUnit;
    bool brakeFlat = false, coastNull = false;
    // An absolute coordinate, not a distance: it does not follow `pos` when a test moves the
    // train.
    si::xv lowest{5000.0, 50 * kKmhUnit};
    std::string km = "12.3";
    /// The final speed of a forecast: coasting, under traction for a time, and to a coordinate with a force.
    double coastEnd = 60 * kKmhUnit;
    // Above the coasting curve of 70 km/h, so setting `podkat` and a near enough `lowest` is
    // sufficient for a roll-up; 65 km/h would prevent it.
    double tractionEnd = 75 * kKmhUnit;
    integrator::TProbegResult tractionResult = integrator::probeg_res_ok;
    std::function<double(double)> speedWithForce = [](double) { return 0.0; };

    std::vector<Operation> ops;
    std::vector<tractor::CComand> toSlaves;

    bool isConnected() override { return connected; }
    bool isAllowed() override { return allowed; }
    bool isFree() override { return free; }
    double getUBau() override { return ubau; }
    double getFMax() override { return fmax; }
    // The unnamed third argument is not recorded, so a test cannot check it.
    void operate(double v, double force, int, double maxI) override {
        ops.push_back({Operation::Operate, v, force, maxI});
    }
    void sbros() override { ops.push_back({Operation::Sbros}); }
    void setVibeg() override { ops.push_back({Operation::Vibeg}); }
    double x() override { return pos; }
    double v() override { return speed; }
    bool isYellow() override { return yellow; }
    bool isAuto() override { return autoOn; }
    int neutralSectionState() override { return ns; }
    bool isNeutralSectionNear() override { return nsNear; }
    bool isEnabledPodkat() override { return podkat; }
    bool isPoUdaleniju() override { return poUdaleniju; }
    bool isBrkTestModeActive() override { return brkTest; }
    double brkTestCoord() override { return 0.0; }
    double vLimCoef() override { return vlimCoef; }
    bool isMaster() override { return master; }
    bool isSlave() override { return slave; }
    void commandTractor(const tractor::CComand& command) override { toSlaves.push_back(command); }
    bool isRemoteTractionOff() override { return remoteOff; }
    bool isFollowingWithRecentData() override { return following; }
    integrator::ProbegResult probeg(const integrator::ProbegTask& task, const integrator::ProbegForceSource& force,
                                    const integrator::ProbegLimitations&) override {
        integrator::ProbegResult r;
        r.begin = {task.x, task.v};
        // Coasting is recognised by the missing force and is tested first, whatever the end
        // condition of the task.
        if (force.kind == integrator::ProbegForceSource::probeg_fs_none) {
            r.end = {task.x + 150.0, coastEnd};
        } else if (task.endKind == integrator::ProbegTask::probeg_end_coord) {
            // The train ends exactly at the requested coordinate, and its speed there depends only
            // on the force. This is what the logic's bisection over the force searches.
            r.end = {task.endValue, speedWithForce(force.traction.maxForce)};
        } else {
            // Only this forecast carries `tractionResult`; the other two keep the default result.
            r.end = {task.x + 3000.0, tractionEnd};
            r.result = tractionResult;
        }
        return r;
    }
    // The limit and both curves are flat: the coordinate is ignored and each answers with one
    // speed for the whole route.
    double velLims(double) override { return vlims; }
    double velLimBrake(double) override { return vbrake; }
    double velLimVybeg(double) override { return vcoast; }
    bool isVelLimVybegNull(double) override { return coastNull; }
    bool isVelLimBrakeGorizont(double) override { return brakeFlat; }
    // The braking curve always leads to a point 500 m on: from a lowest point at 3000 the roll-up
    // target lies at 3500.
    double traceBrakeCurve(double x, double) override { return x + 500.0; }
    si::xv minVel(double) override { return lowest; }
    bool isProfileFractureAhead(double, double) override { return fracture; }
    Signal nearestSignalForward(double x) override { return {x + 2000.0, 40 * kKmhUnit}; }
    NeutralSection nearestNeutralSectionForward(double) override { return {}; }
    LimitElem limitNextTo(double) override { return {}; }
    double maxVLim() override { return maxV; }
    std::string kmPiketText(double) override { return km; }
};

}  // namespace condevs::test
