// The start-up wizard on simulated time: the mode choice, the GPS check, the route choice with its inserted screens,
// the route loader and the restoration of the last trip, driven by keys as the driver gives them.
#include "ui/wizard/wizard.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include <gtest/gtest.h>

#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_device.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "integrator/train/train.h"
#include "kernel/files/file_faults.h"
#include "kernel/log_capture.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/dps/dps_sensor.h"
#include "storage/current/route_db.h"
#include "storage/loading/database.h"
#include "storage/loading/route_list.h"
#include "support/own_process.h"
#include "system/antizavison.h"
#include "ui/core/lang.h"
#include "ui/ui_fixture.h"
#include "ui/wizard/stor_loader.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Wizard);
KELVO_TEST_IN_OWN_PROCESS(Restoration);

namespace {

using kelvo::test::row20;
using ui::Key;
using util::cp1251::fromUtf8;

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

/// The rows of a screen text, in UTF-8.
std::vector<std::string> rowsOf(const std::string& text) {
    // Back in UTF-8, the rows compare directly with the literals of the tests. A width has to be
    // measured in CP1251 again, where a Cyrillic letter is one byte instead of two.
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) rows.push_back(util::cp1251::toUtf8(line));
    return rows;
}

// Gives each test the language table and the demo database files. Opening the database and
// building the wizard are left to the test, because several of them depend on what is on disk
// before that, or on no database being open at all.
class Wizard : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        putDemoDatabase();
    }
    void TearDown() override {
        // The loader works beside the test, so it is joined before the screens and the rest of the
        // fixture go.
        ui::StorLoader::instance().join(-1.0);
        tree.reset();
        UiFixture::TearDown();
    }
    // Called after a test has put its own data files in place, so that the opening finds them.
    static void openDatabase() { storage::preload(); }
    /// The wizard as the start sequence sets it up, its start screen current.
    void start() {
        tree = ui::buildWizard();
        // The interface gets a plain pointer and the tree keeps the ownership, so the tree has to
        // live as long as the test uses the screens.
        ui().setScreenTree(tree->start.get());
        ui().selectLevel(0);
    }
    /// Waits until the loader has ended its load.
    static void awaitLoad() {
        auto& loader = ui::StorLoader::instance();
        // At most 600 steps of 0.1 s, a minute of the clock. It then returns without a word, and a
        // load that hangs shows in the expectations after the call.
        for (int i = 0; i < 600 && (loader.isBusy() || loader.isRunning()); ++i) os::delay(0.1);
    }
    // Empty when no screen is current, so a comparison fails with a readable message instead of
    // following a null pointer.
    static std::string title() { return ui().current() ? ui().current()->getTitle() : std::string(); }
    std::unique_ptr<ui::WizardTree> tree;
};

TEST_F(Wizard, EveryTextItShowsIsInTheDemoLanguageTable) {
    // Only the presence of the texts is checked, not their wording. The id in the message tells
    // which one is missing.
    for (const int id : {114, 115, 117, 118, 119, 121, 122, 123, 124, 127, 128, 131, 132, 5002, 5008, 6003})
        EXPECT_TRUE(lang::findString(id)) << id;
}

TEST_F(Wizard, TheModeChoiceOffersTheTailUnitAndVirtualCouplingOnlyWithTheirSwitchFiles) {
    struct Case {
        bool bhv;
        bool virtrt;
        std::vector<std::uint16_t> ids;
    };
    // The cases build on each other: files put for one stay for the next, so a case can add a
    // switch but not take one away. The files are empty, their presence is the switch. The first
    // adds mode 4, the second modes 6 and 7; there is no 5.
    for (const Case& c :
         {Case{false, false, {1, 2, 3}}, Case{true, false, {1, 2, 3, 4}}, Case{true, true, {1, 2, 3, 4, 6, 7}}}) {
        if (c.bhv) put("data/bhv.ini", "");
        if (c.virtrt) put("data/virtrt.ini", "");
        ui::CUIWizardModeDialog dialog;
        dialog.open();
        std::vector<std::uint16_t> ids;
        for (const auto& item : dialog.items()) ids.push_back(item->getId());
        EXPECT_EQ(ids, c.ids) << "bhv " << c.bhv << " virtrt " << c.virtrt;
    }
}

