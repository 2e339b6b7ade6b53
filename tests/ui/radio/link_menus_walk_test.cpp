// The radio-link and radio-modem screens in the whole menu tree: where each menu appears by role, and a walk that
// opens, paints and leaves every screen of them in the ordinary, extended and full service modes.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facades/virtrt.h"
#include "radio_fixture.h"
#include "ui/menu_fixture.h"
#include "ui/menus/builders.h"

namespace {

using ui::Key;
using util::cp1251::toUtf8;
using Lines = std::vector<std::string>;
using Path = std::vector<std::string>;

class LinkMenusInTheTree : public kelvo::test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        put("data/bhv.ini", "");
    }
    void TearDown() override {
        virtrt::restoreMode(0);
        rt::setCommunicator(nullptr);
        MenuFixture::TearDown();
    }
    /// The role and, for a master or a slave, its communicator, as the restoring of the mode leaves them.
    void takeRole(void (*role)()) {
        virtrt::restoreMode(0);
        role();
        if (!virtrt::virtrtmode()) rt::setCommunicator(rt::isOff() ? nullptr : &communicator);
        ui::createMainMenu();
    }
    /// A single locomotive in a virtual coupling, leading (1) or following (2).
    static void leading() {
        rt::setOff();
        virtrt::restoreMode(1);
    }
    static void following() {
        rt::setOff();
        virtrt::restoreMode(2);
    }
    /// The screen at the end of a path of titles from the main menu; null when a step is missing.
    static ui::CUIScreen* find(const Path& path) {
        ui::CUIScreen* screen = &main();
        for (const std::string& title : path) {
            ui::CUIScreen* next = nullptr;
            for (const auto& item : screen->items())
                if (toUtf8(item->getTitle()) == title) next = item.get();
            if (next == nullptr) return nullptr;
            screen = next;
        }
        return screen;
    }
    /// Opens every visible screen below the menu as the key handler does, paints it and leaves it by Back; the lines
    /// that act when chosen are only painted in their menu. @return the screens opened
    int walk(ui::CUIScreen& menu) {
        int opened = 0;
        for (const auto& item : menu.items()) {
            if (!item->isVisible() || item->getKind() == ui::ScreenKind::Action) continue;
            ui().setCurrent(&menu);
            ui().setCurrent(item.get());
            item->execute();
            ui().paint();
            for (int row = 0; row < ui::kRows; ++row) {
                const std::string shown = toUtf8(shownRow(row));
                EXPECT_EQ(shown.find("xception"), std::string::npos) << toUtf8(item->getTitle()) << ": " << shown;
                EXPECT_EQ(shown.find("Invalid"), std::string::npos) << toUtf8(item->getTitle()) << ": " << shown;
            }
            ++opened;
            if (item->getKind() == ui::ScreenKind::Menu) opened += walk(*item);
            ui().setCurrent(item.get());
            press(Key::Back);
        }
        return opened;
    }

    kelvo::test::PlainCommunicator communicator;
};

TEST_F(LinkMenusInTheTree, EachRoleHasItsLinkMenusAndTheModemScreensBelongToTheSingleLocomotive) {
    const Path linkSettings{"Настройка", "Durova"};
    const Path linkDiagnostics{"Диагностика", "Диагностика связи"};
    const Path linkMenu{"Отладка", "Отладка...", "ЕЗЕМБ-РТ"};
    const Path modemSetup{"Настройка", "Параметры", "Связь (БХВ)", "Настройки"};
    const Path modemState{"Диагностика", "БХВ", "Состояние МОСТа"};
    ui::UserInterface::setMode(ui::kServiceMode);
    for (void (*role)() : {rt::setOff, rt::setMaster, rt::setSlave}) {
        takeRole(role);
        const bool off = rt::isOff();
        EXPECT_EQ(find(linkSettings) != nullptr, !off);
        EXPECT_EQ(find(linkDiagnostics) != nullptr, !off);
        EXPECT_NE(find(linkMenu), nullptr);
        EXPECT_EQ(find(modemSetup) != nullptr, off);
        EXPECT_EQ(find(modemState) != nullptr, off);
        EXPECT_EQ(find({"Отладка", "Отладка...", "ЕЗЕМБ-РТ", "Загр. маршр. РТ"}) != nullptr, rt::isSlave());
    }
    takeRole(following);
    EXPECT_EQ(find(linkSettings), nullptr) << "the coupling's own settings hold the address";
    EXPECT_NE(find(linkDiagnostics), nullptr);
    const ui::CUIScreen* coupling = find({"Настройка", "Вирт.сцепка"});
    ASSERT_NE(coupling, nullptr);
    EXPECT_EQ(lines(*coupling), (Lines{"Сетевой адрес", "Доп.канал:выкл", "Настр.вирт.сцеп."}));
}

TEST_F(LinkMenusInTheTree, EveryScreenOpensPaintsAndLeavesInEveryModeAndRole) {
    for (void (*role)() : {rt::setOff, rt::setMaster, rt::setSlave, leading, following}) {
        for (const std::uint8_t mode : {ui::kDriverMode, ui::kExtendedMode, ui::kServiceMode}) {
            ui::UserInterface::setMode(ui::kServiceMode);
            takeRole(role);
            ui::UserInterface::setMode(mode);
            int opened = 0;
            for (const Path& path : {Path{"Настройка", "Durova"}, Path{"Диагностика", "Диагностика связи"},
                                     Path{"Отладка", "Отладка...", "ЕЗЕМБ-РТ"}, Path{"Диагностика", "БХВ"},
                                     Path{"Настройка", "Вирт.сцепка"}, Path{"Настройка", "Параметры", "Связь (БХВ)"}})
                if (ui::CUIScreen* menu = find(path); menu != nullptr && menu->isVisible()) opened += walk(*menu);
            EXPECT_GT(opened, 0) << "mode " << int{mode};
            if (mode == ui::kDriverMode) {
                for (const Path& hidden :
                     {Path{"Отладка"}, Path{"Диагностика", "Диагностика связи", "Качество связи"}}) {
                    const ui::CUIScreen* screen = find(hidden);
                    EXPECT_TRUE(screen == nullptr || !screen->isVisible()) << hidden.back();
                }
            }
        }
    }
}

}  // namespace
