// The simulated locomotive's own physics: the gradient that acts is the one where the train stands on the line.
#include "rig/train_physics.h"

#include <gtest/gtest.h>

namespace rig {
namespace {

TEST(TrainPhysics, AFreeTrainRollsByTheGradientWhereItStands) {
    TrainParameters parameters;
    parameters.gradients = {{0.0, 0.0}, {2000.0, -9.0}};
    // Level at 1000 m: resistance holds the train. On the 9‰ descent at 2500 m it rolls away with
    // a = g (9 - 1) / 1000 / 1.06 (the standing resistance 1 N/kN, rotating masses 6 %): 0.740 m/s after 10 s.
    for (const auto& [start, speed] : {std::pair{1000.0, 0.0}, {2500.0, 0.740}}) {
        TrainPhysics train(parameters, start);
        for (int n = 0; n < 100; ++n) train.step(0.1, 0.0, 0.0, 0.0);
        EXPECT_NEAR(train.v(), speed, 0.005) << "from " << start << " m";
        EXPECT_NEAR(train.x(), start + speed * 5.0, 0.05) << "from " << start << " m";
    }
}

}  // namespace
}  // namespace rig
