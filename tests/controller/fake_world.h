/*
 * Stands in for everything around the controller by overriding controller::Neighbours with canned
 * answers. A test sets the plain fields, lets the code under test call the overrides, then reads
 * the lists and counters those calls filled. Commands do not change what is reported, except that
 * setShuntingMode also updates the value isShuntingMode returns; a test has to make other
 * consequences happen itself by changing the field. Nothing here is locked, so the fields and the
 * controller's calls belong on one thread.
 */
#pragma once
// A locomotive of the tests' own for the controller: every value it reports is a field, every command it receives
// is recorded. It starts ready for automatic driving: a section, a route, connected, automatic regulation,
// maximum traction and zero speed set, a green light, standing with a charged brake line.
#include <string>
#include <tuple>
#include <vector>

#include "controller/core/neighbours.h"
#include "kernel/util/cp1251.h"

namespace kelvo::test {

class FakeWorld : public controller::Neighbours {
public:
    // Owns its strings, because message() receives views that need not outlive the call.
    struct Popup {
        std::string caption;
        std::string text;
        int a, b, c, d;
    };
    // Filled by position from tractionOperate, so the order of the fields matters: swapping speed
    // and forceLimit, both doubles, would still compile and mix up the recorded values.
    struct Traction {
        double speed, forceLimit;
        int op;
        double currentLimit;
    };
    // One entry per pneumoCommand call, in the order of the calls.
    struct Pneumo {
        condevs::PneumoCmd::Kind kind;
        double value;
        int source;
    };
    // The four arguments of setCurrentTraction in their order. Filled by position, so current and
    // third must not trade places.
    struct Exchange {
        double current;
        int second;
        double third;
        int fourth;
    };

    // What the world reports.
    int sectionInUse = 1;
    // The healthy state is true for all of these except pneumoFailure, which reports the fault
    // itself.
    bool connected = true, equipmentConnected = true, pneumoFailure = false, bduOk = true, autoRegulation = true;
    int position = 4, dir = 1, scheme = 2, emulatedPosition = 0;
    // Bit masks; zero means that no bit is set, so nothing is reported as switched off.
    std::uint8_t tdOff = 0, vipOff = 0;
    bool zeroSpeedSet = true, maxCurrentSet = true, emulator = false, tailUnit = false;
    // Returned by requestResult, startRequest and setCurrentTraction in that order. They are
    // separate so that a test can vary one stage of an exchange and leave the others at 0.
    int exchangeAnswer = 0, requestStatus = 0, tractionStatus = 0;
    bool si = false, maxTraction = true, zeroSpeed = true, gv = false, tm = false, intervention = false;
    sensors::kkm::Position valve = sensors::kkm::Running;
    sensors::alsn::Light signal = sensors::alsn::Green;
    double coordinate = 10000.0, speed = 0.0, persValue = 520000.0, plinValue = 510000.0;
    double current = 0.0, armatureMin = 0.0;
    bool route = true, heavy = false;
    double length = 600.0;
    // Default-constructed unless a test fills them in. The lookups return them whatever coordinate
    // is asked about.
    storage::nsections::elem neutral;
    storage::stations::elem stationBehind;
    bool tractionFree = true;
    double chargingPressure = 520000.0;
    bool ownBraking = false;
    // Three independent flags. A test that sets master or slave must clear off itself, otherwise
    // both are reported as true.
    bool master = false, slave = false, off = true;
    int rtRoute = 2, link1 = 0, link2 = 0, remoteCause = 0, forwardRoute = 2;
    // The presence flag and the number in remoteCause are not tied together: remoteSulCause
    // returns the number even while the flag is false.
    bool remoteCausePresent = false, remoteAuto = true, follower = false;
    int mode = 128;
    bool nearSectionMonitor = false;
    bool autoDrive = false, shunting = false;

