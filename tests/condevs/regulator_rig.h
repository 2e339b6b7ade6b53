/*
 * Gives the regulator tests a fake measurement source and a regulator that reads from it. A test
 * assigns plain fields such as time, speed or grade force, and the regulator sees them through the
 * overridden getters on its next call. Journal lines are collected so that tests can count them by
 * prefix. Settings are held in the shared trSettings() object, so building a Rig replaces them for
 * whatever reads them afterwards.
 */
#pragma once
// A traction force regulator over measurements that the test sets, with the settings a file without section
// "reg_traction" gives.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "condevs/regulator/traction_regulator.h"
#include "kernel/settings/ini_file.h"

namespace condevs::test {

inline double kmh(double value) {
    return value / 3.6;
}

struct FakeInputs final : TrInputs {
    double t = 600.0;  // program time starts above 600 s
    double pos = 1000.0, speed = 0.0, accel = 0.0, iarm = 0.0, ueng = 0.0;
    bool spin = false, checkSpin = true, notClimb = true;
    // Takes position and speed and returns the force on the whole train, negative where it
    // resists. The default of 0 stands for a train that needs no holding force.
    std::function<double(double, double)> force = [](double, double) { return 0.0; };
    double iust = 1000.0, iustStart = 950.0, uust = 1000.0, mass = 4000000.0;
    int sections = 2, op = 0, zoneValue = 1;
    double alphaValue = 0.0;
    bool journalTakesLines = true;
    std::vector<std::string> lines;

    double now() override { return t; }
    double x() override { return pos; }
    double v() override { return speed; }
    double a() override { return accel; }
    double armatureCurrentMean() override { return iarm; }
    double motorVoltage() override { return ueng; }
    bool isWheelspin() override { return spin; }
    bool isCheckWheelspin() override { return checkSpin; }
    double trainForceSum(double x, double v) override { return force(x, v); }
    bool isNotClimb(double, double) override { return notClimb; }
    double iUst() override { return iust; }
    double iUstStart() override { return iustStart; }
    double uUst() override { return uust; }
    double trainMass() override { return mass; }
    double locoWeight() override { return sections * 96000.0; }
    int locoSections() override { return sections; }
    int curOP() override { return op; }
    int zone() override { return zoneValue; }
    double alpha() override { return alphaValue; }
    ExchangeStatus exchangeStatus() override { return {}; }
    bool journalOn() override { return journalTakesLines; }
    void journal(std::string_view line) override { lines.emplace_back(line); }

    long countStartingWith(std::string_view prefix) const {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    }
};

/// Reads the file defaults, then lets the test change settings.
inline TrSettings fileDefaults() {
    // Reading fills the shared settings as a side effect; the returned value is a separate copy
    // that a test can change and hand to Rig.
    CIniFile empty("test.ini");
    empty.parse("");
    trSettings().read(empty, {25, 25, 25, 200, 0}, 2);
    return trSettings().get();
}

struct Rig {
    explicit Rig(const TrSettings& settings = fileDefaults()) {
        // The settings go in before reset(), which computes values from them, such as the mass per
        // motor. reset() also writes journal lines, so tests that count lines clear them first.
        trSettings().set(settings);
        reg.reset();
    }
    // Members are built in the order they are declared, so the inputs must stand before the
    // regulator that refers to them.
    FakeInputs in;
    TR_regulator2ZI5D reg{in};
};

}  // namespace condevs::test
