#pragma once
// The traction device over a locomotive, a train and a controller that the test sets, on simulated time. Every
// command the device sends is recorded with the time and the largest measured current it was sent against.
#include <vector>

#include "condevs/traction/traction_2zi5d.h"
#include "kernel/time/clock.h"

namespace condevs::test {

struct Sent {
    double t;  // s
    double current;
    int stage;
    double measured;  // A, the largest armature current at the time
    double v;         // m/s at the time
};

struct FakeDeviceIo final : TractionDeviceIo {
    double pos = 1000.0, speed = 0.0;
    double iarmMaxValue = 0.0, iarmMinValue = 0.0, iMaxValue = 0.0, force = 0.0;
    double forceSumValue = 0.0;
    bool notClimb = true;
    double coast = 100 / 3.6, brake = 100 / 3.6;
    bool fracture = false;
    bool autoOn = false;
    double iust = 1000.0, iustStart = 950.0, iustDangerous = 1200.0;
    int maxFrValue = 3;
    bool heavy = true;
    bool master = false;
    double remote = 0.0;
    bool slaveManual = false;
    bool scheme = true;
    int stage = 0;
    std::uint8_t mode = 0x80;
    int answer = 0;
    std::vector<Sent> sent;
    int controlOffs = 0;
    int alarms = 0;

    double now() override { return os::time(); }
    double x() override { return pos; }
    double v() override { return speed; }
    double iarmMax() override { return iarmMaxValue; }
    double iarmMin() override { return iarmMinValue; }
    double iMax() override { return iMaxValue; }
    double tractionForce() override { return force; }
    double forceSum(double, double) override { return forceSumValue; }
    bool isNotClimb(double) override { return notClimb; }
    double coastingCurve(double) override { return coast; }
    double brakingCurve(double) override { return brake; }
    bool isProfileFractureAhead(double, double) override { return fracture; }
    bool isAuto() override { return autoOn; }
    double iUst() override { return iust; }
    double iUstStart() override { return iustStart; }
    double iUstDangerous() override { return iustDangerous; }
    int maxFr() override { return maxFrValue; }
    bool isWeightAbove500t() override { return heavy; }
    bool isRtMaster() override { return master; }
    double remoteTraction() override { return remote; }
    bool isSlaveManualControl() override { return slaveManual; }
    bool isTractionScheme() override { return scheme; }
    int reportedStage() override { return stage; }
    std::uint8_t userMode() override { return mode; }
    int setTraction(double current, std::uint8_t st) override {
        sent.push_back({os::time(), current, st, iarmMaxValue, speed});
        return answer;
    }
    void controlOff() override { ++controlOffs; }
    void alarmControlOff() override { ++alarms; }

    /// The commands sent from a time on.
    std::vector<Sent> since(double t) const {
        std::vector<Sent> result;
        for (const Sent& s : sent)
            if (s.t >= t) result.push_back(s);
        return result;
    }
};

}  // namespace condevs::test
