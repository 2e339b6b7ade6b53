// The wagon screens: ranges of wagons, the list with a dialog per wagon, and the masses.
#include "ui/train/wagon_screens.h"

#include <gtest/gtest.h>

#include "kernel/settings/delayed_writer.h"
#include "support/own_process.h"
#include "train_fixture.h"
#include "ui/train/train_changes.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Wagons);

namespace {

using kelvo::test::TrainScreens;
using ui::Key;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

// The shared consist is easy to reckon with: 600 t over 12 wagons is 50 t each, of which 28 t is
// load and 22 t tare. The tests shorten or lengthen it with ReInit, keeping the sixth argument at
// four per wagon (48 for 12, 20 for 5).
class Wagons : public TrainScreens {
protected:
    void SetUp() override {
        TrainScreens::SetUp();
        // 12 wagons of type 6, 600 t: 50 t each, 28 t of it load.
        ASSERT_TRUE(own().ReInit(12, 12, 600, 6, 0, 48, true));
    }
    static CTrain& own() { return integrator::train::single(); }
    // Takes an index from 0, while the screens number wagons from 1. Gives -1 when there is no
    // such wagon, which matches no expected type.
    static int typeOf(int i) {
        Coache c;
        return own().getCoach(i, c) ? c.getType() : -1;
    }
    static std::vector<std::string> lines(const ui::CUIScreen& list) {
        std::vector<std::string> titles;
        for (const auto& item : list.items()) titles.push_back(toUtf8(item->getTitle()));
        return titles;
    }
};

// The fields are first wagon, last wagon and type. Entering 10, 5 and 9 must act on wagons 5 to
// 10, which are indices 4 to 9 in the loop; the others keep type 6.
TEST_F(Wagons, ATypeRangeIsSwappedWhenReversedAndTouchesOnlyExistingWagons) {
    ui::CWagonsByTypeDlg dialog(fromUtf8("Типы вагонов..."), 0);
    open(dialog);
    EXPECT_EQ(dialog.getIntValue(2), 12) << "the last wagon opens as the count";
    type(10);
    press(Key::Enter2);
    type(5);
    press(Key::Enter2);
    type(9);
    press(Key::Enter);
    EXPECT_TRUE(shows("параметры изменены"));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(typeOf(i), i >= 4 && i <= 9 ? 9 : 6) << "wagon " << i + 1;

    ui::CEmptyWagonsDlg empty(fromUtf8("Загрузка вагонов"), 0);
    open(empty);
    type(11);
    press(Key::Enter2);
    // Far beyond the consist: the range 11 to 200 must end at wagon 12 and append none.
    type(200);
    press(Key::Enter2);
    press(Key::Digit1);  // any key toggles the yes/no field
    press(Key::Enter);
    EXPECT_EQ(own().getCoachCount(), 12);
    Coache c;
    // Index 11 is wagon 12, the last one the shortened range reaches.
    ASSERT_TRUE(own().getCoach(11, c));
    EXPECT_TRUE(c.isEmpty());
}

// The last-wagon field opens as the wagon count, so after reset() the untouched range is not valid
// and Enter is refused.
TEST_F(Wagons, ATrainWithoutWagonsCannotConfirmARangeUntilTheLastWagonIsSet) {
    own().reset();
    ui::CWagonsByTypeDlg dialog(fromUtf8("Типы вагонов..."), 0);
    open(dialog);
    press(Key::Enter);
    EXPECT_TRUE(shows("Недопустимое значение"));
}

TEST_F(Wagons, TheListShowsEachWagonAndAnAddLineOnlyWhenOneCanBeAdded) {
    ui::CCompositionList list(fromUtf8("Сменить вагоны..."), 0);
    list.rebuild();
    // Twelve wagons and the line that adds one.
    ASSERT_EQ(list.items().size(), 13u);
    EXPECT_EQ(lines(list).front(), "тип: 6Вес: 50т г  ");
    EXPECT_EQ(lines(list).back(), "добавить");

    rt::setMaster();
    // The lines are made by rebuild(), so a change of role or consist is followed by another call
    // before the list is read.
    list.rebuild();
    EXPECT_EQ(list.items().size(), 12u) << "no wagons are added under distributed traction";
    rt::setOff();
    // The role is off again by now, so the missing add line comes from the count of 255 alone. The
    // mass is 255 * 50 = 12750 t.
    ASSERT_TRUE(own().ReInit(255, 255, 12750, 6, 0, 1020, false));
    list.rebuild();
    EXPECT_EQ(list.items().size(), 255u);
}

// The mark is the case of the letter that ends a wagon's line: a capital after the driver enters a
// load, a small one otherwise.
TEST_F(Wagons, AWagonsLoadEnteredByTheDriverIsMarkedAndATypeAloneLeavesTheMark) {
    ui::CCompositionList list(fromUtf8("Сменить вагоны..."), 0);
    list.rebuild();
    auto& second = dynamic_cast<ui::CWagonDlg&>(*list.items()[1]);
    open(second);
    EXPECT_TRUE(shows("вагон2:")) << shown();
    // Load and tare make up the wagon's mass: 28 + 22 = 50 t.
    EXPECT_TRUE(shows("загрузка:028тонн")) << shown();
    EXPECT_TRUE(shows("вестары:022тонн"));
    type(14);
    press(Key::Enter2);
    type(40);
    press(Key::Enter);
    EXPECT_TRUE(shows("параметры изменены"));
    list.rebuild();
    // The other wagons carry what the consist's weight leaves them, so only the type and the mark are certain here.
    EXPECT_EQ(lines(list)[1].substr(0, 9), "тип:14");
    // Lengths here are UTF-8 bytes: the Cyrillic letter takes two and the two blanks one each,
    // hence the last 4. In the same way the 9 above covers three letters, a colon and two digits.
    EXPECT_EQ(lines(list)[1].substr(lines(list)[1].size() - 4), "Г  ");

    auto& third = dynamic_cast<ui::CWagonDlg&>(*list.items()[2]);
    open(third);
    type(3);
    press(Key::Enter);
    list.rebuild();
    EXPECT_EQ(lines(list)[2].substr(0, 9), "тип: 3");
    EXPECT_EQ(lines(list)[2].substr(lines(list)[2].size() - 4), "г  ") << "a type alone sets no mark";
}

// Opening the add line is itself the edit: the wagon is there before any key is pressed.
TEST_F(Wagons, OpeningAddAppendsOneWagonAndAStaleIndexNeitherShowsNorStores) {
    ui::CCompositionList list(fromUtf8("Сменить вагоны..."), 0);
    list.rebuild();
    auto& add = dynamic_cast<ui::CWagonDlg&>(*list.items().back());
    auto& last = dynamic_cast<ui::CWagonDlg&>(*list.items()[11]);
    open(add);
    ASSERT_EQ(own().getCoachCount(), 13);
    Coache c;
    ASSERT_TRUE(own().getCoach(12, c));
    EXPECT_EQ(c.getType(), 6);
    // In kilograms, equal to the 22 t tare of a type 6 wagon, so the new wagon carries no load.
    EXPECT_DOUBLE_EQ(c.getZagruzka(), 22000.0);

    // The consist is shortened elsewhere while the list's dialogs still name the old wagons.
    ASSERT_TRUE(own().ReInit(5, 5, 110, 6, 0, 20, false));
    // The two dialogs name indices 12 and 11, both past the end of a consist of 5. Neither opening
    // them nor pressing Enter may change the count, and no popup may claim a change.
    for (ui::CWagonDlg* stale : {&add, &last}) {
        open(*stale);
        EXPECT_EQ(own().getCoachCount(), 5) << "a stale index appends nothing";
        EXPECT_TRUE(stale->values().empty());
        press(Key::Enter);
        EXPECT_FALSE(ui().hasPopup());
        EXPECT_EQ(own().getCoachCount(), 5);
    }
}

// The locomotive's two sections of 96 t give 192, and 192 + 600 = 792 for the train. The second
// train line appears at the first paint after the mode changes.
TEST_F(Wagons, MassScreensShowTheModelMassOnlyInServiceMode) {
    ui::CSingleTrainMassScr screen(fromUtf8("Инф. о составе..."));
    open(screen);
    EXPECT_TRUE(shows("веслокомотива:192")) << shown();
    EXPECT_TRUE(shows("вессостава:600"));
    EXPECT_TRUE(shows("веспоезда:792"));
    EXPECT_FALSE(shows("веспоезда2"));
    ui::UserInterface::setMode(ui::kServiceMode);
    ui().paint();
    EXPECT_TRUE(shows("веспоезда2:792"));
}

TEST_F(Wagons, ARefusedTrainFileIsNamedOnTheMassScreenInEveryMode) {
    // On the master, "Info RT" shows the coupled train of "TrainRT.dat"; each screen names the file it refused, and
    // only that one. The coupled train's name with the whole word would reach the scroll bar's column.
    const std::string refused = "ver 9.0\n1050\n6000\n75\n6\t80\t14\tg\n";
    // Differs from the refused text only in the fourth line, 1 instead of 75; a single wagon line
    // follows in both.
    const std::string taken = "ver 9.0\n1050\n6000\n1\n6\t80\t14\tg\n";
    rt::setMaster();
    CTrain& coupled = integrator::train::rt();
    const struct {
        CTrain& train;
        CTrain& other;
        int mode;
        std::string shown;
        std::string notShown;
    } cases[] = {
        {own(), coupled, 0, "Train.dat отвергнут", "TrainRT.dat"},
        {coupled, own(), 1, "TrainRT.dat отверг.", "Train.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The previous round ended in service mode, so each round sets the driver's mode again.
        ui::UserInterface::setMode(ui::kDriverMode);
        // loadText() returns true for the refused text as well; only refusal() tells the two
        // outcomes apart.
        ASSERT_TRUE(c.train.loadText(c.mode, refused));
        ASSERT_TRUE(c.train.refusal());
        // The other train gets the accepted text under the opposite mode, so exactly one file is
        // refused in each round.
        ASSERT_TRUE(c.other.loadText(c.mode == 0 ? 1 : 0, taken));
        ASSERT_FALSE(c.other.refusal());
        ui::CTrainMassScr screen(fromUtf8("Info"), c.mode);
        open(screen);
        EXPECT_TRUE(shows(c.shown)) << shown();
        // "Train.dat" is not contained in "TrainRT.dat", so this search cannot be misled by the
        // name that should be shown.
        EXPECT_FALSE(shows(c.notShown)) << shown();
        ui::UserInterface::setMode(ui::kServiceMode);
        ui().paint();
        EXPECT_TRUE(shows("веспоезда2:")) << shown();
        EXPECT_TRUE(shows(c.shown)) << "in the service mode too: " << shown();
    }
}

// The text is made anew at each call: the same screen gives nothing with the role off, as SetUp
// leaves it, and the table once the role is master.
TEST_F(Wagons, TheCoupledTrainWindowIsEmptyUnlessMaster) {
    ui::CCoupledTrainScr screen(fromUtf8("Инф. о составе..."));
    EXPECT_EQ(screen.getText(), "");
    rt::setMaster();
    EXPECT_NE(toUtf8(screen.getText()).find("Ведущий/Соединенный"), std::string::npos);
}

TEST_F(Wagons, AnEditOfTheMastersOwnPartIsSavedToTheOwnTrainFile) {
    ASSERT_TRUE(own().ReInit(7, 7, 154, 6, 0, 28, false));
    ui::applyTrainChanges(2);
    // The write is delayed, so it is forced out before the file is read.
    theDWriter().flushAll();
    // Looks for a line holding only 7, the new wagon count, with CR LF line ends on both sides.
    EXPECT_NE(contentOf("data/Train.dat").find("\r\n7\r\n"), std::string::npos);
}

}  // namespace
