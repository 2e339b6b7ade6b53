// The route survey's screens: starting, asking to end and ending a registration; the object keys and the entries of
// kilometre posts and speed limits as records of the survey file; the texts of the registration screen; the deletion
// of the file; and the trip-name and tyre dialogs.
#include "ui/recorder/rwo_screens.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/sensors.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "ui/core/keys.h"
#include "ui/menu_fixture.h"

namespace ui {
namespace {

using kelvo::test::MenuFixture;
using recorder::CRWORecorder;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

constexpr std::size_t kSize = CRWORecorder::kRecordSize;

// Reads an unsigned little-endian number of `width` bytes at `at`, taking the highest byte first:
// F4 01 gives 0x01F4 = 500. The cast to an unsigned byte keeps bytes from 0x80 up from spreading
// their sign into the sum. Nothing is sign-extended, so a negative field narrower than 8 bytes
// would come out as a large positive number. `at` throws when the record is too short.
std::int64_t le(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return static_cast<std::int64_t>(value);
}

// Drives the registration screen by keys sent straight to it and checks the outcome twice: in the
// texts it shows and in the bytes of the survey file. Time passes through os::delay and the train
// moves through moveTo.
class SurveyScreens : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        sensors::dps::setEmulation(true);
        // Registrations started here have their first station at 1000 m, and recorded coordinates
        // count from that station: an object met at 1400 m is stored as 400.
        moveTo(1000.0);
    }
    void TearDown() override {
        // Only the fixture's own recorder is stopped here; a test that makes another one has to
        // end its registration itself.
        if (survey.isRegistering()) survey.stopRegistration();
        MenuFixture::TearDown();
    }
    static void moveTo(double x) { sensors::dps::setX(x, false); }
    void key(Key k) { screen.MsgKey(ui(), k); }
    std::string content() const { return contentOf("bin/uremdata.ur"); }
    // The division drops an incomplete record at the end. The header counts as record 0 and the
    // first station as record 1, so the first object a test marks is record 2. In an object's
    // record, bytes 0 to 3 hold the coordinate, byte 8 the kind and bytes 12 and 13 the value.
    std::size_t records() const { return content().size() / kSize; }
    /// Record n of the file.
    std::string record(std::size_t n) const { return content().substr(n * kSize, kSize); }
    std::string stateText() { return toUtf8(screen.getStateText()); }
    std::string text() { return toUtf8(screen.getText()); }
    /// Whether the popup now painted shows the caption and the text.
    static bool popupSays(std::string_view caption, std::string_view message) {
        if (!ui().hasPopup()) return false;
        // The rows are read from the painted display, so the popup has to be painted before they
        // are collected.
        ui().paint();
        std::string shown;
        for (int row = 0; row < 3; ++row) shown += toUtf8(shownRow(row));
        return shown.find(caption) != std::string::npos && shown.find(message) != std::string::npos;
    }
    /// Starts a registration: the file then holds the header and the first station.
    void start() {
        key(Key::Enter);
        // A failed ASSERT leaves only this helper, and the calling test still runs on.
        ASSERT_TRUE(survey.isRegistering());
        ASSERT_EQ(records(), 2u);
    }

    // Declared before the screen that is built on it, so the recorder is constructed first and
    // destroyed last.
    CRWORecorder survey{"uremdata.ur"};  // in the working directory
    CRWOMainScreen screen{fromUtf8("РЕГИСТРАЦИЯ"), survey};
};

TEST_F(SurveyScreens, TheFirstEnterStartsARegistrationNamedStationForFiveSeconds) {
    EXPECT_EQ(text(), "Регистрация: выкл\n");
    start();
    EXPECT_EQ(record(0).substr(1, 15), "URem121 GEOC >>");
    EXPECT_EQ(record(1)[8], 10);
    EXPECT_EQ(screen.state(), CRWOMainScreen::State::Station);
    EXPECT_EQ(stateText(), "*СТАНЦИЯ \n");
    os::delay(2.0);
    EXPECT_EQ(stateText(), "СТАНЦИЯ \n");
    // Together with the 2 s above this makes 6 s, past the 5 s for which the object's name stays.
    os::delay(4.0);
    EXPECT_EQ(stateText(), "ожидание ввода:6\n") << "the object's name goes after 5 s";
    EXPECT_TRUE(text().starts_with("Регистрация: вкл\nскор.,(км/ч):0.00\nкоордин.,(м):0\n")) << text();
}

