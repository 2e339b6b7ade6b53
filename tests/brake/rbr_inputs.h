#pragma once
// Measurements of the regenerative-brake regulator that the test sets: the time, the speed and acceleration, the
// currents, the train mass and the number of sections; its files go to `dir`, its journal and debug lines are kept.
#include <string>
#include <string_view>
#include <vector>

#include "brake/regulator/rbr_regulator.h"

namespace kelvo::test {

struct FakeRbrInputs : brake::RbrInputs {
    std::string dir;
    double t = 600.0, speed = 0.0, accel = 0.0, iarm = 0.0, ifld = 0.0, mass = 2000000.0, iarmMax = 970.0;
    int sections = 2;
    std::vector<std::string> lines, debugLines;

    double now() override { return t; }
    double dayTime() override { return 3600.0; }
    double v() override { return speed; }
    double a() override { return accel; }
    double armatureMean() override { return iarm; }
    double armatureMin() override { return iarm; }
    double armatureMax() override { return iarm; }
    double field() override { return ifld; }
    double fieldMax() override { return ifld; }
    double trainMass() override { return mass; }
    int locoSections() override { return sections; }
    double elBrIarmMax() override { return iarmMax; }
    std::string filePath(std::string_view name) override { return dir + "/" + std::string(name); }
    void journal(std::string_view line, std::uint32_t) override { lines.emplace_back(line); }
    void debugLog(std::string_view line) override { debugLines.emplace_back(line); }
};

}  // namespace kelvo::test
