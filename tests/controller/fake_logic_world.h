/*
 * Answers the driving logic's questions from public fields that a test sets beforehand, and keeps
 * the logic's commands in vectors and counters for the test to read afterwards. Commands mostly do
 * not feed back into the answers: a sent traction or braking command changes no state, so a test
 * that needs its effect sets the matching field itself. The exceptions are the trip data, the
 * emergency braking count, switching off and the electric brake hold. Forecasts are recorded
 * before they are answered, whether by the test's own function or by a run at constant speed.
 */
#pragma once
// The tests' locomotive for the driving logic: the fake locomotive of the controller tests, on a route whose curves,
// forecasts and objects ahead are fields, with the traction process, the braking director and the partners recorded.
// By default a flat route: braking curve 25 m/s, coasting curve 22 m/s, limit 25 m/s, no objects ahead, and every
// forecast runs its task out without meeting a limit.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "controller/settings/brake_settings.h"
#include "fake_world.h"

namespace kelvo::test {

// The recordings declared here are only ever appended to or counted up, so a test that looks at
// one step among several clears them itself. Speed, train length, popups, sounds and the automatic
// drive flag come from FakeWorld.
class FakeLogicWorld : public FakeWorld {
public:
    using Forecast = std::function<integrator::ProbegResult(
        const integrator::ProbegTask&, const integrator::ProbegForceSource&, const integrator::ProbegLimitations&)>;
    using Curve = std::function<double(double)>;

    // The route and the motion model.
    Curve brakeCurve = [](double) { return 25.0; };
    // The curves are called without a test for null, so a replacement must be a real function:
    // calling an empty std::function throws. Only forecast and rules may be left empty.
    Curve coastCurve = [](double) { return 22.0; };
    Curve limits = [](double) { return 25.0; };
    Curve brakeWithoutOperating = [](double) { return 25.0; };
    std::function<int(double)> brakeType = [](double) { return 2; };
    bool vybegNull = false, gorizont = false, notClimb = true;
    double vybegEnd = 0.0;  // m, where the coasting descent ends; 0 for x + 5000
    std::function<double(double, double)> brakeEnd = [](double x, double) { return x + 3000.0; };
    si::xv lowest{0.0, 25.0}, lowestBrake{0.0, 25.0};
    // Speeds are in m/s, so the first value is 15 km/h, about 4.17 m/s.
    double pitfallValue = 15.0 / 3.6, epsilon = 20.0, from = 0.0, far = 1.0e9, grade = 0.0, margin = 0.0;
    double classMargin = 0.0, lookAhead = 0.0;
    int fracture = 0;
    Forecast forecast;  // null: the task runs out at its start speed
    // Filled also when forecast is set, so a test can check what was asked as well as steer the
    // answer.
    std::vector<integrator::ProbegTask> forecastTasks;
    std::function<integrator::ProbegAutoResult(double, double, double)> rules;  // null: on time, 20 m/s
    // As 0 means "not set" for signalX, a signal cannot be placed at coordinate 0 itself.
    double dataLen = 100000.0, dataPost = 0.0, signalX = 0.0;                   // 0: the next signal 1000 m ahead
    int signalType = 0;
    storage::brkchk::elem place;
    storage::stations::elem stop, station;
    std::vector<storage::vlims::elem> limitsAhead;  // in route order
    double ponab = 0.0, crossing = 0.0;             // m, 0 none
    double departure = 0.0;
    bool tripStarted = true, constructed = true;
    int curveRecalcs = 0;

    // Traction, braking and the partners.
    tractor::CComand currentCommand{tractor::nooper, 0.0};
    std::vector<tractor::CComand> sentCommands;
    std::vector<brake::command> directorCommands;
    bool directorBraking = false, validBrakeVelocity = true, podkatActive = false, recupOn = false;
    double releaseTime = 0.0, fMax = 300000.0, uBauMax = 1200.0, directorTarget = 0.0;
    int pbState = 0;
    bool forwardInfo = false, forwardEmergency = false, forwardKkmRunning = true;
    double forwardDist = 1.0e9, forwardSpeed = 0.0, forwardTarget = 0.0, gap = 60.0;
    std::vector<int> eventCodes, groundEvents;
    int coordSyncs = 0, extrimBrakings = 0;
    std::vector<bool> switchOffs;
    // The holder and whether it holds or releases, in the order of the calls.
    std::vector<std::pair<int, bool>> electroHolds;
    bool poUdaleniju = false, pretripNeeded = false, brkTestActive = false;
    double iarm = 0.0, voltage = 3000.0;
    int schemeState = 0;
    std::string statusText = "зел";

