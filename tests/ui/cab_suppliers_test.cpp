// Which records the text supplier sends on each page and mode of the cab display unit, over the demo link as the
// driver layer builds its objects.
#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "facades/drivers.h"
#include "facades/ui.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/small_route.h"
#include "ui/cabdisplay/frames.h"
#include "ui/cabdisplay/txt_suppl.h"

namespace ui {
namespace {

enum Pdo : std::uint32_t {
    ControlIcons = 0x1891,
    Pressures = 0x1892,
    BhvState = 0x1893,
    Force = 0x1894,
    SimState = 0x1896,
    Coordinate = 0x1897,
    SpeedLimit = 0x1899,
    SpeedAndAccel = 0x18A0,
    Line38 = 0x18A2,
    CircuitState = 0x18A3,
    BlocksAhead = 0x18A6,
    Line42 = 0x18A7,
    SautData = 0x18A8,
    CurrentsChart = 0x18AA,
    WheelsSpeedChart = 0x18AB,
    Line39 = 0x1865,
    TextLine1 = 0x18B8,
};

class CabSuppliers : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        parts = makeCabDisplayParts(*driver);
        parts->init();
        parts->publish();
        manager = TFrameMgr::instance();
        ASSERT_NE(manager, nullptr);
        storage::construct(storage::test::smallRoute());
        ASSERT_TRUE(storage::isConstructed());
        sensors::setEmulation(true);
        sensors::dps::setX(5000, false);
    }
    void TearDown() override {
        parts->stop();
        parts.reset();
        sensors::setEmulation(false);
        storage::destroy();
        DemoNode::TearDown();
    }
    /// The PDO frames of one step on each object.
    void step() {
        can->clear();
        GuiVora_TxtSuppl::instance().step();
    }
    std::size_t frames(Pdo pdo) { return sentOn(pdo).size(); }

    std::unique_ptr<driver::LayerPart> parts;
    TFrameMgr* manager = nullptr;
};

TEST_F(CabSuppliers, EachPageAndModeSendsItsOwnRecords) {
    // Page 0, mode 0.
    step();
    for (Pdo pdo :
         {ControlIcons, SimState, Coordinate, SpeedLimit, SpeedAndAccel, BlocksAhead, SautData, Pressures, Force})
        EXPECT_EQ(frames(pdo), 1u) << std::hex << pdo;
    EXPECT_EQ(frames(BhvState), 3u) << "16 bytes in frames of 7";
    EXPECT_EQ(frames(TextLine1), 3u) << "20 bytes in frames of 7";
    for (Pdo pdo : {CircuitState, Line38, Line39, Line42, CurrentsChart, WheelsSpeedChart})
        EXPECT_EQ(frames(pdo), 0u) << std::hex << pdo;

    // Mode 3 on page 0: the SAUT data once, as page 0's record; no pressures.
    manager->setModeByValue(3);
    step();
    EXPECT_EQ(frames(SautData), 1u);
    EXPECT_EQ(frames(Pressures), 0u);

    // Page 1 in mode 3: the circuit state and line 38; the SAUT data once, as mode 3's record.
    manager->nextPage();
    step();
    EXPECT_EQ(frames(SautData), 1u);
    EXPECT_EQ(frames(CircuitState), 1u);
    EXPECT_GT(frames(Line38), 0u);

    // Page 2: lines 39 and 40, no limit or speed; mode 2: the two charts.
    manager->nextPage();
    manager->setModeByValue(2);
    step();
    EXPECT_GT(frames(Line39), 0u);
    EXPECT_EQ(frames(SpeedLimit), 0u);
    EXPECT_EQ(frames(SautData), 0u);
    EXPECT_EQ(frames(CurrentsChart), 1u);
    EXPECT_EQ(frames(WheelsSpeedChart), 1u);

    // Mode 1: the partner's record and line 42.
    manager->setModeByValue(1);
    step();
    EXPECT_EQ(frames(Pdo(0x1895)), 1u);
    EXPECT_GT(frames(Line42), 0u);
}

}  // namespace
}  // namespace ui