TEST_F(Wizard, ARoleIsStoredAndTheMenusRebuiltOnlyWhenItChanges) {
    // The role is stored beforehand, so applyMode(2) finds nothing to change. Only applyMode(1)
    // then clears the screens, which is how the menus come to be rebuilt.
    kernel::mainSettings().setInt("RT", "Mode", 2);
    ui::wizard::applyMode(2);
    EXPECT_EQ(kernel::mainSettings().getInt("RT", "Mode", 0), 2);
    EXPECT_FALSE(ui().isCleared()) << "the same role keeps the menus";

    ui::wizard::applyMode(1);
    EXPECT_EQ(kernel::mainSettings().getInt("RT", "Mode", 0), 1);
    EXPECT_TRUE(ui().isCleared());

    ui::wizard::applyMode(5);  // no such mode
    // The role stored last stays: a number that is no mode is not written.
    EXPECT_EQ(kernel::mainSettings().getInt("RT", "Mode", 0), 1);
}

TEST_F(Wizard, TheGpsCheckIsPassedOnTheStandOrWhereTheDatabaseNeedsNoGps) {
    ui::CGpsCheckScr gps;
    EXPECT_TRUE(gps.passesFocus()) << "no database open: no GPS needed";
    openDatabase();
    EXPECT_FALSE(gps.passesFocus()) << "the on-board database needs a valid GPS record";
    // Painted before the text is read, because the check works on what paint() has put together.
    gps.paint();
    EXPECT_TRUE(has(gps.getText(), fromUtf8("всех маршрутов...")));
    put("data/stand.ini", "");
    // The database is still open and still wants GPS: the stand file alone decides now.
    EXPECT_TRUE(gps.passesFocus());
}

TEST_F(Wizard, KeysLeadFromTheStartScreenToTheRouteChoiceAndTheChosenRouteIsLoaded) {
    // Put before the wizard starts: without it the GPS check would hold the focus between the mode
    // choice and the route choice.
    put("data/stand.ini", "");
    openDatabase();
    start();
    EXPECT_EQ(title(), fromUtf8("Инициализация"));
    press(Key::Enter);
    EXPECT_EQ(title(), fromUtf8("Выберите режим"));
    press(Key::Digit1);
    ASSERT_EQ(title(), fromUtf8("Выберите маршрут")) << "the GPS check is passed on the stand";
    // Three characters stand before each line's text, and in CP1251 a letter is one byte, so
    // substr(3, 16) takes exactly the 16 letters and spaces of the line.
    EXPECT_EQ(shownRow(1).substr(3, 16), fromUtf8("по номеру поезда"));
    EXPECT_EQ(shownRow(2).substr(3, 12), fromUtf8("Все маршруты"));
    ASSERT_EQ(tree->routes->items().size(), 3u) << "train number, all routes, the demo route";

    press(Key::Digit3);
    // The key only starts the load. The result, the flags and the route numbers mean something
    // once the loader has ended.
    awaitLoad();
    EXPECT_TRUE(ui::StorLoader::instance().succeeded());
    EXPECT_TRUE(ui::StorLoader::instance().isFinished());
    EXPECT_TRUE(ui::wizard::result());
    const storage::RouteNumbers loaded = storage::getRouteNumbers();
    EXPECT_EQ(loaded.route, 1u);
    EXPECT_EQ(loaded.workDivision, 1u);
}