    // The threshold is 1 km/h, about 0.278 m/s: 0.2 counts as stopped and 0.3 does not. A negative
    // speed counts as stopped too.
    bool isStoppedSensor() override { return speed < 1.0 / 3.6; }
    double iarmMean() override { return iarm; }
    int electricSchemeState() override { return schemeState; }
    double ucat() override { return voltage; }
    std::string lightStatusText() override { return statusText; }

    bool isRouteConstructed() override { return constructed; }
    double dataLength() override { return dataLen; }
    double dataLengthPost() override { return dataPost; }
    // With signalX at 0 the signal keeps its distance: asked at 5000 it stands at 6000, asked at
    // 5500 at 6500, so the train never reaches it. A set signalX is returned even when the train
    // has passed it.
    storage::svetofor::elem signalAhead(double at) override {
        storage::svetofor::elem s;
        s.x = signalX != 0.0 ? signalX : at + 1000.0;
        s.type = signalType;
        return s;
    }
    // The coordinate is ignored here and in the next two answers, so a place, station or stop
    // stays "ahead" after the train has passed it until the test changes the field.
    storage::brkchk::elem brakeTestPlace(double) override { return place; }
    storage::stations::elem stationAhead(double) override { return station; }
    storage::stations::elem stopAhead(double) override { return stop; }
    storage::vlims::elem limitAfter(double at) override {
        // The first match wins, which is why the list must be in route order. The comparison is
        // strict: with limits beginning at 1000 and 2000, asking at 1000 gives the one at 2000.
        for (const auto& l : limitsAhead)
            if (l.begin > at) return l;
        // Past the last limit, or with an empty list, the answer is a default element.
        return {};
    }
    // The object is gone once it is reached: with ponab at 3000, asking at 2999 gives 3000 and
    // asking at 3000 gives 0, the value for none. The crossing works the same way.
    double ponabAhead(double at) override { return at < ponab ? ponab : 0.0; }
    double pereezdAhead(double at) override { return at < crossing ? crossing : 0.0; }
    double maxVLim() override { return 25.0; }
    double trainInUseLength() override { return length; }
    // Only counts: the curves are the test's functions and do not change by being recalculated.
    void recalcCurves() override { ++curveRecalcs; }
    double departureFromFirstStation() override { return departure; }
    void setDepartureFromFirstStation(double t) override { departure = t; }
    bool isTripStarted() override { return tripStarted; }
    void setTripStarted(bool on) override { tripStarted = on; }

    double velLims(double at) override { return limits(at); }
    double velLimBrake(double at) override { return brakeCurve(at); }
    double velLimVybeg(double at) override { return coastCurve(at); }
    double velLimBrakeWithoutOperating(double at) override { return brakeWithoutOperating(at); }
    int velLimBrakeType(double at) override { return brakeType(at); }
    bool isVybegNull(double) override { return vybegNull; }
    bool isBrakeGorizont(double) override { return gorizont; }
    std::string vybegTypeText(double, double) override { return "*"; }
    double traceBrakeCurve(double at, double v) override { return brakeEnd(at, v); }
    double traceVybegCurve(double at) override { return vybegEnd != 0.0 ? vybegEnd : at + 5000.0; }
    si::xv minVel(double) override { return lowest; }
    si::xv minVelLimBrakePoint(double, double) override { return lowestBrake; }
    double pitfall() override { return pitfallValue; }
    double coordEpsilon() override { return epsilon; }
    double calcedFrom() override { return from; }
    double calcedLength() override { return far; }
    bool isNotClimb(double, double) override { return notClimb; }
    double uklon(double) override { return grade; }
    double fractureLookAhead(double) override { return lookAhead; }
    int maxProfileFractureAhead(double, double) override { return fracture; }
    double weightClassVelMargin() override { return classMargin; }
    // Without a forecast function the train runs at its start speed to the end of the task. The
    // force source and the limitations then have no influence, so no limit is ever met.
    integrator::ProbegResult probeg(const integrator::ProbegTask& task, const integrator::ProbegForceSource& force,
                                    const integrator::ProbegLimitations& lim) override {
        forecastTasks.push_back(task);
        if (forecast) return forecast(task, force, lim);
        integrator::ProbegResult r;
        r.begin = {task.x, task.v};
        // endValue is a duration for this kind of task and a coordinate for the others. From x =
        // 1000 at 20 m/s, a duration of 30 ends at 1600, and a coordinate of 1500 is reached after
        // 25 s.
        const bool byTime = task.endKind == integrator::ProbegTask::probeg_end_time;
        const double x2 = byTime ? task.x + task.v * task.endValue : task.endValue;
        r.end = {x2, task.v};
        // The speed never changes, so the end point serves as the lowest and the highest one too.
        r.minVel = r.maxVel = r.end;
        // The distance is taken without its sign, so a task that ends behind its start still gets
        // a positive time. At zero speed the time is 0, which avoids a division by zero; this
        // holds for a task by duration as well, whatever its endValue.
        r.time = task.v > 0.0 ? std::abs(x2 - task.x) / task.v : 0.0;
        return r;
    }
    integrator::ProbegAutoResult probegAuto(double from_, double v, double target, double, double, bool,
                                            double) override {
        // The test's rule sees the start, the speed and the target; the remaining arguments are
        // dropped.
        if (rules) return rules(from_, v, target);
        // The time is reckoned at 20 m/s whatever the speed passed in: from 1000 to 3000 it is 100
        // s.
        return {true, (target - from_) / 20.0, target, 20.0};
    }