    // What the world was told.
    std::vector<Popup> popups;
    std::vector<ui::Sound> sounds;
    std::vector<Traction> tractionTasks;
    std::vector<Pneumo> pneumoCommands;
    std::vector<Exchange> exchange;
    std::vector<double> wheels;
    std::vector<int> frameModes, verdictsHanded;
    // Pairs of force and speed, in the argument order of commandForce.
    std::vector<std::pair<double, double>> forces;
    int tractionResets = 0, coasts = 0, modemRequests = 0, shuntingOffTold = 0, urgentSends = 0;
    int requestsOpened = 0, requestsClosed = 0, pzarUpdates = 0, brakingResets = 0, records = 0;
    // stopQueries counts questions rather than commands: it grows each time isStopped is asked.
    int readyCartridgeRemembered = 0, tailUnitCleared = 0, stopQueries = 0;
    int brakingStarted = 0, brakingStopped = 0, tractionStarted = 0, tractionStopped = 0, listenersAdded = 0,
        listenersRemoved = 0;
    // shuntingSet keeps the whole history of setShuntingMode, including repeated values, while
    // shunting holds only the latest one.
    std::vector<bool> testModes, shuntingSet, manualSet;
    // Pairs of the coordinate and the time of day passed to markStationPassed.
    std::vector<std::pair<double, double>> passedStations;

    int section() override { return sectionInUse; }
    bool isConnected() override { return connected; }
    bool isEquipmentConnected() override { return equipmentConnected; }
    bool isPneumoBrakeFailure() override { return pneumoFailure; }
    bool isBduOk() override { return bduOk; }
    bool isAutoRegulationOn() override { return autoRegulation; }
    int controllerPosition() override { return position; }
    std::uint8_t tdOffMask() override { return tdOff; }
    std::uint8_t vipOffMask() override { return vipOff; }
    bool isZeroSpeedSet() override { return zeroSpeedSet; }
    bool isMaxCurrentSet() override { return maxCurrentSet; }
    int direction() override { return dir; }
    int electroBrakeScheme() override { return scheme; }
    bool isEmulatorActive() override { return emulator; }
    int emulatedBrakePosition() override { return emulatedPosition; }
    bool hasTailUnit() override { return tailUnit; }

    // Counts the opening before answering, so an attempt is recorded whatever requestStatus says.
    int startRequest() override {
        ++requestsOpened;
        return requestStatus;
    }
    void stopRequest() override { ++requestsClosed; }
    // The values are recorded whatever status is returned, and without checking that startRequest
    // came first.
    int setCurrentTraction(double i, int second, double third, int fourth) override {
        exchange.push_back({i, second, third, fourth});
        return tractionStatus;
    }
    int requestResult() override { return exchangeAnswer; }
    void setTestMode(bool on) override { testModes.push_back(on); }

    bool isSI() override { return si; }
    bool isMaxTraction() override { return maxTraction; }
    bool isZeroSpeed() override { return zeroSpeed; }
    bool isGV() override { return gv; }
    bool isTM() override { return tm; }
    bool isMachinistIntervention() override { return intervention; }
    sensors::kkm::Position brakeValvePosition() override { return valve; }
    sensors::alsn::Light light() override { return signal; }
    double x() override { return coordinate; }
    double v() override { return speed; }
    // Speed is in metres per second and the threshold is 1 km/h, about 0.278 m/s: 0.27 counts as
    // standing, 0.28 as moving. The sign is not dropped, so a negative speed also counts as
    // standing.
    bool isStopped() override {
        ++stopQueries;
        return speed < 1.0 / 3.6;
    }
    double pers() override { return persValue; }
    double plin() override { return plinValue; }
    double iMax() override { return current; }
    double iarmMin() override { return armatureMin; }
    void setWheel(double diameter) override { wheels.push_back(diameter); }

    bool isRouteLoaded() override { return route; }
    double trainLength() override { return length; }
    bool isWeightAbove500t() override { return heavy; }
    storage::nsections::elem nearestNeutralSection(double) override { return neutral; }
    storage::stations::elem nearestStationBehind(double) override { return stationBehind; }
    // Accepts every station, so marking the same one twice leaves two entries.
    bool markStationPassed(double at, double dayTime) override {
        passedStations.emplace_back(at, dayTime);
        return true;
    }
    // The same text for any coordinate, which lets a test compare a whole message without
    // computing a position.
    std::string kmPiketText(double) override { return "12.3"; }

