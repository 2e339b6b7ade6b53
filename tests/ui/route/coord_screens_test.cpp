// The coordinate corrections on the small route: one part from kilometre 1, stations at 1000 and 6000 m, signals at
// 2000, 4000 and 8000 m (route coordinates 3500 m further on).
#include "ui/route/coord_screens.h"

#include <gtest/gtest.h>

#include "controller/functions.h"
#include "controller/process/controller.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "storage/current/route_db.h"
#include "ui/train/train_fixture.h"

namespace {

using kelvo::test::RouteScreens;
using storage::test::kShift;
using ui::Key;
using util::cp1251::fromUtf8;

class Coordinate : public RouteScreens {
protected:
    void SetUp() override {
        RouteScreens::SetUp();
        sensors::dps::setX(kShift + 500, false);
    }
    static double x() { return sensors::dps::x(); }
    static void automaticDriving(bool on) {
        controller::init(nullptr);
        controller::mainController()->core().setAuto(on);
    }
};

TEST_F(Coordinate, WithAutomaticDrivingOnAJumpOfMoreThan500MetresIsRefused) {
    automaticDriving(true);
    EXPECT_FALSE(ui::setCoordinateChecked(kShift + 1100.5, true, false));
    ui().paint();
    EXPECT_TRUE(shows("Коорд. далеко, откл. автоведение!")) << shown();
    EXPECT_DOUBLE_EQ(x(), kShift + 500);
    EXPECT_TRUE(ui::setCoordinateChecked(kShift + 1000, true, false));
    EXPECT_DOUBLE_EQ(x(), kShift + 1000);
    automaticDriving(false);
    EXPECT_TRUE(ui::setCoordinateChecked(kShift + 9000, true, false));
}

TEST_F(Coordinate, AKilometreAndPicketMoveTheTrainToItsStartAndAMissingOneIsReported) {
    ui::CCoordCorrectionDlg dialog(fromUtf8("Координата"));
    open(dialog);
    EXPECT_EQ(dialog.getIntValue(1), 1);
    EXPECT_EQ(dialog.getIntValue(2), 6);
    type(3);
    press(Key::Enter2);
    type(5);
    press(Key::Enter);
    EXPECT_TRUE(shows("Координата изменена"));
    EXPECT_DOUBLE_EQ(x(), kShift + 2400);

    ui().closePopup();
    open(dialog);
    type(40);
    press(Key::Enter2);
    type(1);
    EXPECT_EQ(dialog.getIntValue(1), 40);
    EXPECT_EQ(dialog.getIntValue(2), 1);
    press(Key::Enter);
    EXPECT_TRUE(shows("Координата не существует")) << shown() << " at " << x();
    EXPECT_DOUBLE_EQ(x(), kShift + 2400);
    ui().closePopup();
    open(dialog);
    press(Key::Enter2);
    type(11);
    press(Key::Enter);
    EXPECT_TRUE(shows("Недопустимое значение")) << "pickets 1 ... 10";
}

TEST_F(Coordinate, AStationMovesTheTrainToItAndAnEmptyListDoesNothing) {
    ui::CStationCoordMenu stations(fromUtf8("По станции"));
    open(stations);
    ASSERT_EQ(stations.items().size(), 2u);
    press(Key::Digit2);
    EXPECT_DOUBLE_EQ(x(), kShift + 6000);
    EXPECT_TRUE(shows("Координата изменена"));

    storage::destroy();
    ui().closePopup();
    open(stations);
    press(Key::Enter);
    EXPECT_EQ(ui().current(), &stations);
    EXPECT_FALSE(ui().hasPopup());
}

TEST_F(Coordinate, TheSignalKeysIgnoreASignalThatIsNotThere) {
    ui::CCoordViewScr screen(fromUtf8("X по светофору"));
    sensors::dps::setX(kShift + 9000, false);  // past the last signal
    open(screen);
    press(Key::Digit2);
    EXPECT_DOUBLE_EQ(x(), kShift + 9000) << "no signal ahead";
    press(Key::Digit0);
    EXPECT_DOUBLE_EQ(x(), kShift + 8000) << "the nearer signal is the one behind";

    sensors::dps::setX(kShift + 1000, false);  // before the first signal
    press(Key::Digit1);
    EXPECT_DOUBLE_EQ(x(), kShift + 1000) << "no signal behind";
    press(Key::Digit2);
    EXPECT_DOUBLE_EQ(x(), kShift + 2000);

    sensors::dps::setX(kShift + 3000, false);  // halfway between two signals
    EXPECT_DOUBLE_EQ(ui::nearestSignalCoordinate().proposed, kShift + 3000);
}

TEST_F(Coordinate, TheServiceModeLogsEachCorrectionAndMarksTheGpsOnes) {
    ui::UserInterface::setMode(ui::kServiceMode);
    EXPECT_TRUE(ui::changeCoordinateFromGps(kShift + 1234));
    EXPECT_TRUE(ui::setCoordinateChecked(kShift + 1000, true, false));
    const std::string log = contentOf("bin/coord_c.log");
    const auto lines = util::split(log, '\n');
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_NE(lines[0].find("\tsetCoordinateGPS\t\t   734"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\tsetCoordinate   \t\t  -234"), std::string::npos) << lines[1];
}

}  // namespace
