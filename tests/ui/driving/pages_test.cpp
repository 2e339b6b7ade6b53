// The pages of the driving screen's lower rows, the slave's header and the electric brake's field, from the values the
// sensors and settings give them.
#include "ui/driving/pages.h"

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/motion_route.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "support/fresh_process.h"
#include "ui/core/lang.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"
#include "ui/three_stations.h"

namespace {

using kelvo::test::kRouteShift;
using ui::CMainScreen;

using Rows = std::vector<std::string>;

Rows rowsOf(const std::string& text) {
    Rows out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

/// A user interface without its thread (for the user mode), over a route that the test may load.
class Pages : public kelvo::test::MotionRouteFixture {
protected:
    void SetUp() override {
        MotionRouteFixture::SetUp();
        ui::UIProcess::create(nullptr);
        sensors::dps::setEmulation(true);
        _forceLimit = controller::driverForceLimit();
        _brakeValve = sensors::kkm::position();
    }
    void TearDown() override {
        // The sensors outlive the test: leave them as the next test expects them. The brake valve keeps its emulated
        // position as its reading when the emulation ends, so the one found is put back first.
        sensors::kkm::setEmulation(true);
        sensors::kkm::emuSetPosition(_brakeValve);
        sensors::setEmulation(false);
        sensors::theMiscSensor().set(sensors::MiscSensor::PlainInput::SI, false);
        rt::setOff();
        controller::setDriverForceLimit(_forceLimit);
        if (const auto task = ui::UIProcess::running()) task->ui().setHomeScreen(nullptr);
        ui::UIProcess::shutdown();
        MotionRouteFixture::TearDown();
    }
    /// The brake view: brake valve in the service position, 5.0 atm in the equalising reservoir, 4.8 in the brake
    /// line, 1.5 in the cylinders.
    static void brakeApplied() {
        sensors::kkm::setEmulation(true);
        sensors::kkm::emuSetPosition(sensors::kkm::Service);
        sensors::pressure::setEmulation(true);
        sensors::pressure::emuSetPers(500000.0);
        sensors::pressure::emuSetPlin(480000.0, consts::OwnSection);
        sensors::pressure::emuSetPcyl(150000.0, consts::OwnSection);
    }

private:
    double _forceLimit = 0.0;
    sensors::kkm::Position _brakeValve = sensors::kkm::NoData;
};

TEST_F(Pages, TheBrakeViewShowsOwnPressuresAloneAndTheSlavesAsMaster) {
    brakeApplied();
    EXPECT_EQ(rowsOf(ui::pages::setpointsOrBrakes()), (Rows{std::string("УР:5 ТМ:4.8 ТЦ:1.5 "_cp), ""}));
    ui::UserInterface::setMode(ui::kServiceMode);
    // No brake model is built: its coefficient is 1.0.
    EXPECT_EQ(rowsOf(ui::pages::setpointsOrBrakes()).at(1), " k:100"_cp);

    rt::setMaster();
    EXPECT_EQ(rowsOf(ui::pages::setpointsOrBrakes()),
              (Rows{std::string("k:100УР: 5.0 ТМ: 4.8"_cp), std::string("ВЕДОМЫЙ: 0.0     0.0"_cp)}))
        << "the master's rows fill the twenty columns";
    ui::UserInterface::setMode(ui::kDriverMode);
    EXPECT_EQ(rowsOf(ui::pages::setpointsOrBrakes()).at(0), "     УР: 5.0 ТМ: 4.8"_cp) << "no coefficient";
}

TEST_F(Pages, PressuresNearZeroShowNoExponent) {
    brakeApplied();
    sensors::pressure::emuSetPcyl(1.0, consts::OwnSection);
    sensors::pressure::emuSetPers(-0.4);
    EXPECT_EQ(rowsOf(ui::pages::setpointsOrBrakes()).at(0), "УР:0 ТМ:4.8 ТЦ:0 "_cp);
}

TEST_F(Pages, TheServiceSetpointRowShowsTheForceLimitInWholeKilonewtons) {
    sensors::kkm::setEmulation(true);  // the brake valve in "Поездное": the set-point view
    ui::UserInterface::setMode(ui::kServiceMode);
    controller::setDriverForceLimit(1300000.0);
    const std::string row = rowsOf(ui::pages::setpointsOrBrakes()).at(1);
    ASSERT_GT(row.size(), std::string(" Fmx<1300kН"_cp).size()) << row;
    EXPECT_EQ(row.substr(row.size() - std::string(" Fmx<1300kН"_cp).size()), " Fmx<1300kН"_cp) << row;
}

// The train set here and the motor currents below outlive a test: those tests run in a process of their own.
TEST_F(Pages, TheServiceProfileSketchReadsTheGradientsBehindAndUnderTheTrain) {
    kelvo::test::inFreshProcess([&] {
        // Level to 6 km, 7 per mille down to 8 km, 3 up to 9 km, level on; the 4000 t train is about 900 m long, so
        // with its head on the climb its tail and the 50 m behind it lie on the descent.
        setTrain();
        loadRoute(20000, {{0, 0}, {6000, -700}, {8000, 300}, {9000, 0}}, {{0, 20000, kelvo::test::kmh(80)}});
        sensors::dps::setX(kRouteShift + 8600.0, false);
        sensors::dps::emuSet(kRouteShift + 8600.0, 10.0, 0.0);
        ui::UserInterface::setMode(ui::kServiceMode);
        const std::string row = rowsOf(ui::pages::acceleration()).at(0);
        ASSERT_EQ(row.size(), 20u) << row;
        const std::string sketch = row.substr(7);
        EXPECT_EQ(sketch.substr(0, 6), "\\7 \\__") << "descent at the tail and behind it: " << sketch;
        EXPECT_EQ(sketch.substr(8), "/ /3 ") << "a climb under the head: " << sketch;

        ui::UserInterface::setMode(ui::kDriverMode);
        EXPECT_EQ(rowsOf(ui::pages::acceleration()).at(0).rfind("проф.под поездом:"_cp, 0), 0u);
    });
}

TEST_F(Pages, TheSlopeGlyphShowsTheGradientInWholePerMilleAfterItsDirection) {
    // Each kilometre has its gradient (hundredths of a per mille); the glyph is the direction and "%-2d" of the
    // rounded per mille: padded to three columns, never cut.
    loadRoute(8000, {{0, 0}, {1000, -1250}, {2000, 1250}, {3000, 500}, {4000, -40}, {5000, -950}, {6000, 10000}},
              {{0, 8000, kelvo::test::kmh(80)}});
    for (const auto& [at, glyph] : {std::pair{500.0, "==="},
                                    {1500.0, "\\13"},
                                    {2500.0, "/13"},
                                    {3500.0, "/5 "},
                                    {4500.0, "\\0 "},
                                    {5500.0, "\\10"},
                                    {6500.0, "/100"}})
        EXPECT_EQ(CMainScreen::slopeGlyph(kRouteShift + at, true), glyph) << "at " << at << " m";
}

TEST_F(Pages, StandingAtTheStopThePageShowsTheDepartureAndInServiceModeTheScheduleNumber) {
    // The stop at 11500 m: arrival 600 s, departure 660 s after the start at 08:00.
    auto wd = kelvo::test::threeStations();
    wd->spoStations().back().setSchedId(27);
    storage::construct(std::move(wd));
    ASSERT_TRUE(storage::setDepartureFromFirstStation(8 * 3600.0));
    sensors::dps::setX(11600.0, false);  // 100 m past it, standing: the 400 m margin still finds it
    EXPECT_EQ(rowsOf(ui::pages::stationWithSchedule()),
              (Rows{std::string("  -0.1 км Конечная"_cp), std::string("отпр.08:11"_cp)}));
    ui::UserInterface::setMode(ui::kServiceMode);
    EXPECT_EQ(rowsOf(ui::pages::stationWithSchedule()).at(1), "отпр. 2708:11"_cp);
    storage::destroy();
}

TEST_F(Pages, TheMotorRowMarksTheMotorsBehindTheStrongestAndShowsTheSpreadInWholeAmperes) {
    kelvo::test::inFreshProcess([&] {
        // Two sections of four motors at 500 A; the third motor of the second section lags 200 A behind.
        for (unsigned char section = 1; section <= 2; ++section)
            for (unsigned char motor = 1; motor <= 4; ++motor)
                sensors::current::setIarm(section == 2 && motor == 3 ? 300.0 : 500.0, section, motor);
        EXPECT_EQ(rowsOf(ui::pages::axlesAndMotors()).at(1), "  200 ____ __0_ ");
    });
}

TEST_F(Pages, TheElectricBrakeFieldEndsInItsTargetSpeed) {
    sensors::pressure::setEmulation(true);
    // The electric brake aims at 50 km/h until it first computes a target.
    for (const auto& [pcyl, text] : {std::pair{0.0, "р50"_cp}, {90000.0, "р50"_cp}, {90001.0, "!Давл.ТЦ! р50"_cp}}) {
        sensors::pressure::emuSetPcyl(pcyl, consts::OwnSection);
        EXPECT_EQ(CMainScreen::electroBrakeText(), text) << pcyl;
    }
}

TEST_F(Pages, TheSiInputOverridesTheTractionStateEvenWithoutControlDevices) {
    EXPECT_EQ(CMainScreen::tractionStateText(), "<выкл>"_cp);
    sensors::theMiscSensor().set(sensors::MiscSensor::PlainInput::SI, true);
    EXPECT_EQ(CMainScreen::tractionStateText(), "СИ!"_cp);
}

TEST_F(Pages, ASlaveShowsItsOwnHeaderInPlaceOfTheMastersRows) {
    rt::setSlave();
    ui::createHomeScreen("Главный"_cp);
    auto& screen = dynamic_cast<CMainScreen&>(*ui::UIProcess::running()->ui().getHomeScreen());
    std::string text = screen.getText();
    text.pop_back();
    const auto rows = rowsOf(text);
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(rows[0], "вставьте картридж !"_cp);
    EXPECT_EQ(rows[1].rfind("к:"_cp, 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("с:"_cp, 0), 0u) << rows[2];
    EXPECT_EQ(rows[3].rfind("[ведущий] связи нет"_cp, 0), 0u) << "the radio link, not the target: " << rows[3];
    EXPECT_EQ(rows[4], "") << "no limits while the master is not heard";
    EXPECT_EQ(rows[5].rfind(CMainScreen::stateMarks() + " ", 0), 0u)
        << "the marks, then the passive field: " << rows[5];
}

}  // namespace