TEST_F(SurveyScreens, EnterAsksToEndAnyOtherKeyCancelsAndASecondEnterEnds) {
    start();
    key(Key::Enter);
    EXPECT_EQ(stateText(), "*выход ??") << "in the first second of the state";
    key(Key::Digit1);
    EXPECT_TRUE(survey.isRegistering());
    EXPECT_EQ(records(), 2u) << "the cancelling key marks nothing";
    // The cancelled question does not count towards the end, so two more presses are needed: one
    // asks again, the other ends.
    key(Key::Enter);
    key(Key::Enter);
    EXPECT_FALSE(survey.isRegistering());
    EXPECT_FALSE(survey.isOpen());
    EXPECT_EQ(screen.state(), CRWOMainScreen::State::Waiting);
    EXPECT_EQ(text(), "Регистрация: выкл\n");
    key(Key::Digit1);
    EXPECT_EQ(records(), 2u) << "without a registration keys mark nothing";
}

TEST_F(SurveyScreens, FKeepsTheRegistrationRunningWhileItLeavesTheScreen) {
    screen.setParent(&home);
    // `start` hands its key directly to the screen, but ui().key goes through the user interface,
    // which needs a current screen, and Back needs a parent to return to.
    ui().setCurrent(&screen);
    start();
    ui().key(Key::Back);
    EXPECT_NE(ui().current(), &screen);
    EXPECT_TRUE(survey.isRegistering());
}

TEST_F(SurveyScreens, AFileThatCannotBeOpenedLeavesTheRegistrationOffAndTellsTheDriver) {
    // Opening a directory for writing fails whatever rights the tests run with, which a
    // write-protected file would not guarantee.
    std::filesystem::create_directory(programDir() / "uremdata.ur");  // a directory where the file should be
    key(Key::Enter);
    EXPECT_FALSE(survey.isRegistering());
    EXPECT_EQ(screen.state(), CRWOMainScreen::State::Waiting);
    EXPECT_EQ(text(), "Регистрация: выкл\n");
    EXPECT_TRUE(popupSays("Ошибка", "Файл не открыт!"));
}

TEST_F(SurveyScreens, AWriteThatFailsIsToldOnceAndTheRegistrationGoesOn) {
    CRWORecorder full("/dev/full");  // opens, but takes no byte
    CRWOMainScreen fullScreen(fromUtf8("РЕГИСТРАЦИЯ"), full);
    fullScreen.MsgKey(ui(), Key::Enter);
    EXPECT_TRUE(full.isRegistering());
    EXPECT_TRUE(popupSays("Ошибка", "Файл не открыт!")) << "the header was not written";
    // Closed so that a second report from the keys below would be noticed.
    ui().closePopup();
    for (const Key k : {Key::Digit1, Key::Digit5, Key::Enter2}) fullScreen.MsgKey(ui(), k);
    EXPECT_FALSE(ui().hasPopup()) << "told once a registration";
    EXPECT_TRUE(full.isRegistering());
    // TearDown does not know this recorder, so the test ends its registration by the two presses
    // of Enter.
    fullScreen.MsgKey(ui(), Key::Enter);
    fullScreen.MsgKey(ui(), Key::Enter);
    EXPECT_FALSE(full.isRegistering());
}

TEST_F(SurveyScreens, AFailedCommitIsToldAndTheNextRecordOpensTheFileAgain) {
    start();
    const std::filesystem::path path = programDir() / "uremdata.ur";
    // Removing the name leaves the recorder's open file usable, so nothing fails until the file is
    // closed and opened again by name.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // the commit's reopen cannot open it
    // Long enough for a commit to be due at the next record, which the following key writes.
    os::delay(31.0);
    key(Key::Digit1);
    EXPECT_FALSE(survey.isOpen());
    EXPECT_TRUE(popupSays("Ошибка", "Файл не открыт!"));
    EXPECT_TRUE(survey.isRegistering()) << "the survey goes on";
    std::filesystem::remove(path);
    key(Key::Digit3);
    EXPECT_TRUE(survey.isOpen());
    // The header, the station and the switch went with the removed file. The new file gets no
    // second header, so the record of kind 3 stands at index 0.
    ASSERT_EQ(records(), 1u) << "the record after the failure reaches the file";
    EXPECT_EQ(record(0)[8], 3);
}

