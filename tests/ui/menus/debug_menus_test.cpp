// The debugging menu and the service sub-menus: the lines each builds by role and user mode, what their switches
// flip, the database log, the tail unit's debugging lines, the new-route line and the export of the route objects.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "integrator/train/train.h"
#include "kernel/journal/journal.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/small_route.h"
#include "support/own_process.h"
#include "ui/menu_fixture.h"
#include "ui/menus/builders.h"
#include "ui/menus/route_export.h"
#include "ui/service/spec_access_dlg.h"
#include "ui/wizard/wizard.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(DebugMenus);

namespace {

using ui::Key;
using util::cp1251::toUtf8;
using Lines = std::vector<std::string>;

// The menu tree is built anew by createMainMenu(), which takes the role of that moment into
// account. After a rebuild a test must look its lines up again, since references found earlier
// belong to the old tree. The flags behind the switches live outside the tree, so tests flip them
// back.
class DebugMenus : public kelvo::test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // The service mode shows the most lines; the base class has to run first, as it sets up
        // the interface and the home screen.
        ui::UserInterface::setMode(ui::kServiceMode);
    }
    // Matches by the beginning of the title, because switch lines end in their state: "УКК" finds
    // both "УКК:вкл" and "УКК:выкл". The first match wins, so a prefix must be long enough to
    // single out its line.
    static ui::CUIScreen& line(const ui::CUIScreen& menu, std::string_view title) {
        return MenuFixture::line(menu, title, true);
    }
    static ui::CUIScreen& debug() { return line(main(), "Отладка"); }
    static std::string title(ui::CUIScreen& screen) { return toUtf8(screen.getTitle()); }
};

TEST_F(DebugMenus, TheDebuggingMenuHoldsItsLinesInTableOrder) {
    ui::createMainMenu();
    // The order matters as well as the presence, and the switch lines also pin down the state each
    // flag starts in.
    EXPECT_EQ(lines(debug()),
              (Lines{"Эмуляция", "Логи", "Vgalog", "Вкл/выкл...", "Отладка...", "Устан.проверок", "Время выполн.",
                     "Время", "CAN", "Удалить/созд...", "&Reboot", "ЖД объекты->файл", "СИСТЕМНОЕ"}));
    EXPECT_EQ(lines(line(debug(), "Отладка...")),
              (Lines{"Корректор сопр.", "Пневматика", "БХВ", "УКК", "Отлад.состав", "GPS коррекция", "Регуляторы",
                     "ЕЗЕМБ-РТ", "Зависон", "Коорд.сетка", "Мигающ.символы", "Показ окна"}));
    ui::CUIScreen& more = line(debug(), "Отладка...");
    EXPECT_EQ(lines(line(more, "БХВ")), (Lines{"Зар. д - 5.0:выкл", "Авто. поездное:вкл", "Поездное",
                                               "Пост. з. сост.:выкл", "Экстр с БХВ:вкл", "Тест БХВ", "Упр. БХВ:выкл"}));
    EXPECT_EQ(lines(line(more, "УКК")), (Lines{"УКК:вкл", "Послать сиг.УКК", "X по светофору"}));
    EXPECT_EQ(lines(line(more, "Отлад.состав")), (Lines{"Info", "Cтереть параметры", "Info RT"}));
    EXPECT_EQ(lines(line(more, "GPS коррекция")), (Lines{"Настройки", "Состояние", "journal:выкл"}));
    EXPECT_EQ(lines(line(more, "Регуляторы")), (Lines{"Настр.рег.тяги", "Доп.настр.рег.рек.", "journal:выкл"}));
    EXPECT_EQ(lines(line(debug(), "Удалить/созд...")),
              (Lines{"Удал. отладку", "Удал. логи", "Удал.настройки", "Удал.nowdt", "Созд.nowdt", "Удал.stand",
                     "Созд.stand", "Удал.кэш БД"}));
}

