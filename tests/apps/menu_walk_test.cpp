// Every screen of the menu tree, opened and left again by the driver's keys in the whole system on simulated time:
// for each role (single, master, slave, and the leading and the following train of a virtual coupling) and each user
// mode (driver, extended, service), with no modem, tail unit, card reader or energy meter (a tail unit is configured,
// so that its screens are walked). Distributed traction is not built yet, so the wizard's choice of a role changes
// nothing: the walk sets the role itself and builds the menus again, as the wizard does on a change of role. No screen
// may show a missing language text ("ID" and a number), an exception's text or "EInvalidIdInMask", and each must lead
// back to its menu with the back key; the tail unit's screens must each be the screen of its row and say that the unit
// is off. Actions are not opened: they act at once (the hang and crash tests of "Зависон", deleting files, restoring
// limits) and show no screen of their own.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "apps/menu_walker.h"
#include "apps/wizard_script.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/script.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "support/own_process.h"
#include "ui/core/screen.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"
#include "ui/tailunit/tail_unit_dialogs.h"
#include "ui/tailunit/tail_unit_screens.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(MenuWalk);

namespace {

using namespace host;
using host::test::kThroughTheWizard;
using ui::Key;
using ui::ScreenKind;

// The two trains of a virtual coupling, with distributed traction off.
void virtualLeader() {
    rt::setOff();
    virtrt::restoreMode(1);
}
void virtualFollower() {
    rt::setOff();
    virtrt::restoreMode(2);
}

struct Walk {
    void (*role)();
    const char* title;  // of the main menu
    const char* name;
    std::uint8_t mode;  // user mode
};

class MenuWalk : public ::testing::TestWithParam<Walk> {
protected:
    void SetUp() override {
        _previous = std::filesystem::current_path();
        const auto data = _installation.home() / "data";
        if (GetParam().mode == ui::kServiceMode)
            std::filesystem::copy_file(KELVO_TRIPS_DIR "/switches/DEBUG.ini", data / "DEBUG.ini");
        std::filesystem::current_path(_installation.programDirectory());
        _system = std::make_unique<RunningSystem>();
    }
    void TearDown() override {
        _system.reset();
        std::filesystem::current_path(_previous);
    }

    /// Through the wizard to the driving screen, then the role of the case and its menus.
    void start() {
        std::string printed;
        const auto failure =
            host::test::playScript(_cab, std::string(kThroughTheWizard) + "wait 5\n", "walk.trip", printed);
        ASSERT_FALSE(failure) << failure->reason << "\n" << rows();
        GetParam().role();
        // A tail unit configured but absent: its settings, service and test screens are walked too.
        std::ofstream(_installation.home() / "data" / "bhv.ini").close();
        kernel::mainSettings().setInt("BHV", "LastType", 1);
        ui::createMainMenu();
        if (GetParam().mode != ui::kServiceMode) ui::setMode(GetParam().mode);
        ASSERT_EQ(ui::UserInterface::getMode(), GetParam().mode);
    }