TEST_F(SurveyScreens, TheKilometrePostNumberIsPredictedFromTheDirectionTheNumbersRan) {
    start();
    // Enters one post and returns the number offered before any digit was typed. An empty list
    // accepts the offered number as it is.
    auto post = [&](std::initializer_list<int> digits) {
        key(Key::Digit0);
        const std::string predicted = text().substr(text().find("номер> ") + std::string("номер> ").size());
        // Each digit shifts the four-place number left. Typing 0, 1, 2, 3 over 0125 gives 1250,
        // 2501, 5012 and 0123, so all four digits are needed to replace a prediction completely.
        for (int d : digits) key(digitKey(d));
        key(Key::Down2);
        return predicted;
    };
    // Typed digits push the predicted ones out.
    EXPECT_EQ(post({0, 1, 2, 2}), "0000") << "the first time";
    // One known post gives no direction yet, and the numbers are then taken to rise: 122 offers
    // 123.
    EXPECT_EQ(post({0, 1, 2, 3}), "0123");
    EXPECT_EQ(post({}), "0124") << "after 123 that followed 122";
    EXPECT_EQ(post({0, 1, 2, 3}), "0125");
    EXPECT_EQ(post({}), "0122") << "after 123 that followed 124";
    // The header, the station and five posts.
    ASSERT_EQ(records(), 7u);
    for (const auto& [n, value] : {std::pair{2, 122}, {3, 123}, {4, 124}, {5, 123}, {6, 122}}) {
        EXPECT_EQ(record(n)[8], 0) << "record " << n;
        EXPECT_EQ(le(record(n), 12, 2), value) << "record " << n;
    }
}

TEST_F(SurveyScreens, ThePostIsRecordedWhereItsEntryBeganAndKeepsItsLastFourDigits) {
    start();
    key(Key::Digit0);
    moveTo(1300.0);
    // From 0000 the digits give 0001, 0012, 0123, 1234 and 2345: the fifth pushes the 1 out.
    for (int d : {1, 2, 3, 4, 5}) key(digitKey(d));
    EXPECT_TRUE(text().ends_with("КМ. СТОЛБ \nномер> 2345")) << text();
    key(Key::Down);
    EXPECT_EQ(le(record(2), 12, 2), 2345);
    EXPECT_EQ(le(record(2), 0, 4), 0) << "at the coordinate of the digit 0";
    EXPECT_EQ(screen.state(), CRWOMainScreen::State::Waiting);
}

TEST_F(SurveyScreens, ANeutralSectionIsWrittenAtItsEndWithItsLengthInWholeMetres) {
    start();
    key(Key::Digit2);
    EXPECT_EQ(records(), 2u) << "the first press writes nothing";
    EXPECT_EQ(stateText(), "*НЕЙТРАЛЬНАЯ ВСТАВКА \nНачало!\n");
    // Longer than the 5 s after which an ordinary object's name disappears.
    os::delay(10.0);
    EXPECT_EQ(stateText(), "НЕЙТРАЛЬНАЯ ВСТАВКА \nНачало!\n") << "shown as long as it is measured";
    moveTo(1212.6);
    key(Key::Digit2);
    ASSERT_EQ(records(), 3u);
    EXPECT_EQ(record(2)[8], 2);
    // 1212.6 - 1000 = 212.6, cut to 212 and not rounded to 213.
    EXPECT_EQ(le(record(2), 12, 2), 212);
    EXPECT_EQ(stateText(), "*НЕЙТРАЛЬНАЯ ВСТАВКА \nКонец!\n");
}

TEST_F(SurveyScreens, ASpeedLimitIsWrittenAtTheCoordinateWhereItsEntryBegan) {
    start();
    moveTo(1400.0);
    key(Key::Back2);  // an entry signal
    EXPECT_EQ(stateText(), "*ВХ. СВЕТОФОР: \nОГРАНИЧЕНИЕ? \n");
    // Moving between the signal and its limit tells the two places apart: both records must carry
    // 400, not 500.
    moveTo(1500.0);
    key(Key::Digit3);
    ASSERT_EQ(records(), 4u);
    EXPECT_EQ(record(2)[8], 15);
    EXPECT_EQ(record(3)[8], 13);
    EXPECT_EQ(le(record(3), 12, 2), 50);
    for (std::size_t n : {2u, 3u}) EXPECT_EQ(le(record(n), 0, 4), 400) << "record " << n;
    EXPECT_EQ(stateText(), "*ОГР. СКОР. = 50\n");

    // Up asks for a limit without a signal, so only one record is added, not two.
    key(Key::Up);
    EXPECT_EQ(stateText(), "*ОГР СКОР. = ? \n");
    // A key without a speed still completes the entry and writes a limit of 0.
    key(Key::Digit8);  // not a limit digit
    ASSERT_EQ(records(), 5u);
    EXPECT_EQ(record(4)[8], 13);
    EXPECT_EQ(le(record(4), 12, 2), 0);
}

