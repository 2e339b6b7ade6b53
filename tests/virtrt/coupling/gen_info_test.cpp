// The general information (49) and the brake settings (53, 227, 54) between two virtually coupled trains: their
// bytes worked out from the layouts, their priorities, and what the partner reads.
#include "virtrt/coupling/gen_info.h"

#include <set>

#include "facades/virtrt.h"
#include "kernel/time/clock.h"
#include "partner.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(GenInfo);

namespace {

using rt::makeCmdId;
using virtrt::VirtrtGenInfoRcv;
using virtrt::VirtrtGenInfoRec;
using virtrt::VirtrtGenInfoSnd;
using virtrt::VirtrtUstavkiRcv;
using virtrt::VirtrtUstavkiSnd;

// Records hold speeds in m/s, while the commands carry km/h, in tenths for the target.
constexpr double kmh(double v) {
    return v / 3.6;
}

// Some tests switch on the cab signal's emulation, which is global state; it goes off here before
// the channels' own teardown.
class GenInfo : public kelvo::test::CouplingFixture {
protected:
    void TearDown() override {
        sensors::alsn::setEmulation(false);
        CouplingFixture::TearDown();
    }
};

// The three bytes form one number with the first byte lowest: five bits of light and mode, eight
// of limit in km/h, eleven of target in 0.1 km/h. For 14 0A 4B that number is 0x4B0A14: its top
// eleven bits are 600, or 60 km/h, and the next eight are 80.
TEST_F(GenInfo, TheGeneralInformationPacksLightModeLimitAndTarget) {
    const struct {
        VirtrtGenInfoRec info;
        rt::CmdId sent;
        double maxVLimRead;  // km/h
        double targetRead;   // km/h
    } cases[] = {
        {{sensors::alsn::Green, kmh(80), virtrt::kAutoMode, kmh(60)}, makeCmdId(0x31, 0x14, 0x0A, 0x4B), 80, 60},
        {{sensors::alsn::NoCode, kmh(200), virtrt::kManualMode, kmh(200)}, makeCmdId(0x31, 0x00, 0x19, 0xFA), 200, 200},
        // The limit keeps its low 8 bits (300 km/h reads 44), the target is clamped to its field.
        {{sensors::alsn::Red, kmh(300), virtrt::kButtonMode, kmh(250)}, makeCmdId(0x31, 0x8D, 0xE5, 0xFF), 44, 204.7},
        {{sensors::alsn::White, kmh(0), virtrt::kManualMode, 0.0}, makeCmdId(0x31, 0x01, 0x00, 0x00), 0, 0},
    };
    // Light and mode must come back unchanged, but the speeds are compared with separate columns
    // because the fields can lose them: 300 - 256 = 44, and 2500 tenths stop at 2047.
    for (const auto& c : cases) {
        EXPECT_EQ(virtrt::encodeGenInfo(c.info), c.sent) << c.sent;
        const VirtrtGenInfoRec read = virtrt::decodeGenInfo(c.sent);
        EXPECT_EQ(read.light, c.info.light);
        EXPECT_EQ(read.ctrlMode, c.info.ctrlMode);
        EXPECT_NEAR(read.maxVLim, kmh(c.maxVLimRead), 1e-9);
        EXPECT_NEAR(read.targetV, kmh(c.targetRead), 1e-9);
    }
}

// Small drifts of the speeds must not count as news, or the message would keep rising in priority.
// The target's threshold is reached at 1.0 km/h, while the limit may move by 2.5 km/h and counts
// at 2.6; light and mode count on any change.
TEST_F(GenInfo, ChangesCountOnlyBeyondTheirTolerances) {
    const VirtrtGenInfoRec base{sensors::alsn::Yellow, kmh(80), virtrt::kAutoMode, kmh(60)};
    // Works on a copy of the base, so a comparison sees exactly one altered field.
    auto with = [&](auto change) {
        VirtrtGenInfoRec r = base;
        change(r);
        return r;
    };
    EXPECT_FALSE(VirtrtGenInfoSnd::differs(base, with([](auto& r) { r.targetV += kmh(0.9); })));
    EXPECT_TRUE(VirtrtGenInfoSnd::differs(base, with([](auto& r) { r.targetV += kmh(1.0); })));
    EXPECT_FALSE(VirtrtGenInfoSnd::differs(base, with([](auto& r) { r.maxVLim -= kmh(2.5); })));
    EXPECT_TRUE(VirtrtGenInfoSnd::differs(base, with([](auto& r) { r.maxVLim -= kmh(2.6); })));
    EXPECT_TRUE(VirtrtGenInfoSnd::differs(base, with([](auto& r) { r.light = sensors::alsn::Green; })));
    EXPECT_TRUE(VirtrtGenInfoSnd::differs(base, with([](auto& r) { r.ctrlMode = virtrt::kButtonMode; })));
}

// Urgency follows from what the partner has confirmed: an unconfirmed or changed record asks for
// 70, a confirmed steady one for 2. The 4 s of silence run from the latest acknowledgement.
TEST_F(GenInfo, ItRidesAtTheLowestPriorityWhileSteadyAndAcknowledgedAndRisesAfterAChangeOrASilence) {
    VirtrtGenInfoSnd& sender = VirtrtGenInfoSnd::instance();
    sender.reset({});
    rt::SRTMsgToSend msg;
    ASSERT_TRUE(sender.getMsgToSend(msg));
    EXPECT_EQ(msg.priority, 70);
    EXPECT_EQ(msg.pendingPriority, 80);
    EXPECT_EQ(msg.id.code(), 49);
    sender.onCommandAcked(msg.id);

    // Just under the 4 s, so the low priority here shows that the confirmation still holds.
    os::delay(3.9);
    ASSERT_TRUE(sender.getMsgToSend(msg));
    EXPECT_EQ(msg.priority, 2);
    EXPECT_EQ(msg.pendingPriority, 2);
    rt::CmdId pending = msg.id;
    int pendingPriority = msg.pendingPriority;
    // A steady record that waits unsent may be refreshed in place; once the light changes, the
    // same waiting command is cancelled, so that the new one can be offered at its higher
    // priority.
    EXPECT_EQ(sender.checkCurrentCommand(pending, pendingPriority), rt::CRTMsgSource::Check::Replace);

    sensors::alsn::setEmulation(true);  // green
    EXPECT_EQ(sender.checkCurrentCommand(pending, pendingPriority), rt::CRTMsgSource::Check::Cancel);
    ASSERT_TRUE(sender.getMsgToSend(msg));
    EXPECT_EQ(msg.priority, 70) << "the new light";
    // Confirms the new light and restarts the 4 s; the delay of 4.1 s below is counted from here
    // and not from the first acknowledgement.
    sender.onCommandAcked(msg.id);
    ASSERT_TRUE(sender.getMsgToSend(msg));
    EXPECT_EQ(msg.priority, 2);
    os::delay(4.1);
    ASSERT_TRUE(sender.getMsgToSend(msg));
    EXPECT_EQ(msg.priority, 70) << "no acknowledgement for more than 4 s";
}

// A refusal by returning false lets a command of another code be told apart from one taken. The
// accepted bytes are those of the first packing case: green, automatic mode, 80 and 60 km/h.
TEST_F(GenInfo, TheReceiverKeepsWhatCode49CarriesAndTakesNothingElse) {
    VirtrtGenInfoRcv& receiver = VirtrtGenInfoRcv::instance();
    EXPECT_FALSE(receiver.process(makeCmdId(rt::Cmd::SyncDynVlims, 1, 2, 3)));
    EXPECT_FALSE(receiver.process(makeCmdId(rt::Cmd::SyncPneumoSettings, 0x47, 3, 60)));
    ASSERT_TRUE(receiver.process(makeCmdId(0x31, 0x14, 0x0A, 0x4B)));
    EXPECT_EQ(receiver.light(), sensors::alsn::Green);
    EXPECT_EQ(receiver.ctrlMode(), virtrt::kAutoMode);
    EXPECT_NEAR(receiver.maxVLim(), kmh(80), 1e-9);
    EXPECT_NEAR(receiver.targetV(), kmh(60), 1e-9);
}

// The first byte of 53 holds both pressure steps in tenths of a bar, the first step in the low
// half: 0x47 is 0.7 and 0.4 bar. Then come 3 s and 0x3C = 60 s.
TEST_F(GenInfo, TheBrakeSettingsCarryTheirBytes) {
    // The built-in settings: steps 0.7 and 0.4 bar, lap 3 s, release 60 s; 970 A, 500 kN; 4 km/h, 10 s.
    EXPECT_EQ(VirtrtUstavkiSnd::pneumoCommand(), makeCmdId(0x35, 0x47, 0x03, 0x3C));
    // The current goes in tens of amperes, so 970 A becomes 97.
    EXPECT_EQ(VirtrtUstavkiSnd::electroCurrentCommand(), makeCmdId(227, 97, 50, 0)) << "byte 2: 500 kN in 10 kN";
    EXPECT_EQ(VirtrtUstavkiSnd::electroParamsCommand(), makeCmdId(0x36, 4, 10, 0));
}

// Follows the settings from the sender's pending marks through the two channels to the receiver,
// then feeds the receiver commands directly to reach values that the built-in settings do not
// have.
TEST_F(GenInfo, TheSettingsGoOutWhenMarkedAndThePartnerReadsThem) {
    VirtrtUstavkiSnd::instance().registerSync(leader);
    VirtrtUstavkiRcv& receiver = VirtrtUstavkiRcv::instance();
    receiver.registerSync(follower);

    // A set, because the test fixes which three commands go out but not their order.
    std::set<int> codes;
    for (int i = 0; i < 3; ++i) codes.insert(pass(leader, follower).code());
    EXPECT_EQ(codes, (std::set<int>{53, 54, 227})) << "each is pending from the start";
    EXPECT_EQ(leader.next().code(), 144) << "nothing more until one is marked again";
    // Steps are read back in Pa: 7 tenths of a bar are 70000 Pa.
    EXPECT_DOUBLE_EQ(receiver.ptStep(), 70000.0);
    EXPECT_DOUBLE_EQ(receiver.ptNextStep(), 40000.0);
    EXPECT_DOUBLE_EQ(receiver.fRecup(), 500000.0) << "not 0: the sender fills byte 2";

    // A first step of 0.45 bar goes as 5, 2 bar is clamped to 15; a 3 km/h margin reads 3 km/h.
    ASSERT_TRUE(receiver.process(makeCmdId(0x35, 0xF5, 4, 200)));
    // 0xF5 splits into 5 for the first step and 15 for the next, the most that half a byte holds.
    EXPECT_DOUBLE_EQ(receiver.ptStep(), 50000.0);
    EXPECT_DOUBLE_EQ(receiver.ptNextStep(), 150000.0);
    EXPECT_DOUBLE_EQ(receiver.ptMinLapTime(), 4.0);
    EXPECT_DOUBLE_EQ(receiver.ptReleaseTime(), 200.0);
    ASSERT_TRUE(receiver.process(makeCmdId(0x36, 3, 12, 0)));
    EXPECT_NEAR(receiver.vTolerance(), kmh(3), 1e-12);
    EXPECT_DOUBLE_EQ(receiver.ptTime(), 12.0);
    // A zero in byte 2 is taken as a force of 0; the 500 kN received earlier is not kept.
    ASSERT_TRUE(receiver.process(makeCmdId(227, 97, 0, 0)));
    EXPECT_DOUBLE_EQ(receiver.iUstRecup(), 970.0);
    EXPECT_DOUBLE_EQ(receiver.fRecup(), 0.0);
    EXPECT_FALSE(receiver.process(makeCmdId(rt::Cmd::SyncDynVlims, 0, 0, 0)));

    // The three commands have already gone out, so anything offered now could come only from this
    // call.
    virtrt::syncPtVl();
    EXPECT_EQ(leader.next().code(), 144) << "with virtual coupling off nothing is marked";
    virtrt::restoreMode(1);
    virtrt::syncPtVl();
    EXPECT_EQ(pass(leader, follower).code(), 53);
    // The mode outlives the fixture's channels and this TearDown does not reset it, so the test
    // switches it off itself.
    virtrt::restoreMode(0);
}

}  // namespace