    void tractionOperate(double v, double force, int op, double i) override {
        tractionTasks.push_back({v, force, op, i});
    }
    void tractionReset() override { ++tractionResets; }
    void tractionCoast() override { ++coasts; }
    bool isTractionFree() override { return tractionFree; }
    void setPretripTractionVerdict(int verdict) override { verdictsHanded.push_back(verdict); }
    void startTraction() override { ++tractionStarted; }
    // Only the call is counted; the flag passed in is dropped, as it is in resetBraking.
    void stopTraction(bool) override { ++tractionStopped; }

    void startBraking() override { ++brakingStarted; }
    void stopBraking() override { ++brakingStopped; }
    void resetBraking(bool) override { ++brakingResets; }
    // Stays false even after startBraking. The counters show that braking was requested, not that
    // it is under way.
    bool isBrakingActivity() override { return false; }
    void startPneumoController() override {}
    void pneumoCommand(condevs::PneumoCmd::Kind kind, double value, int source) override {
        pneumoCommands.push_back({kind, value, source});
    }
    // Reports the field as it stands; updatePzar only counts and does not refresh it.
    double pzar() override { return chargingPressure; }
    void updatePzar() override { ++pzarUpdates; }
    bool isOwnBraking() override { return ownBraking; }

    bool isRtMaster() override { return master; }
    bool isRtSlave() override { return slave; }
    bool isRtOff() override { return off; }
    void commandForce(double force, double v) override { forces.emplace_back(force, v); }
    void sendUrgent() override { ++urgentSends; }
    int rtRouteStatus() override { return rtRoute; }
    // Channel 1 answers with link1 and any other number with link2, so an unexpected channel is
    // not noticed here.
    int channelLinkStatus(int channel) override { return channel == 1 ? link1 : link2; }
    bool hasRemoteSulCause() override { return remoteCausePresent; }
    int remoteSulCause() override { return remoteCause; }
    bool isRemoteAutoDrive() override { return remoteAuto; }
    void onShuntingModeOff() override { ++shuntingOffTold; }
    bool isFollower() override { return follower; }
    int forwardRouteStatus() override { return forwardRoute; }
    void message(std::string_view caption, std::string_view text, int a, int b, int c, int d) override {
        popups.push_back({std::string(caption), std::string(text), a, b, c, d});
    }
    void play(ui::Sound sound) override { sounds.push_back(sound); }
    int userMode() override { return mode; }
    void setFrameMode(int m) override { frameModes.push_back(m); }
    void raiseModemRequest() override { ++modemRequests; }
    void requestControllerRecord() override { ++records; }
    void clearTailUnitTest() override { ++tailUnitCleared; }

    bool isAuto() override { return autoDrive; }
    bool isShuntingMode() override { return shunting; }
    // Updates the reported state as well as the history, so the controller sees its own change the
    // next time it asks.
    void setShuntingMode(bool on) override {
        shunting = on;
        shuntingSet.push_back(on);
    }
    void setManualTraction(bool on) override { manualSet.push_back(on); }
    void rememberReadyCartridge() override { ++readyCartridgeRemembered; }

    bool isMonitorNearSection() override { return nearSectionMonitor; }

    // The pointers are ignored and not kept. No event reaches a listener through this class, so a
    // test that needs one must call the listener directly.
    void addListeners(sensors::ISensorListener*, condevs::IConnectListener*, driver::IDriverListener*) override {
        ++listenersAdded;
    }
    void removeListeners(sensors::ISensorListener*, condevs::IConnectListener*, driver::IDriverListener*) override {
        ++listenersRemoved;
    }

    /// The text of the last popup; empty without one.
    std::string lastText() const { return popups.empty() ? std::string() : popups.back().text; }
    // Clears only popups, sounds and modem requests, for checking the next message on its own.
    // Traction tasks, pneumatic commands and the other counters go on growing: after two tasks,
    // forget() and one more, tractionTasks holds three.
    void forget() {
        popups.clear();
        sounds.clear();
        modemRequests = 0;
    }
};

}  // namespace kelvo::test
