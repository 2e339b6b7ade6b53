// The digit keys that step the controller's set-points.
#include "ui/driving/setpoint_keys.h"

#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ui::Key;
using namespace ui::setpointKeys;
using V = SetpointStore::Value;

/// Set-points in a map, with a record of every write.
class FakeStore : public SetpointStore {
public:
    std::map<V, double> own{{V::IUst, 400},
                            {V::IUstStart, 300},
                            {V::IUstDangerous, 600},
                            {V::ElBrakeIarmMax, 500},
                            {V::ForceLimit, 400000}};
    std::map<V, double> remote{{V::IUst, 400}, {V::IUstStart, 300}, {V::IUstDangerous, 600}, {V::ForceLimit, 400000}};
    std::vector<V> writes;
    std::vector<V> remoteWrites;
    bool master = false, shares = false, service = false, slow = false;
    int syncs = 0;

    double get(V v) override { return own[v]; }
    void set(V v, double x) override {
        own[v] = x;
        writes.push_back(v);
    }
    double getRemote(V v) override { return remote[v]; }
    void setRemote(V v, double x) override {
        remote[v] = x;
        remoteWrites.push_back(v);
    }
    bool isMaster() override { return master; }
    bool sharesForce() override { return shares; }
    void syncTractionSetpoints() override { ++syncs; }
    bool isServiceMode() override { return service; }
    bool isSlow() override { return slow; }
    double iUstMax() override { return 1200; }
    double iUstStartMax() override { return 1000; }
    double iUstDangerousMax() override { return 1200; }
};

TEST(SetpointKeys, StepUpLiftsTheDangerousSetpointOnlyWhenTheGapWouldClose) {
    struct Case {
        double iUst, dangerous;
        double expectedIUst, expectedDangerous;
        bool dangerousWritten;
    };
    for (const Case c : {Case{1200, 1200, 1200, 1200, true},  // at the top both stay at 1200
                         Case{400, 500, 450, 500, true},      // 500 - 50 > 450 fails: rewritten as min(500, 1200)
                         Case{400, 600, 450, 600, false}}) {
        FakeStore s;
        s.own[V::IUst] = c.iUst;
        s.own[V::IUstDangerous] = c.dangerous;
        EXPECT_TRUE(mainScreenTractionKey(s, Key::Digit2));
        EXPECT_EQ(s.own[V::IUst], c.expectedIUst) << c.iUst << "/" << c.dangerous;
        EXPECT_EQ(s.own[V::IUstDangerous], c.expectedDangerous) << c.iUst << "/" << c.dangerous;
        EXPECT_EQ(std::count(s.writes.begin(), s.writes.end(), V::IUstDangerous), c.dangerousWritten ? 1 : 0);
    }
}

TEST(SetpointKeys, StepDownStopsAtTheWorkingFloorOfTheUserMode) {
    FakeStore s;
    s.own[V::IUst] = 180;
    mainScreenTractionKey(s, Key::Digit1);
    EXPECT_EQ(s.own[V::IUst], 150);
    FakeStore service;
    service.service = true;
    service.own[V::IUst] = 180;
    mainScreenTractionKey(service, Key::Digit1);
    EXPECT_EQ(service.own[V::IUst], 130);
    mainScreenTractionKey(s, Key::Digit1);
    EXPECT_EQ(s.own[V::IUst], 150) << "repeated keys at the bound leave it there";
}

TEST(SetpointKeys, DangerousDownPullsTheActingSetpointBelowItIgnoringTheWorkingFloor) {
    FakeStore s;
    s.slow = true;
    s.own[V::IUstDangerous] = 200;
    s.own[V::IUstStart] = 160;
    mainScreenTractionKey(s, Key::Digit4);
    EXPECT_EQ(s.own[V::IUstDangerous], 150);
    EXPECT_EQ(s.own[V::IUstStart], 100);
    EXPECT_EQ(s.own[V::IUst], 400) << "below 10 km/h the starting set-point is the acting one";

    s.own[V::IUstDangerous] = 100;
    mainScreenTractionKey(s, Key::Digit4);
    EXPECT_EQ(s.own[V::IUstDangerous], 100) << "floor";
}