TEST_F(DebugMenus, ServiceOnlyLinesHideInTheExtendedMode) {
    ui::createMainMenu();
    ui::CUIScreen& more = line(debug(), "Отладка...");
    ui::CUIScreen& gps = line(more, "GPS коррекция");
    ui::CUIScreen& state = line(gps, "Состояние");
    ui::CUIScreen& intervention = line(line(debug(), "Устан.проверок"), "Вмешат.машиниста");
    // The tree is not rebuilt here: visibility is decided when it is asked for, so the references
    // taken in the service mode answer for the new mode.
    ui::UserInterface::setMode(ui::kExtendedMode);
    // A hidden line is still in the tree, so line() finds it; only isVisible() tells the
    // difference.
    for (ui::CUIScreen* screen : {&debug(), &more, &gps, &line(more, "Регуляторы"), &intervention})
        EXPECT_FALSE(screen->isVisible()) << title(*screen);
    EXPECT_TRUE(state.isVisible()) << "the GPS state is for the extended mode too";
    ui::UserInterface::setMode(ui::kDriverMode);
    EXPECT_FALSE(state.isVisible());
}

TEST_F(DebugMenus, ClearingTheParametersRemovesTheOwnCoachesAndKeepsTheDeclaredConsist) {
    CTrain& own = integrator::train::single();
    // Gives the train coaches of its own and a declared weight of 600 t, so that the clearing has
    // something to remove and something to keep.
    ASSERT_TRUE(own.ReInit(12, 12, 600, 6, 1, 48, true));
    ui::createMainMenu();
    line(line(line(debug(), "Отладка..."), "Отлад.состав"), "Cтереть параметры").execute();
    // The coaches go and the mass falls to that of the locomotive, but the declared weight,
    // length, axles and brake count are separate values and remain.
    EXPECT_EQ(own.getCoachCount(), 0);
    EXPECT_DOUBLE_EQ(own.getMass(), 192000.0) << "the locomotive alone";
    EXPECT_DOUBLE_EQ(own.consistWeight(), 600000.0);
    EXPECT_DOUBLE_EQ(own.consistLength(), 168.0);
    EXPECT_EQ(own.getAxes(), 48);
    EXPECT_EQ(own.getVansBrakeOut(), 1);
    // The train file keeps them too: length, weight and coach count head it.
    theDWriter().flushAll();
    const std::string text = contentOf("data/Train.dat");
    // The file counts in tonnes where the object counts in kilograms, so 600000 appears as 600;
    // the 0 is the coach count after the clearing.
    EXPECT_EQ(text.rfind("ver 9.0\r\n168\r\n600\r\n0\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("VansBrakeOut\t1\t\r\nAxes\t48\t\r\n"), std::string::npos) << text;
}

TEST_F(DebugMenus, TheChecksMenuHasTheRouteCheckOnlyUnderDistributedTraction) {
    ui::createMainMenu();
    const Lines single = lines(line(debug(), "Устан.проверок"));
    EXPECT_EQ(single,
              (Lines{"Вмешат.машиниста", "Вых.цепей :вкл", "I при тяге:вкл", "Боксования:вкл", "Низкое ТМ:вкл",
                     "Сигнал ТМ:вкл", "Давление ПМ:вкл", "Предрейс.тест.:вкл", "Обобщ.Защит:вкл", "ОтказОборуд.:вкл",
                     "Отказ БДУ39:вкл", "Готовн лок:вкл", "Исправн. ПТ:вкл", "Откл.двиг.:вкл"}));
    ui::CUIScreen& always = line(line(debug(), "Устан.проверок"), "I при тяге");
    // Executing a line normally flips its switch; this one has to read the same afterwards.
    always.execute();
    EXPECT_EQ(title(always), "I при тяге:вкл") << "the traction current line cannot be switched off";

    // The role is read while the menu is built, so the change takes effect only with the rebuild
    // that follows.
    rt::setMaster();
    ui::createMainMenu();
    ui::CUIScreen& checks = line(debug(), "Устан.проверок");
    // The 14 lines of the single locomotive and the route check.
    ASSERT_EQ(lines(checks).size(), 15u);
    ui::CUIScreen& route = line(checks, "Маршрут РТ");
    EXPECT_EQ(title(route), "Маршрут РТ:вкл");
    route.execute();
    EXPECT_FALSE(rt::isRouteCheck());
    EXPECT_EQ(title(route), "Маршрут РТ:выкл");
    // Pressed a second time to check the way back, which also leaves the shared flag on as it was
    // found.
    route.execute();
    EXPECT_TRUE(rt::isRouteCheck());
}

TEST_F(DebugMenus, TheTailUnitServiceMenuIsTheDriversOnlyWithATailUnitConfigured) {
    for (const auto& [type, forTheDriver] : {std::pair{0, false}, {1, true}}) {
        // Written before the menu is built, so that it holds whether the type is read at building
        // or later.
        kernel::mainSettings().setInt("BHV", "LastType", type);
        // A bare parent is enough, since the builder hangs its menu under whatever screen it is
        // given.
        kelvo::test::ProbeScreen parent{"Диагностика"};
        ui::createBhvServiceMenu(parent);
        ui::CUIScreen& bhv = line(parent, "БХВ");
        ui::UserInterface::setMode(ui::kDriverMode);
        // Type 0 hides the menu from the driver and type 1 shows it; the extended mode sees it in
        // both cases.
        EXPECT_EQ(bhv.isVisible(), forTheDriver) << "tail-unit type " << type;
        ui::UserInterface::setMode(ui::kExtendedMode);
        EXPECT_TRUE(bhv.isVisible()) << "tail-unit type " << type;
    }
}

TEST_F(DebugMenus, TheRadioLinkSwitchesExistUnderDistributedTractionAndFlipTheirFlags) {
    ui::createMainMenu();
    Lines switches = lines(line(debug(), "Вкл/выкл..."));
    // The last line on a single locomotive is an ordinary switch; the same place is taken by the
    // radio-link lines below.
    EXPECT_EQ(switches.back(), "Показ MCUc т:выкл") << "no radio-link switches on a single locomotive";

    rt::setSlave();
    ui::createMainMenu();
    ui::CUIScreen& menu = line(debug(), "Вкл/выкл...");
    switches = lines(menu);
    // Keeps end() - 2 within the list.
    ASSERT_GE(switches.size(), 2u);
    EXPECT_EQ((Lines{switches.end() - 2, switches.end()}), (Lines{"Скорость РТ:вкл", "Синх 0 базы:выкл"}));
    line(menu, "Скорость РТ").execute();
    // The title alone would not prove much, so the flag in the sensors is read directly; the line
    // starts on, and one press turns it off.
    EXPECT_FALSE(sensors::dps::usePartnerSpeed());
    line(menu, "Синх 0 базы").execute();
    EXPECT_TRUE(links::isSyncDbZeroAnyProtocol());
    // Both are flipped back, because the flags outlast the menu and the test.
    line(menu, "Скорость РТ").execute();
    line(menu, "Синх 0 базы").execute();
    EXPECT_TRUE(sensors::dps::usePartnerSpeed());
    EXPECT_FALSE(links::isSyncDbZeroAnyProtocol());
}

TEST_F(DebugMenus, TheDatabaseLogIsStoredAndSwitchingItOnMakesItsFolder) {
    ui::createMainMenu();
    ui::CUIScreen& log = line(line(debug(), "Vgalog"), "Лог БД");
    const std::filesystem::path folder = programDir() / "wd";
    log.execute();
    EXPECT_EQ(title(log), "Лог БД:вкл");
    // The default passed is the opposite of the expected value, so a key that was never written
    // fails here; the check after switching off uses true for the same reason.
    EXPECT_TRUE(kernel::mainSettings().getBool("controller", "DatabaseLog", false));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    log.execute();
    EXPECT_EQ(title(log), "Лог БД:выкл");
    EXPECT_FALSE(controller::isDatabaseLog());
    EXPECT_FALSE(kernel::mainSettings().getBool("controller", "DatabaseLog", true));
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "switching off leaves the folder";
    // Switched on a second time with the folder left from the first, which must count as success
    // and not stop the log.
    log.execute();
    EXPECT_TRUE(controller::isDatabaseLog()) << "a folder that exists already is no failure";
    // Leaves the log off for whatever runs next in this process.
    log.execute();
}

TEST_F(DebugMenus, TheTailUnitLinesFlipTheDriversFlagsAndCommandNothingWithoutAUnit) {
    ui::createMainMenu();
    ui::CUIScreen& bhv = line(line(debug(), "Отладка..."), "БХВ");
    // Ties a line's prefix to the function that reads its flag and to the flag's starting state,
    // so one loop can check all four switches.
    struct Flag {
        std::string_view line;
        bool (*get)();
        bool atStart;
    };
    for (const Flag& flag : {Flag{"Зар. д - 5.0", driver::bhv::isFixedChargePressure, false},
                             Flag{"Авто. поездное", driver::bhv::isAutoRunningPosition, true},
                             Flag{"Пост. з. сост.", driver::bhv::isConstStatusRequest, false},
                             Flag{"Экстр с БХВ", driver::bhv::isEmergencyEnabled, true}}) {
        ui::CUIScreen& item = line(bhv, flag.line);
        // Executed twice per line: the first press must give the opposite of the starting state
        // and the second must restore it.
        item.execute();
        EXPECT_EQ(flag.get(), !flag.atStart) << flag.line;
        item.execute();
        EXPECT_EQ(flag.get(), flag.atStart) << flag.line;
    }
    // Without a device the running-position command has nobody to go to; the control switch starts the configured
    // type, and with none configured the line stays off.
    line(bhv, "Поездное").execute();
    ui::CUIScreen& control = line(bhv, "Упр. БХВ");
    // The title shows the actual state after the attempt, not the wish: with no type configured
    // nothing starts, and the line still reads off.
    control.execute();
    EXPECT_EQ(title(control), "Упр. БХВ:выкл");
}

TEST_F(DebugMenus, TheJournalLinesSwitchTheTraceJournal) {
    ui::createMainMenu();
    ui::CUIScreen& more = line(debug(), "Отладка...");
    ui::CUIScreen& gpsJournal = line(line(more, "GPS коррекция"), "journal");
    gpsJournal.execute();
    EXPECT_TRUE(jou::isSwitchOn());
    // The other menu's line was never touched, yet its title follows, because a title is worked
    // out from the shared state when it is asked for.
    EXPECT_EQ(title(line(line(more, "Регуляторы"), "journal")), "journal:вкл") << "one journal behind both lines";
    gpsJournal.execute();
    EXPECT_FALSE(jou::isSwitchOn());
}

TEST_F(DebugMenus, NewRouteLeadsThroughTheGpsCheckToARouteChoiceAndOnToTheHomeScreen) {
    ui::createMainMenu();
    ui::CUIScreen& settings = line(main(), "Настройка");
    // A pointer cast gives null for a line of another type, which the assertion below turns into a
    // plain failure before the pointer is used.
    auto* check = dynamic_cast<ui::CNewRouteGpsCheck*>(&line(settings, "Новый маршрут"));
    ASSERT_NE(check, nullptr);
    ui::CRouteChoiceMenuRt& routes = check->routes();
    EXPECT_EQ(check->getChild(), &routes);
    // The parent link leads back to the check, while Back from the routes must still end up in the
    // settings, as tested below.
    EXPECT_EQ(routes.getParent(), check);
    EXPECT_EQ(toUtf8(routes.getTitle()), "Новый маршрут");
    EXPECT_EQ(routes.getChild(), &home) << "a chosen route lands on the driving screen";

    // Without a database that needs GPS the check passes at once: the route choice opens, and back leads past the
    // check into the settings.
    ui().setCurrent(&settings);
    // Moves the cursor down until the check is the selected line; the bound ends the loop if it
    // never is, and the assertion after it reports that.
    for (int cursor = 0; cursor < 12 && settings.getSelected() != check; ++cursor) settings.setCursor(cursor, 0);
    ASSERT_EQ(settings.getSelected(), check);
    // Enter selects the check, which has nothing to wait for and hands on to its child at once.
    press(Key::Enter);
    EXPECT_EQ(ui().current(), &routes);
    // Stopping at the check would send the user forward again, so Back has to pass over it.
    press(Key::Back);
    EXPECT_EQ(ui().current(), &settings);
}

/// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first.
std::uint16_t crc16(const unsigned char* bytes, int n) {
    std::uint16_t crc = 0;
    for (int i = 0; i < n; ++i) {
        // The byte enters at the top of the register because the most significant bit is handled
        // first. A single byte 1 gives 0x0100; seven shifts make it 0x8000, and the eighth pushes
        // that bit out and leaves 0x1021.
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

/// A route of 10 km with one profile and plan chunk and signals at 500 and 700 m, with the permanent limits given.
void constructSignalsRoute(const std::vector<storage::CVelLim>& limits = {}) {
    auto wd = std::make_unique<storage::CWorkDevision>();
    wd->addContPartDescr(storage::SContPartDescr(1, 0, 1, 1, 10000, 11, 1));
    wd->chuProfiles_0().add(storage::CProfilChunk(0, 0));
    wd->chuPlans().add(storage::CPlanChunk(0, 0));
    // Limits are optional: with none the route holds only the chunks and the two signals, which
    // the entry count of the first export test relies on.
    for (const storage::CVelLim& limit : limits) wd->secAllPermanentVelLims().add(limit);
    wd->spoSvetofors().add(storage::CSvetofor(500, 0, 4, ""));
    wd->spoSvetofors().add(storage::CSvetofor(700, 0, 4, ""));
    // Hands the finished stretch over to the storage, which owns it from here on; wd must not be
    // used afterwards.
    storage::construct(std::move(wd));
}

TEST_F(DebugMenus, TheRouteObjectsGoToTheFileOneCheckedEntryEach) {
    // Exporting without a route succeeds and still creates the file, so an empty file is a valid
    // result and not an error.
    ASSERT_TRUE(ui::exportRouteObjects());
    ASSERT_TRUE(std::filesystem::exists(programDir() / "mapo.dat"));
    EXPECT_EQ(contentOf("bin/mapo.dat"), "") << "no route, no objects";

    constructSignalsRoute();
    ASSERT_TRUE(ui::exportRouteObjects());
    const std::string file = contentOf("bin/mapo.dat");
    constexpr std::size_t kEntry = 36;
    // Six entries of 36 bytes make 216; a wrong count stops the test here, before the fixed
    // offsets below are used.
    ASSERT_EQ(file.size(), 6 * kEntry) << "two chunks of the stretch before, two of the route, two signals";
    for (std::size_t at = 0; at < file.size(); at += kEntry) {
        // Read as unsigned bytes, since values above 0x7F would otherwise turn negative in the
        // comparisons.
        const auto* entry = reinterpret_cast<const unsigned char*>(file.data() + at);
        EXPECT_EQ(std::string(file, at + 4, 2), "!A");
        EXPECT_EQ(std::string(file, at + 32, 2), "@ ");
        // An entry is four bytes of value, the two-character opening at 4, the data, the closing
        // at 32 and the checksum at 34. The checksum covers the 30 bytes from 4 to 33, so the
        // value in front is outside it.
        const std::uint16_t crc = crc16(entry + 4, 30);
        // The checksum is stored high byte first, the opposite of the value at the head of the
        // entry.
        EXPECT_EQ(entry[34], crc >> 8) << at;
        EXPECT_EQ(entry[35], crc & 0xFF) << at;
    }
    // The last entry: the signal at 700 m, its value is its begin in the route's coordinates.
    const auto* last = reinterpret_cast<const unsigned char*>(file.data() + 5 * kEntry);
    // Low byte first. The top byte is widened to unsigned before the shift, so a set high bit does
    // not run into the sign of an int.
    const std::uint32_t value = last[0] | last[1] << 8 | last[2] << 16 | std::uint32_t(last[3]) << 24;
    // The route's coordinates are shifted against the metres given to the constructor, so the
    // constant is added to 700.
    EXPECT_EQ(value, 700 + static_cast<std::uint32_t>(storage::test::kShift));
    // The object type sits above the two lowest bits: 7 << 2 is 28.
    EXPECT_EQ(last[6], 7 << 2) << "a signal's record header";
}

TEST_F(DebugMenus, ALimitWithoutDataOfItsOwnIsSkippedAndTheObjectsAfterItAreExported) {
    // Two limits from 100 m: the longer 60 km/h one is superseded by the 40 km/h one at the same metre, so the
    // enumeration gives it no record; the signals behind it must still reach the file.
    constructSignalsRoute(
        {storage::CVelLim(100, 400, storage::test::kmh(60), 0), storage::CVelLim(100, 200, storage::test::kmh(40), 0)});
    ASSERT_TRUE(ui::exportRouteObjects());
    const std::string file = contentOf("bin/mapo.dat");
    constexpr std::size_t kEntry = 36;
    // A remainder would mean an entry that was cut off or written in part.
    ASSERT_EQ(file.size() % kEntry, 0u);
    std::vector<std::uint32_t> values;
    for (std::size_t at = 0; at < file.size(); at += kEntry) {
        const auto* e = reinterpret_cast<const unsigned char*>(file.data() + at);
        // Only the value is collected, because the position alone tells which objects reached the
        // file.
        values.push_back(e[0] | e[1] << 8 | e[2] << 16 | std::uint32_t(e[3]) << 24);
    }
    const auto shift = static_cast<std::uint32_t>(storage::test::kShift);
    // Needed before end() - 3 is formed.
    ASSERT_GE(values.size(), 3u);
    // Only the tail is compared, as the chunks come first. If the export ended at the limit
    // without a record, the two signals would be absent here.
    EXPECT_EQ(std::vector<std::uint32_t>(values.end() - 3, values.end()),
              (std::vector<std::uint32_t>{100 + shift, 500 + shift, 700 + shift}))
        << "one limit at 100 m, then both signals";
}

TEST_F(DebugMenus, AnExportThatCannotBeWrittenSaysSo) {
    // A folder where the file would go: the file cannot be replaced.
    std::filesystem::create_directories(programDir() / "mapo.dat");
    EXPECT_FALSE(ui::exportRouteObjects());
    // The failed export must leave what stood in the way untouched instead of removing it to make
    // room.
    EXPECT_TRUE(std::filesystem::is_directory(programDir() / "mapo.dat"));
}

}  // namespace

// The mode is set before the tree is built, so a line created only for service staff would be
// missing. In that case line() reports the failure and returns the main menu, and the cast below
// gives null as well.
TEST_F(DebugMenus, TheSettingsMenuLeadsToTheSpecialAccessDialog) {
    // Service staff reach the service menus only through this dialog, so its line must be there in every mode. The
    // line reads as the menu table has it, with a Latin capital C.
    ui::UserInterface::setMode(ui::kDriverMode);
    ui::createMainMenu();
    ui::CUIScreen& access = line(line(main(), "Настройка"), "Cпец-доступ");
    // Checks the type and not just the title, so that a plain line with the same text would not
    // pass for the dialog.
    EXPECT_NE(dynamic_cast<ui::CSpecAccessDlg*>(&access), nullptr);
}