TEST_F(Wizard, AnUnknownTrainNumberLeadsBackToTheRouteChoiceAndEachKnownOneNamesItsRoute) {
    // Two trains: 10001 belongs to route 1 and 10002 to route 7, so the route in the section
    // choice tells which number was looked up. The file and its description have to be there
    // before the database is opened.
    put("data/SchedBnd.dat", "2\n1\t10001\t1\t0\n2\t10002\t7\t0\n");
    describeDatabase(1);
    put("data/stand.ini", "");
    openDatabase();
    start();
    press(Key::Enter);
    press(Key::Digit1);
    press(Key::Digit1);  // "по номеру поезда"
    ASSERT_EQ(title(), fromUtf8("по номеру поезда"));
    // The cast gives access to the section choice the dialog owns, so that the test can compare it
    // with the current screen.
    auto* dialog = dynamic_cast<ui::CUIWizardTrainNumberDialog*>(ui().current());
    ASSERT_NE(dialog, nullptr);

    // 42 is in neither line of the table. The refusal shows a message and goes on to the route
    // choice instead of staying in the field, yet the number is stored in the settings.
    for (const Key k : {Key::Digit4, Key::Digit2}) press(k);
    press(Key::Enter);
    EXPECT_TRUE(has(shownRow(0) + shownRow(1) + shownRow(2), fromUtf8("Номер не найден")));
    EXPECT_EQ(title(), fromUtf8("Выберите маршрут")) << "forward from the refused number";
    EXPECT_EQ(kernel::mainSettings().getInt("Trail", "TrainNumber", 0), 42) << "the number is kept anyway";

    press(Key::Digit1);
    for (const Key k : {Key::Digit1, Key::Digit0, Key::Digit0, Key::Digit0, Key::Digit1}) press(k);
    press(Key::Enter);
    EXPECT_EQ(&dialog->sections(), ui().current()) << "a known number opens the section choice";
    EXPECT_EQ(dialog->sections().route().first, 1u);
    // A train number settles only the route, the section is still open and is chosen next.
    EXPECT_EQ(dialog->sections().route().second, storage::kNoWorkDivision);

    press(Key::Back);
    ASSERT_EQ(ui().current(), dialog);
    press(Key::Enter2);  // back to the field; then a second number
    for (const Key k : {Key::Digit1, Key::Digit0, Key::Digit0, Key::Digit0, Key::Digit2}) press(k);
    press(Key::Enter);
    // Route 7 need not exist in the database, since nothing is loaded here: what counts is that no
    // trace of route 1 is left.
    EXPECT_EQ(dialog->sections().route().first, 7u) << "the second number replaces the first one's route";
}

TEST_F(Wizard, ARouteWithSeveralSectionsIsLoadedBySectionFromItsInsertedDialog) {
    // Two sections, 1 and 2, both of route 1. With more than one the route line no longer loads at
    // once but puts a section dialog in between.
    put("data/wd.dat", "2\n1\t1\t101\t107\n2\t1\t101\t104\n");
    describeDatabase(1);
    put("data/stand.ini", "");
    openDatabase();
    start();
    press(Key::Enter);
    press(Key::Digit1);
    // Still three lines: the sections do not multiply the route in the list, they appear only
    // after it is chosen.
    ASSERT_EQ(tree->routes->items().size(), 3u);
    press(Key::Digit3);
    auto* sections = dynamic_cast<ui::CUIWizardPlechoDialog*>(ui().current());
    ASSERT_NE(sections, nullptr) << title();
    EXPECT_EQ(shownRow(0).substr(0, 14), fromUtf8("Выберите плечо"));
    ASSERT_EQ(sections->items().size(), 2u);

    // Set by hand, so that the check below shows that a section chosen by the driver ends a
    // restoration under way.
    ui::wizard::setRestoring(true);
    press(Key::Digit2);
    awaitLoad();
    EXPECT_FALSE(ui::wizard::isRestoring());
    EXPECT_EQ(storage::getRouteNumbers().workDivision, 2u);

    // Back in the route choice, the inserted dialog is taken out again and the list rebuilt.
    ui().setCurrent(tree->routes.get());
    tree->routes->execute();
    EXPECT_EQ(tree->routes->getChild(), nullptr) << "no home screen in this test";
}