TEST(SetpointKeys, TheSpeedChoosesWhichSetpointTheMainScreenSteps) {
    FakeStore s;
    s.slow = true;
    mainScreenTractionKey(s, Key::Digit1);
    EXPECT_EQ(s.own[V::IUstStart], 250);
    EXPECT_EQ(s.own[V::IUst], 400);
    s.slow = false;
    setpointScreenKey(s, Key::Digit1);
    EXPECT_EQ(s.own[V::IUstStart], 200) << "the set-point screen steps the starting set-point at any speed";
}

TEST(SetpointKeys, ElectricBrakeKeysStayWithinTheirRangeAndForceKeysAreUsedUp) {
    FakeStore s;
    s.own[V::ElBrakeIarmMax] = 1200;  // above the range, as a stored value may be
    EXPECT_TRUE(mainScreenElBrakeKey(s, Key::Digit2));
    EXPECT_EQ(s.own[V::ElBrakeIarmMax], 900);
    s.own[V::ElBrakeIarmMax] = 120;
    mainScreenElBrakeKey(s, Key::Digit1);
    EXPECT_EQ(s.own[V::ElBrakeIarmMax], 100);
    s.writes.clear();
    EXPECT_TRUE(mainScreenElBrakeKey(s, Key::Digit7));
    EXPECT_TRUE(mainScreenElBrakeKey(s, Key::Digit8));
    EXPECT_TRUE(s.writes.empty());
    EXPECT_FALSE(mainScreenElBrakeKey(s, Key::Digit4));
}

TEST(SetpointKeys, ForceStepsAreBoundedAndGoToThePartnerWhenShared) {
    FakeStore s;
    s.own[V::ForceLimit] = 1280000;
    mainScreenTractionKey(s, Key::Digit8);
    EXPECT_EQ(s.own[V::ForceLimit], 1300000);
    EXPECT_EQ(s.syncs, 0);
    s.shares = true;
    s.own[V::ForceLimit] = 30000;
    mainScreenTractionKey(s, Key::Digit7);
    EXPECT_EQ(s.own[V::ForceLimit], 0);
    EXPECT_EQ(s.syncs, 1);
}

TEST(SetpointKeys, SlaveKeysActOnlyOnTheMaster) {
    FakeStore s;
    for (const Key k : {Key::Digit0, Key::Digit5, Key::Digit6, Key::Digit9}) EXPECT_TRUE(setpointScreenKey(s, k));
    EXPECT_TRUE(s.remoteWrites.empty());
    EXPECT_TRUE(s.writes.empty());

    s.master = true;
    setpointScreenKey(s, Key::Digit6);  // slave IUst 400 -> 450 with the link: dangerous 500
    EXPECT_EQ(s.remote[V::IUst], 450);
    EXPECT_EQ(s.remote[V::IUstDangerous], 500);
    setpointScreenKey(s, Key::Digit5);
    EXPECT_EQ(s.remote[V::IUst], 400);
    EXPECT_EQ(s.remote[V::IUstDangerous], 450);
    setpointScreenKey(s, Key::Digit0);
    EXPECT_EQ(s.remote[V::ForceLimit], 450000);
    setpointScreenKey(s, Key::Digit2);  // own IUstStart 300 -> 350 and the slave's with it
    EXPECT_EQ(s.own[V::IUstStart], 350);
    EXPECT_EQ(s.remote[V::IUstStart], 350);
    EXPECT_EQ(s.remote[V::IUstDangerous], 450) << "450 - 50 > 350: the slave's dangerous set-point stays";
}

TEST(SetpointKeys, LinkedIUstStepsPlaceTheDangerousSetpointJustAbove) {
    FakeStore s;
    setpointScreenKey(s, Key::Digit3);
    EXPECT_EQ(s.own[V::IUst], 350);
    EXPECT_EQ(s.own[V::IUstDangerous], 400);
    setpointScreenKey(s, Key::Digit4);
    EXPECT_EQ(s.own[V::IUst], 400);
    EXPECT_EQ(s.own[V::IUstDangerous], 450) << "the link flag always rewrites it";
}

}  // namespace
