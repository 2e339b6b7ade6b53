// The coordinate corrections on the small route: one part from kilometre 1, stations at 1000 and 6000 m, signals at
// 2000, 4000 and 8000 m (route coordinates 3500 m further on).
#include "ui/route/coord_screens.h"

#include <gtest/gtest.h>

#include "controller/functions.h"
#include "controller/process/controller.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "storage/current/route_db.h"
#include "ui/route/objects_screens.h"
#include "ui/train/train_fixture.h"

namespace {

using kelvo::test::RouteScreens;
using storage::test::kShift;
using ui::Key;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

// Each test starts 500 m into the route and drives a correction through a dialog, a menu, a signal
// key or a direct call, then reads the position back from the sensors. Position, route and
// controller are state behind free functions, so a test sees what the screens did even though it
// never passes them a train.
class Coordinate : public RouteScreens {
protected:
    void SetUp() override {
        RouteScreens::SetUp();
        // 500 m lies in kilometre 1, picket 6, which is why the dialog opened first in a test
        // shows 1 and 6.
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
    // The jump is 1100.5 - 500 = 600.5 m, over the limit, so the call returns false and must leave
    // the position alone.
    EXPECT_FALSE(ui::setCoordinateChecked(kShift + 1100.5, true, false));
    ui().paint();
    EXPECT_TRUE(shows("Коорд. далеко, откл. автоведение!")) << shown();
    EXPECT_DOUBLE_EQ(x(), kShift + 500);
    // Exactly 500 m from the unchanged start is still accepted; only a longer jump is refused.
    EXPECT_TRUE(ui::setCoordinateChecked(kShift + 1000, true, false));
    EXPECT_DOUBLE_EQ(x(), kShift + 1000);
    automaticDriving(false);
    // From 1000 to 9000 m is a jump of 8000 m, which passes because the distance counts only with
    // automatic driving on.
    EXPECT_TRUE(ui::setCoordinateChecked(kShift + 9000, true, false));
}

TEST_F(Coordinate, AKilometreAndPicketMoveTheTrainToItsStartAndAMissingOneIsReported) {
    ui::CCoordCorrectionDlg dialog(fromUtf8("Координата"));
    open(dialog);
    EXPECT_EQ(dialog.getIntValue(1), 1);
    EXPECT_EQ(dialog.getIntValue(2), 6);
    // Enter2 moves to the next field and Enter confirms. Kilometre 3, picket 5 starts at 2 * 1000
    // + 4 * 100 = 2400 m.
    type(3);
    press(Key::Enter2);
    type(5);
    press(Key::Enter);
    EXPECT_TRUE(shows("Координата изменена"));
    EXPECT_DOUBLE_EQ(x(), kShift + 2400);

    // The earlier message is closed before each new attempt, so the next check sees the message of
    // that attempt.
    ui().closePopup();
    open(dialog);
    type(40);
    press(Key::Enter2);
    type(1);
    // The fields hold what was typed although the route has no kilometre 40. The position is
    // looked up on confirming, and a failed lookup leaves the train at 2400 m.
    EXPECT_EQ(dialog.getIntValue(1), 40);
    EXPECT_EQ(dialog.getIntValue(2), 1);
    press(Key::Enter);
    EXPECT_TRUE(shows("Координата не существует")) << shown() << " at " << x();
    EXPECT_DOUBLE_EQ(x(), kShift + 2400);
    ui().closePopup();
    open(dialog);
    // Skipping the first field keeps the kilometre the dialog opened with, so the picket alone
    // makes this entry invalid.
    press(Key::Enter2);
    type(11);
    press(Key::Enter);
    EXPECT_TRUE(shows("Недопустимое значение")) << "pickets 1 ... 10";
}

TEST_F(Coordinate, TheScreensFollowACorrectedPosition) {
    ui::CCoordCorrectionDlg dialog(fromUtf8("Координата"));
    open(dialog);
    type(8);
    press(Key::Enter2);
    type(2);
    press(Key::Enter);
    // Kilometre 8, picket 2 starts at 7000 + 100 = 7100 m. The screens below depend on this value,
    // so the test stops here if it is wrong.
    ASSERT_DOUBLE_EQ(x(), kShift + 7100);
    ui::CSignalsScr signals(fromUtf8("светофор"));
    EXPECT_EQ(toUtf8(signals.getFieldText(1)), "8.2 км");
    // 8000 - 7100 = 900 m to the signal, shown in kilometres.
    EXPECT_EQ(signals.getFieldText(4), "0.90") << "the signal at 8000 m";
    ui::CObjectsAheadScr summary(fromUtf8("объекты"));
    // The text is cut after six characters because only the padded position matters here, not the
    // objects listed after it. All six are ASCII, so bytes and characters agree.
    EXPECT_EQ(toUtf8(summary.getText()).substr(0, 6), "8.2   ");
    open(dialog);
    EXPECT_EQ(dialog.getIntValue(1), 8) << "the dialog opens at the new position";
    EXPECT_EQ(dialog.getIntValue(2), 2);
}

/// A route whose kilometres 3 to 5 occur twice: kilometre 1 at 0 m to kilometre 6 at 5000 m, then kilometre 3 again at
/// 5000 m to kilometre 8 at 10000 m; stations at 1000, 6000 and 9000 m.
class TwoParts : public Coordinate {
protected:
    void SetUp() override {
        Coordinate::SetUp();
        // The small route only lends its route id; parts, profile, plan, limits and stations are
        // all built anew below.
        auto wd = storage::test::smallRoute(7);
        auto twice = std::make_unique<storage::CWorkDevision>();
        twice->setRouteId(wd->getRouteId());
        twice->addContPartDescr(storage::SContPartDescr(1, 0, 1, 1, 5000, 6, 1));
        // The second part begins where the first ends, at 5000 m, but its numbering goes back to
        // kilometre 3. That overlap is what makes a kilometre and picket ambiguous.
        twice->addContPartDescr(storage::SContPartDescr(2, 5000, 3, 1, storage::test::kRawLength, 8, 1));
        twice->chuProfiles_0().add(storage::CProfilChunk(0, 0));
        // Profile and plan each get an entry at both ends of the route, and one 80 km/h limit
        // covers the same length.
        twice->chuProfiles_0().add(storage::CProfilChunk(storage::test::kRawLength, 0));
        twice->chuPlans().add(storage::CPlanChunk(0, 0));
        twice->chuPlans().add(storage::CPlanChunk(storage::test::kRawLength, 0));
        twice->secAllPermanentVelLims().add(storage::CVelLim(0, storage::test::kRawLength, storage::test::kmh(80), 0));
        twice->spoStations().add(storage::CStation(1000, fromUtf8("Первая"), 0, 0, false, 1, 100000));
        twice->spoStations().add(storage::CStation(6000, fromUtf8("Вторая"), 0, 0, false, 2, 200000));
        twice->spoStations().add(storage::CStation(9000, fromUtf8("Третья"), 0, 0, false, 3, 300000));
        twice->setSchedule(std::make_unique<storage::CSchedule>(0, 0));
        storage::construct(std::move(twice));
        // The start is in kilometre 1, which occurs once, and differs from both 3200 and 6200 m,
        // so an early or wrong move would show.
        sensors::dps::setX(kShift + 500, false);
        // The menu owns the dialog and is its parent, the screen to which a completed choice
        // returns.
        menu.addChild(std::make_unique<ui::CCoordCorrectionDlg>(fromUtf8("Координата")));
    }
    ui::CCoordCorrectionDlg& dialog() { return dynamic_cast<ui::CCoordCorrectionDlg&>(*menu.items().front()); }
    /// Kilometre 4, picket 3: 3200 m in the first part, 6200 m in the second.
    void enterAmbiguousPosition() {
        // Leaves the section menu open, because confirming finds two places and cannot set either
        // by itself.
        open(dialog());
        type(4);
        press(Key::Enter2);
        type(3);
        press(Key::Enter);
    }
    ui::CUIMenu menu{"Координата"};
};

TEST_F(TwoParts, APositionInTwoPartsOffersTheirSectionsAndTheChoiceMovesTheTrain) {
    enterAmbiguousPosition();
    EXPECT_DOUBLE_EQ(x(), kShift + 500) << "nothing is set before the choice";
    ASSERT_NE(ui().current(), &dialog());
    const ui::CUIScreen& sections = *ui().current();
    EXPECT_TRUE(shows("Выберите перегон:")) << shown();
    ASSERT_EQ(sections.items().size(), 2u);
    // Each candidate is named by the stations around it: 3200 m lies between those at 1000 and
    // 6000 m, 6200 m between those at 6000 and 9000 m.
    EXPECT_EQ(toUtf8(sections.items()[0]->getTitle()), "Первая:Вторая");
    EXPECT_EQ(toUtf8(sections.items()[1]->getTitle()), "Вторая:Третья");

    press(Key::Digit2);
    EXPECT_DOUBLE_EQ(x(), kShift + 6200);
    EXPECT_TRUE(shows("Координата изменена"));
    EXPECT_EQ(ui().current(), &menu) << "the choice leads back to the dialog's menu";
}

TEST_F(TwoParts, TheSectionMenuLeftByTheDialogsKeyIsEmptiedNotFreed) {
    // Gives the dialog a shortcut that works from any screen, so it can be reopened while the
    // section menu waits for a choice.
    ui().setKeyReference(&dialog(), Key::Digit1);
    enterAmbiguousPosition();
    ui::CUIScreen* sections = ui().current();
    ASSERT_NE(sections, &dialog());
    // F1 1 opens the dialog again from the section menu; back returns to that menu, which must still be there.
    press(Key::Function);
    press(Key::Digit1);
    ASSERT_EQ(ui().current(), &dialog());
    press(Key::Back);
    ASSERT_EQ(ui().current(), sections);
    // Reopening the dialog drops the old candidates but keeps the menu object, since the way back
    // still leads to it. The keys below find nothing to choose, so the train stays at 500 m.
    EXPECT_TRUE(sections->items().empty());
    press(Key::Enter);
    press(Key::Digit1);
    EXPECT_DOUBLE_EQ(x(), kShift + 500);
}

TEST_F(Coordinate, AStationMovesTheTrainToItAndAnEmptyListDoesNothing) {
    ui::CStationCoordMenu stations(fromUtf8("По станции"));
    open(stations);
    ASSERT_EQ(stations.items().size(), 2u);
    press(Key::Digit2);
    EXPECT_DOUBLE_EQ(x(), kShift + 6000);
    EXPECT_TRUE(shows("Координата изменена"));

    // With no route the list is rebuilt empty on opening. The message of the successful move is
    // closed first, otherwise the last check would find that one.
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
    // Digit2 takes the signal ahead, Digit1 the one behind and Digit0 the nearer of the two. With
    // one side missing, Digit0 uses the other.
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
    // 2000 and 4000 m are both 1000 m away, so neither signal is nearer and the proposal is the
    // present position.
    EXPECT_DOUBLE_EQ(ui::nearestSignalCoordinate().proposed, kShift + 3000);
}

TEST_F(Coordinate, TheServiceModeLogsEachCorrectionAndMarksTheGpsOnes) {
    ui::UserInterface::setMode(ui::kServiceMode);
    // The log records the change, not the target: 1234 - 500 = 734 here, then 1000 - 1234 = -234
    // for the next correction.
    EXPECT_TRUE(ui::changeCoordinateFromGps(kShift + 1234));
    EXPECT_TRUE(ui::setCoordinateChecked(kShift + 1000, true, false));
    const std::string log = contentOf("bin/coord_c.log");
    const auto lines = util::split(log, '\n');
    ASSERT_EQ(lines.size(), 2u) << log;
    // The names are padded to one width and the change is right-aligned in six places, so the
    // spaces are part of the expected text.
    EXPECT_NE(lines[0].find("\tsetCoordinateGPS\t\t   734"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\tsetCoordinate   \t\t  -234"), std::string::npos) << lines[1];
}

}  // namespace