    static ui::UserInterface& interface() { return host::test::MenuWalker::interface(); }
    void press(Key key) { walker.press(key); }
    std::string rows() { return walker.rows(); }

private:
    Installation _installation = Installation::freshDemoCopy();
    std::filesystem::path _previous;
    std::unique_ptr<RunningSystem> _system;
    LibraryCab _cab;

protected:
    host::test::MenuWalker walker{_cab};
};

TEST_P(MenuWalk, EveryScreenOpensWithoutAFaultAndLeadsBack) {
    start();
    if (HasFatalFailure()) return;
    press(Key::Back);
    ui::CUIScreen* main = interface().getMainMenu();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(interface().current(), main) << rows();
    ASSERT_EQ(util::cp1251::toUtf8(main->getTitle()), GetParam().title);
    walker.walk(*main, util::cp1251::toUtf8(main->getTitle()));
    EXPECT_GT(walker.opened, 20) << "screens opened";
    RecordProperty("screens", walker.opened);

    // The tail unit's screens, each opened from its own row: it is that screen, and it shows that the unit, though
    // configured, is not there. Their rows are where the menus' masks and switches put them.
    const Walk& walk = GetParam();
    const bool extended = (walk.mode & ui::kExtendedBit) != 0;
    const bool service = walk.mode == ui::kServiceMode;
    const bool single = rt::isOff();
    struct TailScreen {
        const char* row;  // the end of its path
        const std::type_info& type;
        bool shown;
    };
    for (const TailScreen& expected : {
             TailScreen{"Настройка / Настройка БХВ / Номер БХВ", typeid(ui::CBhvNumberDlg), true},
             TailScreen{"Настройка / Настройка БХВ / Номер канала", typeid(ui::CBhvChannelDlg), true},
             TailScreen{"Настройка / Настройка БХВ / Проба с хвоста", typeid(ui::CBhvMainScr), true},
             TailScreen{"Настройка / Настройка БХВ / Напряжение", typeid(ui::CBhvStateRequestScr), true},
             TailScreen{"Диагностика / БХВ / Ручные тесты", typeid(ui::CBhvPressureScr), single && extended},
             TailScreen{"Отладка... / БХВ / Тест БХВ", typeid(ui::CBhvTestScr), service},
         }) {
        const auto found = walker.found(expected.row);
        if (!expected.shown) {
            EXPECT_TRUE(found.empty()) << expected.row << " is offered in this mode";
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << expected.row << " is not opened exactly once";
        const host::test::MenuWalker::Seen& screen = *found.front();
        EXPECT_EQ(*screen.type, expected.type) << screen.path;
        std::string text;
        for (const auto& r : screen.rows) text += "  |" + r + "|\n";
        EXPECT_NE(text.find("БХВ ВЫКЛЮЧЕН"), std::string::npos) << screen.path << ":\n" << text;
    }

    // The windows of the partner train in the extended modes, and the follower's delay in the service mode.
    if (!virtrt::virtrtmode()) return;
    const std::string partner = virtrt::virtrtslave() ? "Впередиидущий" : "Следующий";
    auto walked = [this](const std::string& row) { return walker.walked(row); };
    for (const char* window : {"Тек.параметры", "Врем.ограничения", "Уставки"})
        EXPECT_EQ(walked("Диагностика / Вирт.сцепка / " + partner + " / " + window), extended) << window;
    EXPECT_EQ(walked("Настройка / Вирт.сцепка / Настр.вирт.сцеп."), service && virtrt::virtrtslave());
}

INSTANTIATE_TEST_SUITE_P(RolesAndModes, MenuWalk,
                         ::testing::Values(Walk{rt::setOff, "Главное меню", "SingleDriver", ui::kDriverMode},
                                           Walk{rt::setOff, "Главное меню", "SingleExtended", ui::kExtendedMode},
                                           Walk{rt::setOff, "Главное меню", "SingleService", ui::kServiceMode},
                                           Walk{rt::setMaster, "Меню ведущего", "MasterDriver", ui::kDriverMode},
                                           Walk{rt::setMaster, "Меню ведущего", "MasterExtended", ui::kExtendedMode},
                                           Walk{rt::setMaster, "Меню ведущего", "MasterService", ui::kServiceMode},
                                           Walk{rt::setSlave, "Меню ведомого", "SlaveDriver", ui::kDriverMode},
                                           Walk{rt::setSlave, "Меню ведомого", "SlaveExtended", ui::kExtendedMode},
                                           Walk{rt::setSlave, "Меню ведомого", "SlaveService", ui::kServiceMode},
                                           Walk{virtualLeader, "Главное меню", "LeaderDriver", ui::kDriverMode},
                                           Walk{virtualLeader, "Главное меню", "LeaderExtended", ui::kExtendedMode},
                                           Walk{virtualLeader, "Главное меню", "LeaderService", ui::kServiceMode},
                                           Walk{virtualFollower, "Главное меню", "FollowerDriver", ui::kDriverMode},
                                           Walk{virtualFollower, "Главное меню", "FollowerExtended", ui::kExtendedMode},
                                           Walk{virtualFollower, "Главное меню", "FollowerService", ui::kServiceMode}),
                         [](const auto& walk) { return std::string(walk.param.name); });

}  // namespace
