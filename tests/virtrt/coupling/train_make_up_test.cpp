// The make-up of a virtually coupled train: the 9-byte block against its fields, its three commands from the train
// in force, and what the partner derives from it.
#include "virtrt/coupling/train_make_up.h"

#include "controller/settings/controller_settings.h"
#include "integrator/train/train.h"
#include "partner.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VirtualMakeUpSync);

namespace {

using virtrt::VirtrtMakeUp;
using virtrt::VirtrtTrainRcv;
using virtrt::VirtrtTrainSnd;

constexpr double kmh(double v) {
    return v / 3.6;
}

TEST(VirtualMakeUp, FieldsAreClampedToTheirWidths) {
    const struct {
        VirtrtMakeUp sent;
        double weight;  // kg read back
        double length;  // m
        int sections, type;
    } cases[] = {
        {{.consistWeight = 20000e3, .sections = 2}, 16383e3, 0.0, 2, 0},
        {{.consistLength = 300 * 14.0, .sections = 8, .trainType = 0}, 0.0, 255 * 14.0, 7, 0},
        {{.consistWeight = 4321.4e3, .consistLength = 50 * 14.0, .sections = 1, .trainType = 6}, 4321e3, 700.0, 1, 6},
    };
    for (const auto& c : cases) {
        const VirtrtMakeUp read = virtrt::decodeMakeUp(virtrt::encodeMakeUp(c.sent));
        EXPECT_DOUBLE_EQ(read.consistWeight, c.weight);
        EXPECT_DOUBLE_EQ(read.consistLength, c.length);
        EXPECT_EQ(read.sections, c.sections);
        EXPECT_EQ(read.trainType, c.type);
    }
}

TEST(VirtualMakeUp, TheBlockHoldsItsFieldsInOrder) {
    VirtrtMakeUp m;
    m.consistWeight = 5000e3;  // 0x1388
    m.consistLength = 50 * 14.0;
    m.coaches = 50;
    m.axles = 200;
    m.brakesOut = 3;
    m.sections = 2;
    m.trainType = 1;
    m.maxVLim = kmh(100);
    m.yellowMaxV = kmh(60);
    // bits: 14 weight, 8 length, 8 coaches, 10 axles, 8 brakes out, 3 sections, 3 type + 1, 8 + 8 speeds, 2 spare.
    const std::array<std::uint8_t, 9> expected = {0x88, 0x93, 0x8C, 0x0C, 0x32, 0x03, 0x12, 0x19, 0x0F};
    EXPECT_EQ(virtrt::encodeMakeUp(m), expected);
    const VirtrtMakeUp read = virtrt::decodeMakeUp(expected);
    EXPECT_EQ(read.coaches, 50);
    EXPECT_EQ(read.axles, 200);
    EXPECT_EQ(read.brakesOut, 3);
    EXPECT_NEAR(read.maxVLim, kmh(100), 1e-9);
    EXPECT_NEAR(read.yellowMaxV, kmh(60), 1e-9);
}

class VirtualMakeUpSync : public kelvo::test::CouplingFixture {};

TEST_F(VirtualMakeUpSync, TheMakeUpTravelsAsThreeCommandsAndAgainWhenTheTrainIsSaved) {
    VirtrtTrainSnd::instance().registerSync(leader);
    VirtrtTrainRcv& receiver = VirtrtTrainRcv::instance();
    receiver.registerSync(follower);
    EXPECT_EQ(receiver.consistLength(), 0.0) << "nothing received yet";
    EXPECT_EQ(receiver.locoLength(), 0.0);

    // Three sections, while the identity's "SectNumber" (the section's own number) is 2.
    controller::setAmountLocoSections(3);
    const VirtrtMakeUp own = VirtrtTrainSnd::present();
    const auto block = virtrt::encodeMakeUp(own);
    for (int i = 0; i < 3; ++i) {
        const rt::CmdId id = pass(leader, follower);
        EXPECT_EQ(id,
                  rt::makeCmdId(static_cast<std::uint8_t>(50 + i), block[3 * i], block[3 * i + 1], block[3 * i + 2]));
    }
    EXPECT_EQ(leader.next().code(), 144);
    EXPECT_TRUE(receiver.received());
    EXPECT_EQ(receiver.sections(), 3) << "the count of \"AmountLocoSections\", not the section's number";
    EXPECT_DOUBLE_EQ(receiver.locoLength(), 52.506);
    EXPECT_DOUBLE_EQ(receiver.locoWeight(), 288000.0);
    EXPECT_NE(log.text().find("Remote train:  weight "), std::string::npos);

    integrator::train::main().save();  // parameter 50 is marked
    EXPECT_EQ(leader.next().code(), 50);
}

}  // namespace
