/*
 * Lets a sensor test play the rest of the locomotive. Queries read the fields at the moment of the
 * call, so a test may change the world between two calls and the sensor meets the new value at its
 * next query. Commands leave a trace instead: they append to a vector, raise a counter or move the
 * coordinate, and the test inspects that afterwards. The fixture joins such a world to a sensor
 * and an event log and handles attaching and detaching.
 */
#pragma once
// A locomotive of the test's own making for the sensors: every value is a public field, and the sensors' events
// are recorded in order.
#include <string>
#include <vector>

#include "facades/sensors.h"
#include "sensors/base/neighbours.h"
#include "support/fixture.h"

namespace kelvo::test {

// There is no logic linking the fields: changing the speed does not advance the distance or the
// coordinate, so a test has to move the train itself.
struct FakeNeighbours : sensors::Neighbours {
    // Three sections mean 12 motors in use in the electric tables; tests that count entries set
    // their own number.
    int sections = 3;
    int cabFlag = 0;
    int active = 1;
    int scheme = 0;
    bool speedObject = true;
    // Raw values of the speed object. They are separate from sensorV and drivingSpeed below, so
    // set the one that the code under test asks for.
    double speed = 0.0, distance = 0.0, acceleration = 0.0;
    bool klubValid = false;
    std::uint16_t klubKmh = 0;
    double coef = 0.0;
    bool shunting = false, pretrip = false, yellowMain = false, yellowFlash = false;
    bool checkIntervention = true, interventionDirect = true;
    bool rtOff = true, rtSlave = false;
    double partnerSpeed = 0.0;
    // Absolute coordinates on the route, not distances from the train.
    double signalAhead = 0.0, signalBehind = 0.0;
    bool checkUkk = true;
    double length = 0.0;
    std::vector<GpsPoint> gpsPoints;
    // When false, a GPS coordinate is still recorded but neither applied nor accepted.
    bool acceptGpsCoordinate = true;
    std::vector<double> gpsCoordinates;  // asked for, in order
    int mode = 0;
    // Each entry is the caption, a bar and the text, in the encoding the caller used.
    std::vector<std::string> messageBoxes;
    double sensorV = 0.0;
    // The cab-signal strategy's world.
    std::vector<Signal> signals;  // in route order
    // Also the place of the signal reported when no listed one lies ahead.
    double dbLength = 0.0;
    int light = 0, previousLight = 0;
    bool stopped = false;
    std::vector<CabLimit> cabLimits;
    std::vector<std::pair<double, double>> recalcs;
    double routeMaxV = 25.0, configuredMaxV = 25.0, coefV = 0.95;
    bool hasNextLimit = false;
    double nextLimit = 0.0, limitHere = 25.0;
    double mass = 4000000.0;
    bool follower = false, forwardActual = false;
    int forwardLight = 0;
    // By default the train in front is so far away that it cannot restrict anything nearby.
    double forwardV = 0.0, forwardDist = 1e9, clearTime = 999.0;
    bool externalX = false;
    int typeAhead = 0;
    bool connected = true;
    int bduState = 4;
    bool tractionScheme = false;
    int stage = 0;
    double force = 0.0;
    std::vector<bool> wheelspins;
    std::vector<std::string> popups;
    // The coordinate is both input and result: tests place the train here, and setCoord and
    // accepted GPS corrections overwrite it.
    double coordinate = 0.0, drivingSpeed = 0.0;
    int impulseCorrections = 0;

