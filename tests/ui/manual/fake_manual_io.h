/*
 * Stands in for the locomotive behind ui::ManualIo, so that a test can set the state a screen
 * reads and then inspect the commands the screen gave. Queries return public fields, which a test
 * may change at any moment between two key presses or paints. Commands append their arguments to
 * vectors or raise counters, and their answers come from fields set beforehand. Commands hardly
 * feed back into the state: switchOff() and activateTraction() change a flag, while the others
 * leave speed, force and mode as the test set them.
 */
#pragma once
// A locomotive of the manual screens' tests: every value it reports is a field, every command it receives is
// recorded. It starts standing, connected, with a section, the brake released and automatic driving off.
#include <vector>

#include "ui/manual/manual_io.h"

namespace kelvo::test {

class FakeManualIo : public ui::ManualIo {
public:
    // One operate() call, with the members in the order of its parameters. The defaulted
    // comparison lets a test compare a whole vector of calls at once.
    struct Task {
        double v, force;
        int stage;
        double current;
        bool operator==(const Task&) const = default;
    };
    // One setCurrentRecuperation() call; kmh is kept as passed and the speed is not converted.
    struct Recup {
        double armature, speed, field;
        bool kmh;
        bool operator==(const Recup&) const = default;
    };
    struct Force {
        double force, speed;
        bool operator==(const Force&) const = default;
    };

    bool autoOn = false, shunting = false, manualElectro = true, sectionDefined = true, connected = true;
    bool schemeOn = false, controlOP = false, tractionActive = true, tractionFree = true, master = false, slave = false,
         coupling = false, controlGranted = true;
    // iUstValue answers iUst(), iUstStart() and iUstDangerous() alike, so a test can't give these
    // three different values.
    double forceLimit = 400000.0, iUstValue = 1000.0, speed = 0.0, coordinate = 1000.0, force = 0.0;
    double armatureMean = 0.0, armatureMax = 0.0, fieldMax = 0.0, mass = 5000000.0, remote = 0.0;
    // The three answers are returned unchanged by startRequest(), stopRequest() and
    // setCurrentRecuperation(), whatever the arguments or the state.
    int sections = 2, scheme = 0, position = 3, startAnswer = 0, stopAnswer = 0, recupAnswer = 0;
    condevs::PneumoBrkState brakeState = condevs::PneumoBrkState::Running;
    ManualIo::Currents regulatorAnswer{};

    // Entries are in call order and are never cleared here, so a test that checks a later phase
    // must clear the vectors or count from their current size.
    std::vector<bool> switchOffs, manualSets;
    std::vector<Task> tasks;
    std::vector<Recup> recupSends;
    std::vector<Force> slaveForces;
    std::vector<double> coupledTargets;
    int starts = 0, stops = 0, regulatorResets = 0;

    bool isAuto() override { return autoOn; }
    // Besides recording the call this ends automatic driving, so isAuto() reports false from here
    // on, whatever keepTraction says.
    void switchOff(bool keepTraction) override {
        switchOffs.push_back(keepTraction);
        autoOn = false;
    }
    // Recorded without effect on isAuto() or on the traction flags.
    void setManualTraction(bool on) override { manualSets.push_back(on); }
    bool isShuntingMode() override { return shunting; }
    bool isEnabledManualElectro() override { return manualElectro; }
    double tractionForceLimit() override { return forceLimit; }
    double iUstDangerous() override { return iUstValue; }
    double iUstStart() override { return iUstValue; }
    double iUst() override { return iUstValue; }
    int locoSections() override { return sections; }
    bool isSectionDefined() override { return sectionDefined; }
    bool isConnected() override { return connected; }
    condevs::PneumoBrkState brakeDeviceState() override { return brakeState; }
    bool isRecupSchemeOn() override { return schemeOn; }
    int electroBrakeScheme() override { return scheme; }
    int controllerPosition() override { return position; }
    bool isControlOP() override { return controlOP; }
    double v() override { return speed; }
    double x() override { return coordinate; }
    double tractionForce() override { return force; }
    double iarmMean() override { return armatureMean; }
    double iarmMax() override { return armatureMax; }
    double ifldMax() override { return fieldMax; }
    double trainMass() override { return mass; }
    // A fixed value that depends neither on the arguments nor on mass or speed.
    double trainForceSum(double, double) override { return -20000.0; }
    bool isTractionActive() override { return tractionActive; }
    // Leaves no record, and tractionActive starts as true: to notice the call a test has to set
    // the field to false first.
    void activateTraction() override { tractionActive = true; }
    bool isTractionFree() override { return tractionFree; }
    void operate(double v, double maxForce, int stage, double maxCurrent) override {
        tasks.push_back({v, maxForce, stage, maxCurrent});
    }
    // Gives the prepared answer without changing controlOP, so a granted request does not by
    // itself make isControlOP() true.
    bool requestControl() override { return controlGranted; }
    // Counted whatever the answer is, and autoOn stays as it was: a test that wants automatic
    // driving after a start sets it itself.
    int startRequest() override {
        ++starts;
        return startAnswer;
    }
    int stopRequest() override {
        ++stops;
        return stopAnswer;
    }
    int setCurrentRecuperation(double armature, double speedValue, double field, bool kmh) override {
        recupSends.push_back({armature, speedValue, field, kmh});
        return recupAnswer;
    }
    void resetBrakeRegulator() override { ++regulatorResets; }
    // The inputs are ignored and the same currents come back on each call until the test changes
    // regulatorAnswer; resetBrakeRegulator() is counted but does not alter them.
    Currents regulateBraking(double, double, double) override { return regulatorAnswer; }
    bool isRtMaster() override { return master; }
    bool isRtSlave() override { return slave; }
    double remoteTraction() override { return remote; }
    // Recorded whether or not master or slave is set, so a test can also prove that nothing was
    // sent.
    void commandForce(double forceValue, double speedValue) override {
        slaveForces.push_back({forceValue, speedValue});
    }
    bool isVirtualCoupling() override { return coupling; }
    void setCoupledTargetV(double target) override { coupledTargets.push_back(target); }
};

}  // namespace kelvo::test
