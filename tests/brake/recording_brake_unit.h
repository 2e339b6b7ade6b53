#pragma once
// A pneumatic brake unit that stands in its running position and records what the brake controller gives it.
#include <vector>

#include "facades/condevs.h"

namespace kelvo::test {

class RecordingBrakeUnit final : public condevs::IPneumoBrk {
public:
    condevs::PneumoBrkState state() override { return condevs::PneumoBrkState::Running; }
    State stateEX() override { return {condevs::PneumoBrkState::Running, 0, 0, 0}; }
    sensors::kkm::Position resultingPos() override { return sensors::kkm::Running; }
    int resultingPosSource() override { return 1; }
    void operate(const condevs::PneumoCmd& command) override { commands.push_back(command); }
    void setPzar(double pressure) override { pzars.push_back(pressure); }
    condevs::PneumoCmd getCurrentCommand() override {
        return commands.empty() ? condevs::PneumoCmd{} : commands.back();
    }

    std::vector<condevs::PneumoCmd> commands;
    std::vector<double> pzars;  ///< Pa
};

}  // namespace kelvo::test