TEST_F(Wizard, TheLoaderReportsAFailedLoadAndIgnoresAChoiceWhileBusy) {
    openDatabase();
    auto& loader = ui::StorLoader::instance();
    storage::RouteListItem missing;
    missing.source = storage::RouteListItem::Database;
    // The demo database has no route 99. load() still answers true, because it only accepts the
    // order; the failure comes out later, in the flags.
    missing.first = 99;
    missing.second = 1;
    ASSERT_TRUE(loader.load(missing, false));
    storage::RouteListItem other = missing;
    other.first = 1;
    // Asked right after the first order, with no delay between, so that the loader is still busy.
    // The choice is refused and not kept for later, as the route number 0 at the end shows.
    EXPECT_FALSE(loader.load(other, false)) << "busy";
    awaitLoad();
    // Finished and succeeded are separate: finished says that the loader is through, also with a
    // failure, and whoever needs the route has to ask succeeded().
    EXPECT_TRUE(loader.isFinished()) << "a failure lets the start sequence go on";
    EXPECT_FALSE(loader.succeeded());
    EXPECT_FALSE(loader.isBusy());
    // The message reaches the display only with a paint.
    ui().paint();
    EXPECT_TRUE(has(shownRow(0) + shownRow(1), fromUtf8("Ошибка базы")));
    EXPECT_EQ(storage::getRouteNumbers().route, 0u) << "nothing else was loaded";
}

class Restoration : public Wizard {
protected:
    void TearDown() override {
        // One test starts a tail unit, so it is switched off before the base takes down what lies
        // under it. In the others there is none to switch off.
        driver::bhv::switchOff();
        Wizard::TearDown();
    }
    // Writes the restart record in the packed text form it has on disk. The x is the route
    // coordinate in metres, and t the time of day in seconds: 3600.0 is shown as 01:00.
    void record(std::uint32_t rid, std::uint32_t wid, double x, double t = 0.0) {
        antizavison::Record r;
        r.rid = rid;
        r.wid = wid;
        r.x = x;
        r.t = t;
        put("bin/antizavis", antizavison::toFileText(antizavison::pack(r)));
    }
};

TEST_F(Restoration, WithoutARecordKeyFourGoesOnToTheModeChoice) {
    openDatabase();
    start();
    // No record was put, so the key has nothing to restore. It leads on like enter, and the loader
    // is not even started.
    press(Key::Back);
    EXPECT_EQ(title(), fromUtf8("Выберите режим"));
    EXPECT_FALSE(ui::isRouteLoaderStarted());
}

TEST_F(Restoration, ARecordedDatabaseRouteReturnsWithItsCoordinate) {
    openDatabase();
    record(1, 1, 12345.0);
    // restore() returns only when the load has ended, so the route, the coordinate and the event
    // can be checked at once, without awaitLoad().
    EXPECT_TRUE(ui::wizard::restore());
    EXPECT_TRUE(ui::wizard::storageCreated().test());
    EXPECT_EQ(storage::getRouteNumbers().route, 1u);
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 12345.0);
    // Index 7 * kColumns is the first character of the eighth row.
    EXPECT_TRUE(ui::CDisplay::instance().compose().text[7 * ui::kColumns] == ' ') << "the notices are gone";
}

TEST_F(Restoration, TheDriverSeesTheRestoredCoordinateAndWhenTheRecordWasWritten) {
    // A record left by a full disk an hour before: the restore cannot tell how far the train went since. The place
    // is given as the posts along the line give it, as the driving screen's header does: the demo line's first part
    // begins at route metre 3500 with kilometre 120, picket 1, so 8030 m lies 4530 m on, in picket 6 of km 124.
    openDatabase();
    record(1, 1, 8030.0, 3600.0);
    ASSERT_TRUE(ui::wizard::restore());
    ui().paint();
    std::string shown;
    for (int row = 0; row < ui::kRows; ++row) shown += shownRow(row) + "\n";
    EXPECT_TRUE(has(shown, fromUtf8("Восстановлено"))) << util::cp1251::toUtf8(shown);
    // 4530 m are four whole kilometres past 120, and the 530 m left lie in the sixth hundred:
    // 124.6. The 3600 s of the record give 01:00.
    EXPECT_TRUE(has(shown, fromUtf8("к:124.6, от 01:00"))) << util::cp1251::toUtf8(shown);
    EXPECT_TRUE(has(shown, fromUtf8("сейчас "))) << util::cp1251::toUtf8(shown);
}