    int sectionCount() override { return sections; }
    int cabSectionFlag() override { return cabFlag; }
    int activeSection() override { return active; }
    int electroBrakeScheme() override { return scheme; }
    bool hasSpeedObject() override { return speedObject; }
    double speedObjectSpeed() override { return speed; }
    double speedObjectDistance() override { return distance; }
    double speedObjectAcceleration() override { return acceleration; }
    bool klubSpeedKmh(std::uint16_t& kmh) override {
        // The number is written even when the answer is false, so a caller has to check the result
        // before using it.
        kmh = klubKmh;
        return klubValid;
    }
    double velocityCoef() override { return coef; }
    bool isShuntingMode() override { return shunting; }
    bool needPretripTest() override { return pretrip; }
    bool isYellowMainTrackMode() override { return yellowMain; }
    bool isYellowFlashMode() override { return yellowFlash; }
    bool isCheckMashinistInterrupt() override { return checkIntervention; }
    bool isMachinistInterruptDirect() override { return interventionDirect; }
    bool isRtOff() override { return rtOff; }
    bool isRtSlave() override { return rtSlave; }
    double rtPartnerSpeed() override { return partnerSpeed; }
    // The position asked about is ignored here and in the two queries below, so the answer stays
    // the same after the train has passed the signal.
    double nearestSignalAhead(double) override { return signalAhead; }
    int signalTypeAhead(double) override { return typeAhead; }
    double nearestSignalBehind(double) override { return signalBehind; }
    // The cast drops the fraction and the integer division the metres: 1040.0 gives "1.1", 999.9
    // gives "0.1". The part after the point is fixed.
    std::string kmPiketText(double x) override { return std::to_string(static_cast<int>(x) / 1000) + ".1"; }
    bool isCheckUkk() override { return checkUkk; }
    std::pair<int, int> kmPiket(double x) override { return {static_cast<int>(x) / 1000, 1}; }
    double routeLength() override { return length; }
    std::vector<GpsPoint> gpsCorrectionPoints() override { return gpsPoints; }
    bool changeCoordinateFromGps(double x) override {
        // Recorded before the decision, so refused coordinates appear in the list too.
        gpsCoordinates.push_back(x);
        if (acceptGpsCoordinate) coordinate = x;
        return acceptGpsCoordinate;
    }
    void messageBox(std::string_view caption, std::string_view text) override {
        messageBoxes.push_back(std::string(caption) + "|" + std::string(text));
    }
    int userMode() override { return mode; }
    double sensorSpeed() override { return sensorV; }
    // Strictly ahead and behind, as the route's queries answer between the first and the last signal.
    Signal signalAheadOf(double x) override {
        // The first match is the nearest one only because the list is in route order; an unsorted
        // list would give a wrong signal.
        for (const Signal& s : signals)
            if (s.x > x) return s;
        // With nothing ahead the end of the database acts as a signal, with 40 km/h, about 11.1
        // m/s, as its second value.
        return {dbLength, 40.0 / 3.6, 0};
    }
    Signal signalBehindOf(double x) override {
        Signal found;
        // Runs through the whole list so that the last match, the nearest behind, remains. With
        // signals at 100, 500 and 900 and x = 600, 500 is returned.
        for (const Signal& s : signals)
            if (s.x < x) found = s;
        // Without a signal behind, this is a default-constructed Signal.
        return found;
    }
    double databaseLength() override { return dbLength; }
    int cabLight() override { return light; }
    int cabPreviousLight() override { return previousLight; }
    bool isStopped() override { return stopped; }
    void addCabSignalLimits(const std::vector<CabLimit>& limits) override {
        // Limits pile up over several calls until they are removed, so a caller that adds without
        // removing becomes visible as extra entries.
        cabLimits.insert(cabLimits.end(), limits.begin(), limits.end());
    }
    bool hasCabSignalLimits() override { return !cabLimits.empty(); }
    void removeCabSignalLimits() override { cabLimits.clear(); }
    void recalcCurves(double from, double to) override { recalcs.emplace_back(from, to); }
    double maxVelocity() override { return routeMaxV; }
    double maxVLim() override { return configuredMaxV; }
    double vlimCoef() override { return coefV; }
    bool limitNextTo(double, double& v) override {
        // Written even when there is no next limit, so v changes for the caller either way.
        v = nextLimit;
        return hasNextLimit;
    }
    double limitAt(double) override { return limitHere; }
    double trainMass() override { return mass; }
    bool isVirtualFollower() override { return follower; }
    bool forwardTrainInfoActual() override { return forwardActual; }
    int forwardTrainLight() override { return forwardLight; }
    double forwardTrainV() override { return forwardV; }
    double forwardTrainDist() override { return forwardDist; }
    double forwardTrainClearTime() override { return clearTime; }
    bool isExternalXUsed() override { return externalX; }
    // The flag is dropped, so a test cannot see from the fake whether the caller asked for a
    // notification.
    void setCoord(double x, bool) override { coordinate = x; }
    bool devicesConnected() override { return connected; }
    int pneumoBduState() override { return bduState; }
    bool isTractionScheme() override { return tractionScheme; }
    int fieldWeakeningStage() override { return stage; }
    // Shares its value with the braking force below; arguments have no influence on either.
    double tractionForce(double, int) override { return force; }
    double electrobrakeForce(double, double) override { return force; }
    void setWheelspin(bool spinning) override { wheelspins.push_back(spinning); }
    void popup(std::string_view caption, std::string_view text) override {
        popups.push_back(std::string(caption) + "|" + std::string(text));
    }
    double x() override { return coordinate; }
    double v() override { return drivingSpeed; }
    // Counts the requests and nothing else: the coordinate does not move.
    void startImpulseCorrection() override { ++impulseCorrections; }
};

/// Records the event codes a sensor raises.
struct EventLog final : sensors::ISensorListener {
    // Keeps repeats and order, so one comparison of the vector also proves that no unexpected
    // event came between.
    void onSensorEvent(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

/// A sensor of type S on a fake locomotive, with its events recorded, in a test of its own directory and clock.
template <class S>
struct SensorFixture : Fixture {
    void SetUp() override {
        // The base is set up first, so its preparations are complete before the sensor gets a
        // listener. The sensor itself already exists by then, as members are built before SetUp
        // runs.
        Fixture::SetUp();
        sensor.addListener(&events);
    }
    void TearDown() override {
        // The reverse order of SetUp: the log is detached while the base is still in place, and
        // before the log is destroyed ahead of the sensor.
        sensor.removeListener(&events);
        Fixture::TearDown();
    }
    // Must stay above the sensor, since members are built in order of declaration and the sensor
    // is built from it.
    FakeNeighbours world;
    S sensor{world};
    EventLog events;
};

}  // namespace kelvo::test
