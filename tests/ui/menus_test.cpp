// The menu tree: the main menu by role, the lines that exist by role, tail unit and user mode, the shortcuts and
// the rebuild that replaces the tree.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "menu_fixture.h"
#include "rt/role.h"
#include "support/own_process.h"
#include "ui/core/keys.h"
#include "ui/core/sound.h"
#include "ui/menus/builders.h"
#include "ui/menus/timer_screen.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(MenuTree);
// The timer tests derive from the same fixture and also change the scale of the program clock,
// which belongs to the whole process.
KELVO_TEST_IN_OWN_PROCESS(TimerWindow);

namespace {

using ui::Key;
using util::cp1251::toUtf8;

using MenuTree = kelvo::test::MenuFixture;

// Home and the main menu are each other's parent, so Back goes from one to the other and returns
// on the second press. The home screen belongs to the fixture and stays the same through the three
// rebuilds, while the menu is made anew for each role.
TEST_F(MenuTree, TheMainMenuIsTitledByTheRoleAndLeadsBackAndForthToTheHomeScreen) {
    const struct {
        void (*role)();
        const char* title;
    } cases[] = {{rt::setOff, "Главное меню"}, {rt::setSlave, "Меню ведомого"}, {rt::setMaster, "Меню ведущего"}};
    for (const auto& c : cases) {
        // The role has to be set before the build, since the title and the set of lines are chosen
        // while the tree is made.
        c.role();
        ui::createMainMenu();
        EXPECT_EQ(toUtf8(main().getTitle()), c.title);
        EXPECT_EQ(main().getParent(), &home);
        EXPECT_EQ(home.getParent(), &main());
        EXPECT_EQ(ui().current(), &home);
        press(Key::Back);
        EXPECT_EQ(ui().current(), &main()) << c.title;
        press(Key::Back);
        EXPECT_EQ(ui().current(), &home);
    }
}

TEST_F(MenuTree, ASingleLocomotiveHasTheFullSettingsAndParameters) {
    ui::createMainMenu();
    // The lists hold visible lines only and compare order as well as titles, so a line added,
    // moved or shown in the driver's mode changes the expected vector. A switch carries its state
    // in the title, which makes the state part of the check.
    EXPECT_EQ(lines(main()), (std::vector<std::string>{"Настройка", "Диагностика", "Кнопочный контроллер",
                                                       "Доп. функции", "Расписание", "Информация"}));
    ui::CUIScreen& settings = line(main(), "Настройка");
    EXPECT_EQ(lines(settings),
              (std::vector<std::string>{"Координата", "Параметры", "Маневровый:вкл", "Ограничения", "Интенс.движения",
                                        "Экран и звук", "Новый маршрут", "Обновить данные", "Cпец-доступ"}))
        << "without a controller shunting counts as on";
    ui::CUIScreen& parameters = line(settings, "Параметры");
    EXPECT_EQ(lines(parameters), (std::vector<std::string>{"Тяга", "Торможение", "Состав", "Поездка"}))
        << "the speed sensor's set-up is for the extended mode up";
    EXPECT_TRUE(has(line(parameters, "Тяга"), "Изм. уставок")) << "the set-point overview has its line";
    EXPECT_EQ(lines(line(parameters, "Поездка")),
              (std::vector<std::string>{"Номер поезда", "Табельный номер", "Пин-код", "По расписанию:откл",
                                        "Изм.расписание"}));
    EXPECT_EQ(lines(line(main(), "Расписание")),
              (std::vector<std::string>{"График...   (Нет)", "Время проследов...", "Выполняемое..."}))
        << "the extended-mode lines are hidden for the driver";
}

// The service mode numbers every line of "Тяга", the driver's mode only those it shows: the set-point overview
// is the fifth line for the one and the fourth for the other.
TEST_F(MenuTree, TheTractionMenuNumbersItsLinesByTheUserMode) {
    ui::createMainMenu();
    ui::CUIScreen& traction = line(line(line(main(), "Настройка"), "Параметры"), "Тяга");
    // The second row repeats the service mode with another key; its empty list means that the
    // lines were already compared. Digit 4 opens "НАСТР. ТЯГИ" in service mode, but "Изм. уставок"
    // in the driver's mode, where the line before it is hidden and takes no number.
    const struct {
        std::uint8_t mode;
        std::vector<std::string> lines;
        Key key;
        const char* opened;
    } cases[] = {
        {ui::kServiceMode,
         {"Уставка тока", "Огранич тяги", "СМЕТ", "НАСТР. ТЯГИ", "Изм. уставок", "НАСТР. ЭЛ.ТОРМ"},
         Key::Digit4,
         "НАСТР. ТЯГИ"},
        {ui::kServiceMode, {}, Key::Digit5, "Изм. уставок"},
        {ui::kDriverMode, {"Уставка тока", "Огранич тяги", "СМЕТ", "Изм. уставок"}, Key::Digit4, "Изм. уставок"},
    };
    for (const auto& c : cases) {
        // The tree is built once: a change of mode alters which lines show and how they are
        // numbered without a rebuild.
        ui::UserInterface::setMode(c.mode);
        if (!c.lines.empty()) {
            EXPECT_EQ(lines(traction), c.lines) << "mode " << int(c.mode);
        }
        // The key of the previous row has opened another screen, so the traction menu is made
        // current again before each press.
        ui().setCurrent(&traction);
        press(c.key);
        ASSERT_NE(ui().current(), nullptr);
        EXPECT_EQ(toUtf8(ui().current()->getTitle()), c.opened) << "mode " << int(c.mode);
    }
}

TEST_F(MenuTree, TheBrakingSwitchesLineUpTheirColons) {
    ui::createMainMenu();
    const ui::CUIScreen& braking = line(line(line(main(), "Настройка"), "Параметры"), "Торможение");
    // Each label is padded to 12 characters before the colon: "Пневматика" has 10 and gets two
    // blanks, "Эл.тормоз" has 9 and gets three, "Комб.тормоз" has 11 and gets one. The blanks are
    // part of the title, so a search must include them.
    for (const char* label : {"Пневматика  :выкл", "Эл.тормоз   :вкл", "Комб.тормоз :вкл"})
        EXPECT_TRUE(has(braking, label)) << label;
    EXPECT_EQ(lines(line(braking, "(Параметры)")),
              (std::vector<std::string>{"Пневматика", "Эл.тормоз   ", "Эл.Т в кноп.:вкл", "Горн.в кноп.:откл"}));
}

TEST_F(MenuTree, TheBrakingAndScheduleSwitchesFlipTheControllersFlagsAndStoreThem) {
    ui::createMainMenu();
    const ui::CUIScreen& parameters = line(line(main(), "Настройка"), "Параметры");
    // The line is found by the title it has at this moment, state included. The reference is kept
    // because the title changes with execute() and the same search would then fail.
    ui::CUIScreen& pneumatic = line(line(parameters, "Торможение"), "Пневматика  :выкл");
    pneumatic.execute();
    EXPECT_TRUE(controller::isEnabledPneumatic());
    EXPECT_TRUE(kernel::mainSettings().getBool("ControllerBrake", "enabled_pneumatic", false));
    EXPECT_EQ(toUtf8(pneumatic.getTitle()), "Пневматика  :вкл");

    ui::CUIScreen& schedule = line(line(parameters, "Поездка"), "По расписанию:откл");
    schedule.execute();
    EXPECT_TRUE(controller::isScheduleEnabled());
    EXPECT_TRUE(kernel::mainSettings().getBool("controller", "Schedule", false));
    EXPECT_EQ(toUtf8(schedule.getTitle()), "По расписанию:вкл");
    // The flag must be set at this point, or the last check of the test would pass without the
    // switch having cleared anything.
    ASSERT_TRUE(controller::isScheduleAutoEnable());
    schedule.execute();
    EXPECT_FALSE(controller::isScheduleEnabled());
    EXPECT_FALSE(kernel::mainSettings().getBool("controller", "Schedule", true));
    EXPECT_FALSE(controller::isScheduleAutoEnable()) << "switched off by hand, it does not come back by itself";
}

TEST_F(MenuTree, ASlaveLacksTheLimitsTheBrakingAndTheSchedule) {
    rt::setSlave();
    ui::createMainMenu();
    // Service mode shows the most lines, so what is absent from the lists below is missing from a
    // slave's tree and not merely hidden by the mode. The timetable menu, for example, keeps three
    // lines here, where a single locomotive already shows five in extended mode.
    ui::UserInterface::setMode(ui::kServiceMode);
    ui::CUIScreen& settings = line(main(), "Настройка");
    EXPECT_FALSE(has(settings, "Ограничения"));
    ui::CUIScreen& parameters = line(settings, "Параметры");
    EXPECT_EQ(lines(parameters),
              (std::vector<std::string>{"Тяга", "Состав", "Поездка", "Параметры ДПС", "GPS коррекция"}));
    EXPECT_EQ(lines(line(parameters, "Поездка")),
              (std::vector<std::string>{"Номер поезда", "Табельный номер", "Пин-код"}));
    EXPECT_EQ(lines(line(main(), "Расписание")),
              (std::vector<std::string>{"График...   (Нет)", "Время проследов...", "Выполняемое..."}))
        << "only the timetable windows";
}

// F1 2 opens the temporary limits' editor, which a slave does not have.
TEST_F(MenuTree, TheLimitsShortcutOpensTheEditorExceptOnASlave) {
    // The single locomotive comes first because the slave role, once set, stays for the rest of
    // the test. The tree is rebuilt for each role, since the shortcuts are registered together
    // with the lines.
    for (const bool slave : {false, true}) {
        if (slave) rt::setSlave();
        ui::createMainMenu();
        // The shortcut is pressed from the home screen, so on a slave, where the two keys lead
        // nowhere, the current screen is still "Home".
        ui().setCurrent(&home);
        press(Key::Function);
        press(Key::Digit2);
        ASSERT_NE(ui().current(), nullptr);
        EXPECT_EQ(toUtf8(ui().current()->getTitle()), slave ? "Home" : "Редактирование") << "slave " << slave;
    }
}

TEST_F(MenuTree, TheMasterEditsTheCoupledTrain) {
    rt::setMaster();
    ui::createMainMenu();
    const ui::CUIScreen& parameters = line(line(main(), "Настройка"), "Параметры");
    EXPECT_TRUE(has(parameters, "Состав РТ"));
    // The search compares whole titles here: "Состав РТ" does not count as "Состав". The line for
    // the coupled train thus replaces the ordinary one and does not stand beside it.
    EXPECT_FALSE(has(parameters, "Состав"));
    EXPECT_TRUE(has(parameters, "Торможение"));
}

TEST_F(MenuTree, ServiceLinesAppearOnlyInTheirMode) {
    ui::createMainMenu();
    const ui::CUIScreen& settings = line(main(), "Настройка");
    const ui::CUIScreen& schedule = line(main(), "Расписание");
    // A line is found even while it is hidden, so the reference can be taken in the driver's mode
    // and its visibility read again after each change of mode.
    const ui::CUIScreen& stand = line(settings, "Режим стенда:выкл");
    EXPECT_FALSE(stand.isVisible());
    ui::UserInterface::setMode(ui::kExtendedMode);
    EXPECT_FALSE(stand.isVisible()) << "the stand mode is for service only";
    EXPECT_EQ(lines(schedule), (std::vector<std::string>{"График...   (Нет)", "Время проследов...", "Выполняемое...",
                                                         "Езда по расп:Выкл.", "Настройка..."}));
    EXPECT_TRUE(has(line(schedule, "Настройка..."), "Графика нет...")) << "the confirmation, with nothing received";
    ui::UserInterface::setMode(ui::kServiceMode);
    EXPECT_TRUE(stand.isVisible());
}

// Each line whose mask is not the driver's, as the menus lay them out: shown in the user modes that its mask allows
// and in no other. A single step is a digit key of the screen before it; a line is found by the start of its title.
TEST_F(MenuTree, EachLineShowsInTheModesItsMaskAllowsAndInNoOther) {
    // These are bits, not modes. Service mode has both, extended mode has 64 but not 32, and the
    // driver's mode has neither. A line with mask 64 therefore shows in extended and in service
    // mode, one with mask 32 in service mode alone.
    constexpr std::uint8_t kExtendedOnly = 64;
    constexpr std::uint8_t kServiceOnly = 32;
    put("data/bhv.ini", "");  // the tail-unit lines of a single locomotive
    virtrt::restoreMode(2);   // virtual coupling, this train following
    ui::createMainMenu();
    // The coupling mode matters while the tree is built, when it brings in the lines of
    // "Вирт.сцепка". They stay in the finished tree, so the mode can go back to 0 before the
    // checks.
    virtrt::restoreMode(0);

    const struct {
        std::vector<std::string_view> path;
        std::uint8_t mask;
    } cases[] = {
        {{"Настройка", "Режим стенда"}, kServiceOnly},
        {{"Настройка", "Параметры", "Параметры ДПС"}, kExtendedOnly},
        {{"Настройка", "Параметры", "GPS коррекция"}, kServiceOnly},
        {{"Настройка", "Параметры", "Связь (БХВ)"}, kServiceOnly},
        {{"Настройка", "Параметры", "Связь (БХВ)", "Настройки"}, kServiceOnly},
        {{"Настройка", "Параметры", "Тяга", "НАСТР. ТЯГИ"}, kServiceOnly},
        {{"Настройка", "Параметры", "Поездка", "Изм.расписание", "Номер электровоза"}, kServiceOnly},
        {{"Настройка", "Параметры", "Поездка", "Изм.расписание", "По врем.хода"}, kExtendedOnly},
        {{"Настройка", "Вирт.сцепка", "Настр.вирт.сцеп."}, kServiceOnly},
        {{"Диагностика", "БХВ"}, kExtendedOnly},
        {{"Диагностика", "БХВ", "Состояние МОСТа"}, kExtendedOnly},
        {{"Диагностика", "БХВ", "Статистика МОСТа"}, kExtendedOnly},
        {{"Диагностика", "БХВ", "Ручные тесты"}, kExtendedOnly},
        {{"Диагностика", "Вирт.сцепка"}, kExtendedOnly},
        {{"Диагностика", "Устройства"}, kExtendedOnly},
        {{"Диагностика", "Устройства", "Звук"}, kExtendedOnly},
        {{"Диагностика", "СИМ ЛОРК"}, kExtendedOnly},
        {{"Диагностика", "СИМ ЛОРК", "2"}, kExtendedOnly},
        {{"Диагностика", "СИМ ЛОРК", "3"}, kExtendedOnly},
        {{"Диагностика", "СИМ ЛОРК", "4"}, kExtendedOnly},
        {{"Диагностика", "СИМ ЛОРК", "6"}, kExtendedOnly},
        {{"Диагностика", "СИМ ЛОРК", "8", "Запросы"}, kExtendedOnly},
        {{"Диагностика", "СИМ ЛОРК", "8", "График"}, kExtendedOnly},
        {{"Диагностика", "СИМ ЛОРК", "8", "Впер. идущ. поезд"}, kExtendedOnly},
        {{"Диагностика", "ТОВУ"}, kExtendedOnly},
        {{"Расписание", "Езда по расп"}, kExtendedOnly},
        {{"Расписание", "Настройка..."}, kExtendedOnly},
        {{"Расписание", "Настройка...", "По врем.хода"}, kExtendedOnly},
        {{"Информация", "огранич.автовед."}, kServiceOnly},
        {{"Информация", "огранич.в картр."}, kServiceOnly},
        {{"Информация", "борт. прогр."}, kExtendedOnly},
        {{"Информация", "поездка"}, kExtendedOnly},
        {{"Отладка"}, kServiceOnly},
        {{"Отладка", "Эмуляция"}, kServiceOnly},
        {{"Отладка", "Vgalog"}, kServiceOnly},
        {{"Отладка", "Вкл/выкл..."}, kServiceOnly},
        {{"Отладка", "Отладка..."}, kServiceOnly},
        {{"Отладка", "Отладка...", "GPS коррекция"}, kServiceOnly},
        {{"Отладка", "Отладка...", "GPS коррекция", "Состояние"}, kExtendedOnly},
        {{"Отладка", "Отладка...", "Регуляторы"}, kServiceOnly},
        {{"Отладка", "Устан.проверок", "Вмешат.машиниста"}, kServiceOnly},
        {{"Отладка", "СИСТЕМНОЕ"}, kServiceOnly},
    };
    for (const auto& c : cases) {
        std::string where;
        // Each path starts again from the main menu and is walked whatever user mode the previous
        // case left, because hidden lines are found too.
        const ui::CUIScreen* screen = &main();
        for (const std::string_view step : c.path) {
            where += "/" + std::string(step);
            // The size counts bytes, and a Cyrillic letter takes two in UTF-8, so only a single
            // ASCII character is taken as a key: "8" becomes 8 and gives the screen on that digit.
            // Longer steps are titles.
            screen =
                step.size() == 1 ? screen->getKeyReference(ui::digitKey(step[0] - '0')) : &line(*screen, step, true);
            // A digit without a screen gives null, and the next step would go through that
            // pointer, so the test ends here and names the path.
            ASSERT_NE(screen, nullptr) << where;
        }
        for (const std::uint8_t mode : {ui::kDriverMode, ui::kExtendedMode, ui::kServiceMode}) {
            ui::UserInterface::setMode(mode);
            // Visibility depends on the line's own mask, not on the lines above it. "Состояние"
            // under "GPS коррекция" has mask 64 and its parent 32: in extended mode it must report
            // itself visible although the menu leading to it is hidden.
            EXPECT_EQ(screen->isVisible(), (mode & c.mask) != 0) << where << " in mode " << int(mode);
        }
    }
}

TEST_F(MenuTree, ARebuildReplacesTheTreeAndItsShortcuts) {
    // The setting is read while the tree is built: with 1 there is a line "Настройка БХВ" with its
    // shortcut, with 0 there is neither. It must therefore be written before createMainMenu().
    kernel::mainSettings().setInt("BHV", "LastType", 1);
    ui::createMainMenu();
    // A pointer into the first tree, compared only before the rebuild. The second createMainMenu()
    // deletes the screen, after which it must not be used.
    ui::CUIScreen* bhv = &line(line(main(), "Настройка"), "Настройка БХВ");
    ui().setCurrent(&main());
    press(Key::Function);
    press(Key::Digit8);
    EXPECT_EQ(ui().current(), bhv);

    kernel::mainSettings().setInt("BHV", "LastType", 0);
    // The current screen belongs to the tree that is being replaced, so the rebuild has to move
    // the interface to the home screen, which the fixture owns.
    ui::createMainMenu();
    EXPECT_EQ(ui().current(), &home) << "nothing points into the deleted tree";
    EXPECT_FALSE(has(line(main(), "Настройка"), "Настройка БХВ"));
    press(Key::Function);
    press(Key::Digit8);
    EXPECT_EQ(ui().current(), &home) << "the shortcut went with the old tree";
}

TEST_F(MenuTree, SpeechSwitchesTheSoundAndStoresIt) {
    ui::createMainMenu();
    ui::CUIScreen& speech = line(line(line(main(), "Настройка"), "Экран и звук"), "Речь:вкл");
    // The first call switches off and the second on again, so the sound ends as it began. Each
    // stored value is read with the opposite default, which makes a missing key fail.
    speech.execute();
    EXPECT_FALSE(ui::CSound::instance().isOn());
    EXPECT_FALSE(kernel::mainSettings().getBool("interface", "sound", true));
    EXPECT_EQ(toUtf8(speech.getTitle()), "Речь:выкл");
    speech.execute();
    EXPECT_TRUE(ui::CSound::instance().isOn());
    EXPECT_TRUE(kernel::mainSettings().getBool("interface", "sound", false));
}

TEST_F(MenuTree, DebuggingIsForServiceModeOnly) {
    ui::createMainMenu();
    const ui::CUIScreen& debug = line(main(), "Отладка");
    for (std::uint8_t mode : {ui::kDriverMode, ui::kExtendedMode}) {
        ui::UserInterface::setMode(mode);
        EXPECT_FALSE(debug.isVisible()) << int(mode);
    }
    ui::UserInterface::setMode(ui::kServiceMode);
    EXPECT_TRUE(debug.isVisible());
    // The states in the titles are the ones the program starts with: of these twelve switches only
    // "Проба тор-в" and "Скор.  ф-р" are on. A changed default shows up here as a different title.
    EXPECT_EQ(
        lines(line(debug, "Вкл/выкл...")),
        (std::vector<std::string>{"[crashtest]:выкл", "[registrat]:выкл", "[corrector]:выкл", "Watchdog   :выкл",
                                  "СИМ тек.поз:выкл", "Проба тор-в:вкл", "Подкат тяг.:выкл", "Скор.  ф-р :вкл",
                                  "Т процесс  :выкл", "Показ зар.д:выкл", "Д об ост СИМ:выкл", "Показ MCUc т:выкл"}));
    EXPECT_EQ(lines(line(debug, "Vgalog")),
              (std::vector<std::string>{"В COM:выкл", "В файл:выкл", "Лог картр.:выкл", "Лог БД:выкл"}));
    EXPECT_EQ(lines(line(debug, "Время")), (std::vector<std::string>{"Изменить время", "Изменить течение"}));
}

// Uses the environment of the menu tests but not the main menu: the clock window stands in a small
// menu of its own, which is its parent and the screen that leaving it must lead to.
class TimerWindow : public MenuTree {
protected:
    void SetUp() override {
        MenuTree::SetUp();
        menu.addChild(std::make_unique<kelvo::test::ProbeScreen>("Other"));
        // The menu owns the window; the pointer kept here is valid for as long as the menu member
        // lives.
        timer = menu.addChild(std::make_unique<ui::CTimerScr>("Изменить течение"));
        ui().setCurrent(timer);
    }
    void TearDown() override {
        // The scale outlives the test, so it goes back to 1.0 before the base class clears up, and
        // the next test starts with the clock at its normal pace.
        os::setTimeScale(1.0);
        MenuTree::TearDown();
    }
    ui::CUIMenu menu{"Время"};
    ui::CTimerScr* timer = nullptr;
};

TEST_F(TimerWindow, KeysDoubleHalveSnapAndResetTheClockScale) {
    // Each row gives the scale before the key, the key and the scale after it. Halving 2.2 gives
    // 1.1, which snaps to 1.0, while doubling 0.9 gives 1.8 and stays. The scale does not go below
    // 0.1: 0.2 halves to it, and a further Down leaves it there. Digit 0 resets to 1.0, and digit
    // 5 changes nothing.
    const struct {
        double from;
        Key key;
        double to;
    } cases[] = {
        {1.0, Key::Digit2, 2.0}, {2.0, Key::Digit1, 1.0}, {1.0, Key::Digit1, 0.5}, {0.15, Key::Up, 0.3},
        {0.5, Key::Up, 1.0},     {0.9, Key::Up2, 1.8},    {0.2, Key::Down2, 0.1},  {0.1, Key::Down, 0.1},
        {8.0, Key::Digit0, 1.0}, {2.2, Key::Down, 1.0},   {4.0, Key::Enter2, 8.0}, {3.0, Key::Digit5, 3.0},
    };
    for (const auto& c : cases) {
        os::setTimeScale(c.from);
        // Makes every row start in the window, whatever the key of the row before did to the
        // current screen.
        ui().setCurrent(timer);
        press(c.key);
        EXPECT_DOUBLE_EQ(os::timeScale(), c.to) << c.from << " key " << int(c.key);
    }
}

TEST_F(TimerWindow, KeyNineHalvesAndLeaves) {
    os::setTimeScale(4.0);
    // Back2 both halves the scale, from 4.0 to 2.0, and leaves for the parent menu, so the two
    // effects are checked after one press.
    press(Key::Back2);
    EXPECT_DOUBLE_EQ(os::timeScale(), 2.0);
    EXPECT_EQ(ui().current(), &menu);
}

TEST_F(TimerWindow, ShowsTheClocksTheScaleAndTheKeys) {
    os::setTimeScale(0.25);
    const std::string text = timer->getText();
    std::vector<std::string> rows;
    // Splits the text at its line feeds. For the last row find() gives npos; substr() then cuts
    // the oversized length at the end of the text, and the loop ends only after that row has been
    // stored, so text without a closing line feed loses nothing.
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\n', from);
        rows.push_back(text.substr(from, end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    // The checks below index the rows up to 5, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), 6u);
    // Two clocks of 8 characters with 4 blanks between them fill the 20 columns of a display row.
    EXPECT_EQ(rows[0].size(), 8u + 4u + 8u);
    EXPECT_EQ(rows[0].substr(8, 4), "    ");
    EXPECT_EQ(rows[1], "seconds:" + std::to_string(static_cast<long long>(os::time())));
    EXPECT_EQ(rows[2], "scale:0.2") << "cut, not rounded";
    // The arrow and digit signs are single bytes of the display's character set. Each hex escape
    // ends at the hyphen; a hex digit directly after it would be read as part of the escape.
    EXPECT_EQ(rows[5], "\xA0-NORM \xA1-SLOW \xA2-FAST");
    EXPECT_EQ(timer->getFieldText(3), "-");
}

}  // namespace