// The notice stands its 60 paints while the train stands, as the driver reads it before he starts; once the train
// runs it hides the driving screen no longer than the usual popups of 5 paints.
TEST_F(Restoration, TheNoticeStandsItsLifeOnlyWhileTheTrainStands) {
    openDatabase();
    // The numbers are the last paint with the notice: a standing train gives 1 + 60 = 61. Once it
    // runs, five more paints remain: from paint 21 to 26, from paint 1 to 6.
    const struct {
        int runsFrom;  // the paint from which the train runs; 0: it stands
        int shown;     // paints that show the notice
    } cases[] = {{0, 61}, {21, 26}, {1, 6}};
    const std::string caption = fromUtf8("Восстановлено");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runsFrom);
        record(1, 1, 8030.0, 3600.0);
        ASSERT_TRUE(ui::wizard::restore());
        // Emulation lets the test set the speed itself. It is switched on only after the restore
        // and off again at the end, so each case restores under the same conditions.
        sensors::theDpsSensor().setEmulation(true);
        int shown = 0;
        // 80 paints go past the longest life of 61, so the notice is gone before the next case
        // puts up its own.
        for (int paint = 1; paint <= 80; ++paint) {
            const bool runs = c.runsFrom != 0 && paint >= c.runsFrom;
            sensors::theDpsSensor().emuUpdate(8030.0, runs ? 10.0 : 0.0, 0.0, false);
            ui().paint();
            // Keeps the number of the latest paint that had the caption, not a count of such
            // paints.
            if (shownRow(0).starts_with(caption)) shown = paint;
        }
        EXPECT_EQ(shown, c.shown);
        sensors::theDpsSensor().setEmulation(false);
    }
}

TEST_F(Restoration, ARecordLaterThanTheClockIsSaidToBeSo) {
    // The record holds no date: a clock set back, or a record of an earlier day, leaves its time ahead of the clock.
    openDatabase();
    const double now = std::floor(os::dayTime());
    const struct {
        // The time in the record, ten minutes to either side of now. In the first ten minutes of a
        // day the earlier one would be negative, so it stops at 0.
        double written;
        bool later;
    } cases[] = {{now + 600.0, true}, {std::max(now - 600.0, 0.0), false}};
    for (const auto& c : cases) {
        record(1, 1, 8030.0, c.written);
        ASSERT_TRUE(ui::wizard::restore());
        ui().paint();
        std::string shown;
        for (int row = 0; row < ui::kRows; ++row) shown += shownRow(row) + "\n";
        // The warning stands only with the record from ahead of the clock. The present time is
        // shown in both cases, for the driver to compare.
        EXPECT_EQ(has(shown, fromUtf8("раньше!")), c.later) << util::cp1251::toUtf8(shown);
        EXPECT_TRUE(has(shown, fromUtf8("сейчас "))) << util::cp1251::toUtf8(shown);
        ui().closePopup();  // the notice stands its life: the next case's would wait behind it
    }
}

TEST_F(Wizard, TheStartScreenNamesTheStartFilesThatWereDamagedUnderTheBanner) {
    ui::CUIWizardStartScreen screen;
    const std::string banner = screen.getText();
    EXPECT_FALSE(has(banner, fromUtf8("ПОВРЕЖДЕНЫ"))) << "all whole";
    // Content the train's loader does not accept. The load notes the file as damaged and what was
    // taken instead, and the start screen reads that list.
    put("data/Train.dat", "ver 9.0\n1050\n6000\n75\n6\t80\t14\tg\t\n");
    CTrain train(kernel::getPath(kernel::kPathData) + "Train.dat");
    train.load(0);
    // The same screen object as before: the text is put together at each call, so a fault noted
    // after the screen was built still appears.
    const std::string text = screen.getText();
    EXPECT_TRUE(has(text, lang::getString(1000))) << "the system's name stays";
    EXPECT_TRUE(has(text, lang::getString(1004))) << "and what it is";
    EXPECT_TRUE(has(text, fromUtf8("ПОВРЕЖДЕНЫ ФАЙЛЫ:\nTrain.dat:умолч."))) << util::cp1251::toUtf8(text);
}