TEST_F(SurveyScreens, TheLimitDigitsGiveTheirSpeeds) {
    start();
    // Indexed by the digit: 0 gives 90 just as 7 does, 1 gives 25, and 2 to 7 give (digit + 2) *
    // 10.
    const int expected[] = {90, 25, 40, 50, 60, 70, 80, 90};
    for (int d = 0; d < 8; ++d) {
        key(Key::Up2);
        key(digitKey(d));
        EXPECT_EQ(le(record(records() - 1), 12, 2), expected[d]) << "digit " << d;
    }
}

TEST_F(SurveyScreens, ObjectKeysWriteTheirKindsAndMarksAreNumbered) {
    start();
    // Digits 0 and 2 are absent because their first press writes no record. Both Down keys write
    // marks here, though during a post's entry they finish it.
    const struct {
        Key key;
        int kind;
        const char* shown;
    } cases[] = {
        {Key::Digit1, 1, "*СТРЕЛКА \n"},  {Key::Digit3, 3, "*УКСПС \n"},      {Key::Digit4, 4, "*ПРОБА ТОРМОЗОВ \n"},
        {Key::Digit5, 5, "*СВЕТОФОР \n"}, {Key::Digit6, 6, "*ТОКОРАЗДЕЛ \n"}, {Key::Digit7, 7, "*ПОНАБ \n"},
        {Key::Digit8, 8, "*ПЕРЕЕЗД \n"},  {Key::Digit9, 9, "*МОСТ \n"},       {Key::Enter2, 10, "*СТАНЦИЯ \n"},
        {Key::Down, 11, "*МЕТКА (0)\n"},  {Key::Down2, 11, "*МЕТКА (1)\n"},
    };
    for (const auto& c : cases) {
        const std::size_t before = records();
        key(c.key);
        ASSERT_EQ(records(), before + 1) << c.shown;
        EXPECT_EQ(record(before)[8], c.kind) << c.shown;
        EXPECT_EQ(stateText(), c.shown);
    }
    EXPECT_EQ(le(record(records() - 1), 12, 2), 1) << "the second mark";
}

TEST_F(SurveyScreens, TheDistanceFromTheStationIsShownInTensOfMetres) {
    start();
    // The distance is cut towards zero: 123.5 shows 120, -123.5 shows -120 where rounding down
    // would give -130, and 9.4 shows 0.
    for (const auto& [x, shown] : {std::pair{1123.5, "120"}, {876.5, "-120"}, {1009.4, "0"}}) {
        moveTo(x);
        EXPECT_NE(text().find(std::string("координ.,(м):") + shown + "\n"), std::string::npos) << x << ": " << text();
    }
}

TEST_F(SurveyScreens, DeletingTheFileEndsTheRegistrationAndAnswersWhetherThereWasOne) {
    CDelFileScr deletion(fromUtf8("УД.ФАЙЛА"), survey);
    EXPECT_EQ(toUtf8(deletion.getText()),
              "УДАЛИТЬ ФАЙЛ?\t\t\t\t\t\t\t\t\n[ М ] - ДА\t\t\t\t\t\t\t\t\n[ F ] - ОТМЕНА\t\t\t\t\t\t\t\t\n");
    start();
    // Pressed while the survey is running: the registration has to end along with the file. The
    // second press then finds nothing to delete.
    deletion.MsgKey(ui(), Key::Enter);
    EXPECT_FALSE(survey.isRegistering());
    EXPECT_FALSE(std::filesystem::exists(programDir() / "uremdata.ur"));
    EXPECT_TRUE(popupSays("Подтверждение", "Файл удален!"));
    ui().closePopup();
    deletion.MsgKey(ui(), Key::Enter);
    EXPECT_TRUE(popupSays("Ошибка", "Файл ненайден!"));
}