    tractor::CComand currentTractionCommand() override { return currentCommand; }
    // The command is recorded but does not become the current one. A test that wants the traction
    // to have taken it over sets currentCommand.
    void sendTractionCommand(const tractor::CComand& c) override { sentCommands.push_back(c); }
    bool isPodkatActive() override { return podkatActive; }
    si::xv podkat() override { return {}; }
    double tractionReleaseTime() override { return releaseTime; }
    // The command's own speed is returned, with no curve or limit applied.
    double commandTargetSpeed(const tractor::CComand& c) override { return c.speed; }
    std::string commandText(const tractor::CComand&) override { return "команда"; }
    std::string currentCommandText() override { return ""; }
    double tractionFMax() override { return fMax; }
    double tractionUBAUMax() override { return uBauMax; }
    bool isRecupSchemeOn() override { return recupOn; }

    bool isDirectorBraking() override { return directorBraking; }
    // Recording does not start any braking: directorBraking stays as the test set it.
    void directorOperate(const brake::command& c) override { directorCommands.push_back(c); }
    double directorTargetSpeed() override { return directorTarget; }
    std::string directorTargetText() override { return "V"; }
    bool isValidBrakeVelocity(double) override { return validBrakeVelocity; }
    int pneumoBrakeState() override { return pbState; }

    void syncCoord() override { ++coordSyncs; }
    bool isForwardTrainInfoActual() override { return forwardInfo; }
    bool isForwardTrainEmergency() override { return forwardEmergency; }
    bool isForwardTrainKkmRunning() override { return forwardKkmRunning; }
    double forwardTrainDist() override { return forwardDist; }
    double forwardTrainV() override { return forwardSpeed; }
    double forwardTrainTargetV() override { return forwardTarget; }
    void sendEventCode(int code) override { eventCodes.push_back(code); }
    void groundEvent(int event) override { groundEvents.push_back(event); }
    bool hasModem() override { return false; }
    void reportStationPassed(std::uint16_t, int) override {}
    int tryToLoadSchedule(const std::string&) override { return 1; }
    int trainNumber() override { return 0; }
    double brakeCurveMargin() override { return margin; }
    double followerTimeGap() override { return gap; }

    // Nothing here lowers the count, so after one request the answer stays true until the test
    // sets it back to 0.
    bool isExtrimBraking() override { return extrimBrakings > 0; }
    void extrimBraking() override { ++extrimBrakings; }
    // Records the argument and also clears the automatic drive flag, so the test sees the new
    // state as well as the call.
    void switchOff(bool keep) override {
        switchOffs.push_back(keep);
        autoDrive = false;
    }
    // The one command that is also passed on to the controller's own function, so that code asking
    // the controller sees the hold. The controller:: prefix picks that free function and not this
    // member. The hold is set outside this object, so a new fake does not by itself release it.
    void holdElectroOff(int holder, bool hold) override {
        electroHolds.emplace_back(holder, hold);
        controller::holdElectroOff(static_cast<controller::ElectroHolder>(holder), hold);
    }
    bool isPoUdaleniju() override { return poUdaleniju; }
    bool needPretripTest() override { return pretripNeeded; }
    bool isBrkTestModeActive() override { return brkTestActive; }

    /// The texts of the popups shown, in order.
    std::vector<std::string> texts() const {
        // The texts are copied, so popups shown later do not appear in a list already taken.
        std::vector<std::string> out;
        for (const auto& p : popups) out.push_back(p.text);
        return out;
    }
    // True if the sound is anywhere in the record; it tells neither how often nor in which order
    // it was played.
    bool played(ui::Sound sound) const { return std::find(sounds.begin(), sounds.end(), sound) != sounds.end(); }
};

}  // namespace kelvo::test