TEST_F(Wizard, BothDamagedCopiesOfTheSettingsAreNamedOnTheStartScreen) {
    ui::CUIWizardStartScreen screen;
    put("data/~_param.swp", "\x93\x11\xfe\x01\n\x8f\x02");
    // The length is given because the content holds a zero byte, at which a plain literal would
    // end: 4 + 2 + 1 + 1 = 8 bytes.
    put("data/_param.swp", std::string("[RT]\r\n\0\x13", 8));
    CIniFile settings("_param.swp");
    settings.setCopy(2);  // the restart record's copy: the "~" one is read first
    settings.read();
    const std::string text = screen.getText();
    // One row for each copy, in the order they were read. Neither could be used, so both say that
    // defaults were taken.
    EXPECT_TRUE(has(text, fromUtf8("ПОВРЕЖДЕНЫ ФАЙЛЫ:\n~_param.swp:умолч.\n_param.swp:умолч.")))
        << util::cp1251::toUtf8(text);
    // The list of faults belongs to the process, not to the fixture, and would show on the start
    // screens of later tests.
    kernel::clearFileFaults();
}

// Every start file that can be found damaged at once: the settings with their other copy, the train, the restart
// record and the two language tables; past them, more than the screen can name one a row.
TEST_F(Wizard, EveryDamagedStartFileReachesTheStartScreenWithinItsRows) {
    // In the order they are noted, which is the order of the rows. The screen drops the
    // directories, so the language tables of two directories give two equal rows.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"..\\data\\~_param.swp", "умолч."}, {"..\\data\\Train.dat", "умолч."},      {".\\antizavis", "отвергнут"},
        {"..\\lang\\lang_19h.txt", "повр."}, {"..\\deflang\\lang_19h.txt", "повр."}, {"..\\data\\a.ini", "умолч."},
        {"..\\data\\b.ini", "умолч."},       {"..\\data\\c.ini", "умолч."},          {"..\\data\\d.ini", "умолч."}};
    // Five rows are free below the heading. With six files the last row names two and drops what
    // was taken: "lang_19h.txt a.ini" has 18 characters. With nine, a third name would make 24,
    // over the 20 of a row, so the row names the fifth file and counts the other four.
    const struct {
        std::size_t count;
        std::vector<std::string> rows;  // below the heading
    } cases[] = {
        {2, {"~_param.swp:умолч.", "Train.dat:умолч."}},
        {3, {"~_param.swp:умолч.", "Train.dat:умолч.", "antizavis:отвергнут"}},
        {5,
         {"~_param.swp:умолч.", "Train.dat:умолч.", "antizavis:отвергнут", "lang_19h.txt:повр.", "lang_19h.txt:повр."}},
        {6,
         {"~_param.swp:умолч.", "Train.dat:умолч.", "antizavis:отвергнут", "lang_19h.txt:повр.", "lang_19h.txt a.ini"}},
        {9, {"~_param.swp:умолч.", "Train.dat:умолч.", "antizavis:отвергнут", "lang_19h.txt:повр.", "lang_19h.txt +4"}},
    };
    ui::CUIWizardStartScreen screen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Each case starts from an empty list, or the files of the case before would be named too.
        kernel::clearFileFaults();
        for (std::size_t i = 0; i < c.count; ++i)
            kernel::noteDamagedFile(files[i].first, "damaged", fromUtf8(files[i].second));
        const std::vector<std::string> lines = rowsOf(screen.getText());
        ASSERT_LE(lines.size(), static_cast<std::size_t>(ui::kRows));
        const auto heading = std::ranges::find(lines, "ПОВРЕЖДЕНЫ ФАЙЛЫ:");
        ASSERT_NE(heading, lines.end());
        // Joined without breaks, so that a banner text running on into the next row is found as
        // well.
        const std::string head = std::accumulate(lines.begin(), heading, std::string());
        for (const std::uint32_t id : {1000U, 1004U})
            EXPECT_NE(head.find(util::cp1251::toUtf8(lang::getString(id))), std::string::npos) << "the banner's " << id;
        EXPECT_EQ(std::vector<std::string>(heading + 1, lines.end()), c.rows);
        // Measured in CP1251, one byte for each character: in UTF-8 the Cyrillic rows would seem
        // too long.
        for (auto row = heading; row != lines.end(); ++row)
            EXPECT_LE(fromUtf8(*row).size(), static_cast<std::size_t>(ui::kColumns));
    }
    kernel::clearFileFaults();
}