TEST_F(SurveyScreens, TheTripNameDialogShowsTheNameAsANumberAndStoresItsDigits) {
    CTripNameScr dialog(fromUtf8("ИМЯ ПОЕЗДКИ"), survey);
    dialog.open();
    // Both sides pass through a number, so the comparison also holds on dates that begin with a
    // zero.
    EXPECT_EQ(std::to_string(dialog.getIntValue(1)), std::to_string(std::stoi(survey.getTripName())))
        << "today's date as six digits, read as a number";
    survey.setTripName("050126  ");
    dialog.open();
    EXPECT_EQ(dialog.getIntValue(1), 50126) << "the padding is ignored";
    dialog.accept();
    EXPECT_EQ(survey.getTripName(), "50126") << "the leading zero is lost";
    EXPECT_TRUE(popupSays("Хорошо", "параметры изменены"));
}

TEST_F(SurveyScreens, TheTyreDialogSetsTheWheelWithoutMovingTheCoordinateAndStoresIt) {
    sensors::dps::init(1.248, 42);
    CBandageScr dialog(fromUtf8("БАНДАЖ"));
    dialog.open();
    EXPECT_EQ(dialog.getIntValue(1), 1248);
    // Both limits belong to the valid range, 1100 to 1270 mm; each is tried with its neighbour
    // just outside.
    for (const auto& [mm, valid] : {std::pair{1099, false}, {1100, true}, {1270, true}, {1271, false}}) {
        dialog.setValue(std::make_unique<CUIIntValue>(1, mm, CBandageScr::kMinMm, CBandageScr::kMaxMm));
        EXPECT_EQ(dialog.findValue(1)->isValid(), valid) << mm;
    }
    // Replaces the invalid 1271 left by the loop before the dialog is accepted.
    dialog.setValue(std::make_unique<CUIIntValue>(1, 1250, CBandageScr::kMinMm, CBandageScr::kMaxMm));
    moveTo(4321.0);
    dialog.accept();
    // The dialog and the settings file hold whole millimetres, the sensors and the controller
    // metres: 1250 becomes 1.25. The cog count set by `init` must survive the change.
    EXPECT_DOUBLE_EQ(sensors::dps::rim(), 1.25);
    EXPECT_EQ(sensors::dps::cogs(), 42);
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 4321.0);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(1), 1.25) << "the section in use (unknown counts as the first)";
    EXPECT_EQ(kernel::mainSettings().getInt("bandages", "bandageSect1", 0), 1250);
}

TEST_F(SurveyScreens, TheServiceMenuHoldsTheSurveyTree) {
    createMainMenu();
    UserInterface::setMode(kDriverMode);
    // Passes whether the item is absent or merely hidden; it is looked up only if it is there.
    EXPECT_FALSE(has(main(), "Регистратор") && line(main(), "Регистратор").isVisible()) << "not for the driver";
    UserInterface::setMode(kServiceMode);
    EXPECT_EQ(lines(main()).back(), "Регистратор");
    CUIScreen& menu = line(main(), "Регистратор");
    EXPECT_EQ(lines(menu), (std::vector<std::string>{"ПАРАМЕТРЫ", "РЕГИСТРАЦИЯ", "УД.ФАЙЛА"}));
    CUIScreen& parameters = line(menu, "ПАРАМЕТРЫ");
    EXPECT_EQ(lines(parameters), (std::vector<std::string>{"ИМЯ ПОЕЗДКИ", "БАНДАЖ", "ВВОД КООРДИНАТ"}));
    CUIScreen& state = line(line(parameters, "ВВОД КООРДИНАТ"), "СОСТОЯНИЕ:выкл");
    state.execute();
    EXPECT_EQ(toUtf8(state.getTitle()), "СОСТОЯНИЕ:выкл") << "choosing it changes nothing";
    EXPECT_NE(dynamic_cast<CRWOMainScreen*>(&line(menu, "РЕГИСТРАЦИЯ")), nullptr);
}

// Leading blanks and a sign are accepted and reading stops at the first other character. Text
// without a number gives 0, the same as a real zero.
TEST(SurveyNumbers, EntriesAreReadAsALeadingDecimalNumber) {
    for (const auto& [text, value] :
         {std::pair{"0124", 124}, {"  42x", 42}, {"-7", -7}, {"+8", 8}, {"abc", 0}, {"", 0}, {"123456  ", 123456}})
        EXPECT_EQ(leadingNumber(text), value) << '"' << text << '"';
}

}  // namespace
}  // namespace ui
