// The objects-ahead views and the stations-ahead table, on the small route: stations at 1000 and 6000 m, signals at
// 2000, 4000 and 8000 m, limits of 80 km/h with 60 km/h over [4000, 6000) (route coordinates 3500 m further on).
#include "ui/route/objects_screens.h"

#include <gtest/gtest.h>

#include "facades/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "ui/core/keys.h"
#include "ui/route/dyn_vlim_screens.h"
#include "ui/train/train_fixture.h"

namespace {

using kelvo::test::RouteScreens;
using storage::test::kShift;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

// Each test that needs a position sets it itself. A screen works out its text again on each call,
// so one screen can be read before and after the train moves.
class ObjectsAhead : public RouteScreens {
protected:
    static void placeTrain(double x) { sensors::dps::setX(x, false); }
    /// The train 1234 m before the 60 km/h limit.
    static void placeTrain() { placeTrain(kShift + 4000 - 1234); }
    // Converts to UTF-8 before splitting, so the pieces compare directly with this file's
    // literals.
    static std::vector<std::string> lines(std::string text) {
        std::vector<std::string> out;
        for (const std::string& line : util::split(toUtf8(text), '\n')) out.push_back(line);
        return out;
    }
};

TEST_F(ObjectsAhead, TheSummaryShowsTheLimitNowAndNextAndTheObjectsAhead) {
    placeTrain();
    ui::CObjectsAheadScr screen(fromUtf8("объекты"));
    const auto l = lines(screen.getText());
    ASSERT_EQ(l.size(), 7u);
    // The train stands at 4000 - 1234 = 2766 m, which is kilometre 3, picket 8, both counted from
    // one.
    EXPECT_EQ(l[0].substr(0, 12), "3.8   v:0   ") << l[0];
    EXPECT_NE(l[1].find(" о:80 >60*1.23"), std::string::npos) << l[1];
    EXPECT_EQ(l[2], "станция : 7.1 ");
    EXPECT_EQ(l[3], "светофор: 5.1 ");
    EXPECT_EQ(l[4], " ") << "no level crossing";
    EXPECT_EQ(l[6], "ог: 5.1-7.1:60");
}

TEST_F(ObjectsAhead, ADriversLimitOf40KmhAheadIsTheNextLimit) {
    // Kilometre 3 picket 1 starts at 2000 m, so from 1500 m the new limit is 500 m ahead, the 0.50
    // expected below.
    placeTrain(kShift + 1500);
    ui::CUIMenu menu("Ограничения");
    ui::CDynVlimEditScr editor(fromUtf8("Редактирование"));
    editor.setParent(&menu);
    open(editor);
    open(*editor.items().front());  // "<Добавить>": kilometre 3 picket 1 to kilometre 3 picket 5, 40 km/h
    // The order matters: each number goes into the field that has the focus, and Enter2 confirms
    // it before the next is typed.
    for (const int field : {3, 1, 3, 5, 40}) {
        type(field);
        press(ui::Key::Enter2);
    }
    press(ui::Key::Enter);
    ASSERT_EQ(storage::vlims::getDynVlimsFiltered().size(), 1u);

    ui::CObjectsAheadScr screen(fromUtf8("объекты"));
    const auto l = lines(screen.getText());
    // 40 km/h is kept as 40 / 3.6 m/s; its km/h must not truncate to 39.
    EXPECT_NE(l[1].find(" о:80 >40*0.50"), std::string::npos) << l[1];
    // The end picket belongs to the limit: entering picket 5 makes it run to 2500 m, where picket
    // 6 starts, hence 3.6.
    EXPECT_EQ(l[6], "ог: 3.1-3.6:40");
    // 2200 m lies inside 2000 to 2500 m, so the 40 km/h moves from the next limit to the current
    // one.
    placeTrain(kShift + 2200);
    EXPECT_NE(lines(screen.getText())[1].find(" о:40 "), std::string::npos) << "now in force";
    // The limit lives in storage, not in the editor, so it is removed separately.
    storage::vlims::setDynVlims({});
    editor.setParent(nullptr);
}

TEST_F(ObjectsAhead, WithoutARouteNoLimitIsShown) {
    storage::destroy();
    ui::CObjectsAheadScr screen(fromUtf8("объекты"));
    EXPECT_NE(lines(screen.getText())[1].find("  о:---"), std::string::npos);
}

TEST_F(ObjectsAhead, DistancesAreTruncatedAndAMissingObjectIsDashes) {
    placeTrain();
    ui::CObjectsScr objects(fromUtf8("объекты..."));
    EXPECT_EQ(toUtf8(objects.getFieldText(3)), "3.2 км") << "station 3234 m ahead";
    EXPECT_EQ(toUtf8(objects.getFieldText(6)), "1.2 км") << "signal 1234 m ahead";
    EXPECT_EQ(objects.getFieldText(1), "---");
    EXPECT_THROW(objects.getFieldText(7), std::exception);

    ui::CSignalsScr signals(fromUtf8("светофор"));
    // Fields 2 and 3 give the kilometre and picket of the signals behind and ahead (2000 m is
    // 3.1), while field 4 is the distance in kilometres.
    EXPECT_EQ(toUtf8(signals.getFieldText(2)), "3.1 км");
    EXPECT_EQ(toUtf8(signals.getFieldText(3)), "5.1 км");
    EXPECT_EQ(signals.getFieldText(4), "1.23");
    // 9000 m is past the last signal at 8000 m, so both fields about the signal ahead turn to
    // dashes, while the train's own position still shows.
    placeTrain(kShift + 9000);
    EXPECT_EQ(signals.getFieldText(3), "---") << "no signal ahead";
    EXPECT_EQ(signals.getFieldText(4), "---");
    EXPECT_EQ(toUtf8(signals.getFieldText(1)), "10.1 км");
}

TEST_F(ObjectsAhead, TheStationTableNeverSkipsPastTheLastStationAhead) {
    // At 500 m both stations are ahead, so one remains after the first. Fields 1, 4 and 7 hold the
    // names of the station behind, the next one and the one after it.
    placeTrain(kShift + 500);
    EXPECT_EQ(ui::stationsAfterFirst(), 1);
    EXPECT_EQ(ui::stationTableField(1, 0), "???") << "no station behind";
    EXPECT_EQ(toUtf8(ui::stationTableField(4, 0)), "\"Первая\"");
    EXPECT_EQ(toUtf8(ui::stationTableField(6, 0)), "   0.50 км");
    EXPECT_EQ(toUtf8(ui::stationTableField(7, 0)), "\"Вторая\"");
    EXPECT_EQ(ui::stationTableField(10, 0), "");
    // The first skip reaches the first station ahead, which skip 0 shows already.
    EXPECT_EQ(toUtf8(ui::stationTableField(4, 1)), "\"Первая\"");
    // Two skips already reach the last station, so larger counts stop there too: the first station
    // becomes the one behind, and the place after the last stays empty.
    for (const int skip : {2, 3, 50}) {
        EXPECT_EQ(toUtf8(ui::stationTableField(4, skip)), "\"Вторая\"") << skip;
        EXPECT_EQ(toUtf8(ui::stationTableField(1, skip)), "\"Первая\"") << skip;
        EXPECT_EQ(ui::stationTableField(7, skip), "") << skip;
    }
    // An unknown field number comes back as this text here, whereas CObjectsScr throws for one.
    EXPECT_EQ(ui::stationTableField(13, 0), "EInvalidIdInMask");
}

}  // namespace