// A file whose name and what was taken instead do not fit one row of 20 keeps both whole: what was taken goes to the
// next row, and the rows below the heading are counted as such.
TEST_F(Wizard, ADamagedFileTooLongForOneRowIsNamedOnTwo) {
    // "_param_reg.swp:умолч." has 14 + 7 = 21 characters, one too many, while "Train.dat:умолч."
    // fits with 16. In the last case two files take four of the five rows. The fifth cannot hold
    // both names left, 11 + 1 + 10 = 22, so it names one and counts the other.
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> rows;  // below the heading
    } cases[] = {
        {{"_param_reg.swp"}, {"_param_reg.swp", ":умолч."}},
        {{"~_param_reg.swp", "_param_reg.swp"}, {"~_param_reg.swp", ":умолч.", "_param_reg.swp", ":умолч."}},
        {{"Train.dat", "_param_reg.swp"}, {"Train.dat:умолч.", "_param_reg.swp", ":умолч."}},
        {{"~_param_reg.swp", "_param_reg.swp", "~_param.swp", "_param.swp"},
         {"~_param_reg.swp", ":умолч.", "_param_reg.swp", ":умолч.", "~_param.swp +1"}},
    };
    ui::CUIWizardStartScreen screen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.front());
        kernel::clearFileFaults();
        for (const std::string& file : c.files)
            kernel::noteDamagedFile("..\\data\\" + file, "damaged", fromUtf8("умолч."));
        const std::vector<std::string> lines = rowsOf(screen.getText());
        ASSERT_LE(lines.size(), static_cast<std::size_t>(ui::kRows));
        const auto heading = std::ranges::find(lines, "ПОВРЕЖДЕНЫ ФАЙЛЫ:");
        ASSERT_NE(heading, lines.end());
        EXPECT_NE(
            std::accumulate(lines.begin(), heading, std::string()).find(util::cp1251::toUtf8(lang::getString(1000))),
            std::string::npos)
            << "the system's name stays";
        EXPECT_EQ(std::vector<std::string>(heading + 1, lines.end()), c.rows);
    }
    kernel::clearFileFaults();
}

TEST_F(Wizard, TheDamagedFilesNoticeStaysOnTheScreenAboveALongTimetable) {
    ui::CUIWizardStartScreen screen;
    std::vector<groundlink::ScheduleEntry> stations;
    // Nine stations ten minutes apart, arrival and departure alike: a timetable long enough to
    // compete with the notice for the rows.
    for (int i = 0; i < 9; ++i) stations.push_back({"st" + std::to_string(i), 8 * 3600 + i * 600, 8 * 3600 + i * 600});
    screen.setSchedule(stations);
    put("data/Train.dat", "ver 9.0\n1050\n");
    CTrain train(kernel::getPath(kernel::kPathData) + "Train.dat");
    train.load(0);
    std::istringstream text(screen.getText());
    std::string shown, line;
    // Only the first kRows rows count, since the rest of the text lies below the display. The
    // notice therefore has to come before the stations.
    for (int row = 0; row < ui::kRows && std::getline(text, line); ++row) shown += line + "\n";
    EXPECT_TRUE(has(shown, fromUtf8("ПОВРЕЖДЕНЫ ФАЙЛЫ:\nTrain.dat:умолч."))) << util::cp1251::toUtf8(shown);
    EXPECT_TRUE(has(shown, "\nst0")) << "the stations follow";
}

TEST_F(Restoration, TheRestoredTailUnitIsStartedByTheStartStepWithItsStoredNumberAndChannel) {
    openDatabase();
    put("data/bhv.ini", "");
    CIniFile& settings = kernel::mainSettings();
    // Type, number and channel as an earlier trip would have left them. They are stored before
    // restore(), which takes the unit from them.
    settings.setInt("BHV", "LastType", driver::bhv::Simulator);
    settings.setInt("BHV", "Address", 5);
    settings.setInt("BHV", "Channel", 3);
    record(1, 1, 12345.0);
    ASSERT_TRUE(ui::wizard::restore());
    driver::bhv::startConfigured();  // the start sequence's step after the wizard
    // Gives the unit time to start, so that the check sees the one that stays and not one about to
    // be replaced.
    os::delay(1.0);
    const driver::bhv::BhvDevice::Pointer unit = driver::bhv::BhvDevice::instance();
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->isSimulator());
    // Number 5 and channel 3 come from the settings, so they show that the unit of the restoration
    // survived the start step.
    EXPECT_EQ(unit->getAddress(), 5) << "a second start would replace it with a unit without a number";
    EXPECT_EQ(unit->getChannel(), 3);
}

TEST_F(Restoration, AFailedLoadRestoresNothing) {
    openDatabase();
    // A coordinate unlike the record's 12345, to show that a failed load leaves the old one alone:
    // the record's is taken over only with its route.
    sensors::dps::setX(500.0, false);
    record(99, 1, 12345.0);
    EXPECT_FALSE(ui::wizard::restore());
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 500.0);
    EXPECT_FALSE(ui::wizard::storageCreated().test());
}

TEST_F(Restoration, AForeignRouteIsTheSwapFileOnlyWithSectionOne) {
    openDatabase();
    // Both records make restore() return false, so the loader tells them apart. The record with
    // section 2 has to come first, while the loader has not yet been started.
    record(0xFE, 2, 0.0);
    EXPECT_FALSE(ui::wizard::restore()) << "nothing to restore";
    EXPECT_FALSE(ui::isRouteLoaderStarted());
    record(0xFE, 1, 0.0);
    EXPECT_FALSE(ui::wizard::restore()) << "no swap file";
    EXPECT_TRUE(ui::isRouteLoaderStarted()) << "the swap file was tried";
}

TEST_F(Wizard, TheStartScreenListsTheTimetableAndScrollsTheSelectedLongName) {
    ui::CUIWizardStartScreen screen;
    EXPECT_FALSE(has(screen.getText(), fromUtf8("Расписание|")));  // the banner without a timetable
    // The keys go straight to the screen, since it is not part of the interface's tree here.
    screen.MsgKey(ui(), Key::List);
    EXPECT_EQ(screen.variant(), 0) << "no timetable: the key changes nothing";

    screen.setSchedule(
        {{fromUtf8("Озёрная"), 8 * 3600, 8 * 3600 + 120}, {fromUtf8("Кедровый Лог"), 9 * 3600, 9 * 3600}});
    std::string text = screen.getText();
    EXPECT_EQ(text.substr(0, 11), fromUtf8("Расписание|"));
    EXPECT_TRUE(has(text, "\n" + fromUtf8("Озёрная") + "|08:00-08:02")) << util::cp1251::toUtf8(text);
    // The name has 7 characters and the times 11, with a bar between. A longer name is cut to its
    // first seven while its line is not selected.
    EXPECT_TRUE(has(text, "\n" + fromUtf8("Кедровы") + "|09:00-09:00"));

    screen.MsgKey(ui(), Key::Down);
    screen.MsgKey(ui(), Key::Down);
    EXPECT_EQ(screen.selectedLine(), 2);
    for (int paint = 0; paint < 4; ++paint) screen.paint();  // one character every second paint
    // Four paints move the name by two characters: "Ке" has gone on the left, and the space before
    // the last word has come in on the right.
    EXPECT_TRUE(has(screen.getText(), "\n" + fromUtf8("дровый ") + "|"));
    screen.MsgKey(ui(), Key::Down);
    screen.MsgKey(ui(), Key::Down);
    // Two stations, so 3 is the last place the selection can take; the second of the two keys
    // changes nothing.
    EXPECT_EQ(screen.selectedLine(), 3) << "one past the last line, no further";
    screen.MsgKey(ui(), Key::List);
    EXPECT_EQ(screen.variant(), 1);
}

}  // namespace
