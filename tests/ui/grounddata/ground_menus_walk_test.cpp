// The ground-data screens in the whole menu tree without a data modem: in the ordinary, extended and full service
// modes and for each role, every screen of "СИМ ЛОРК" and the composition confirmation of the train settings opens
// by its key, paints without a fault and leaves.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/menu_fixture.h"
#include "ui/menus/builders.h"

namespace {

using ui::Key;
using util::cp1251::toUtf8;

class GroundMenusInTheTree : public kelvo::test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        lang::loadDefault();
    }
    /// The first screen of that title anywhere below a screen, through its lines and its digit keys.
    static ui::CUIScreen* find(ui::CUIScreen& from, std::string_view title) {
        for (const auto& item : from.items()) {
            if (toUtf8(item->getTitle()) == title) return item.get();
            if (ui::CUIScreen* found = find(*item, title)) return found;
        }
        return nullptr;
    }
    static void expectSoundPaint(ui::CUIScreen& screen) {
        ui().paint();
        static const std::regex missingText("ID[0-9]+");
        for (int row = 0; row < ui::kRows; ++row) {
            const std::string shown = toUtf8(shownRow(row));
            EXPECT_EQ(shown.find("xception"), std::string::npos) << toUtf8(screen.getTitle()) << ": " << shown;
            EXPECT_EQ(shown.find("Invalid"), std::string::npos) << toUtf8(screen.getTitle()) << ": " << shown;
            EXPECT_EQ(shown.find("EInvalidIdInMask"), std::string::npos) << toUtf8(screen.getTitle());
            EXPECT_FALSE(std::regex_search(shown, missingText)) << toUtf8(screen.getTitle()) << ": " << shown;
        }
    }
    /// Opens every visible screen bound to a digit of an open screen by that digit (or, where the screen keeps the
    /// digit for a state it is not in, as a menu would), then every visible line of a menu; paints each, walks below
    /// it and leaves it by Back to where it came from. @return the screens opened
    int walk(ui::CUIScreen& screen) {
        int opened = 0;
        for (int digit = 1; digit <= 9; ++digit) {
            ui::CUIScreen* bound = screen.getKeyReference(ui::digitKey(digit));
            if (bound == nullptr || !bound->isVisible()) continue;
            ui().setCurrent(&screen);
            press(ui::digitKey(digit));
            ui().closePopup();
            if (ui().current() != bound) {
                ui().setCurrent(bound);
                bound->execute();
            }
            opened += 1 + visit(*bound, screen);
        }
        for (const auto& item : screen.items()) {
            if (!item->isVisible() || item->getKind() == ui::ScreenKind::Action) continue;
            ui().setCurrent(item.get());
            item->execute();
            opened += 1 + visit(*item, screen);
        }
        return opened;
    }
    int visit(ui::CUIScreen& opened, ui::CUIScreen& from) {
        expectSoundPaint(opened);
        const int below = walk(opened);
        ui().setCurrent(&opened);
        press(Key::Back);
        EXPECT_EQ(ui().current(), &from) << toUtf8(opened.getTitle());
        return below;
    }
};

TEST_F(GroundMenusInTheTree, EveryGroundDataScreenOpensPaintsAndLeavesInEveryModeAndRole) {
    for (void (*role)() : {rt::setOff, rt::setMaster, rt::setSlave}) {
        for (const std::uint8_t mode : {ui::kDriverMode, ui::kExtendedMode, ui::kServiceMode}) {
            role();
            ui::UserInterface::setMode(ui::kServiceMode);
            ui::createMainMenu();
            ui::UserInterface::setMode(mode);
            SCOPED_TRACE(testing::Message() << "mode " << int{mode} << (rt::isMaster() ? " master" : "")
                                            << (rt::isSlave() ? " slave" : ""));
            ui::CUIScreen* overview = find(main(), "СИМ ЛОРК");
            ASSERT_NE(overview, nullptr);
            EXPECT_EQ(overview->isVisible(), mode != ui::kDriverMode) << "the ground data need the extended mode";
            if (overview->isVisible()) {
                ui().setCurrent(overview);
                overview->execute();
                expectSoundPaint(*overview);
                EXPECT_TRUE(toUtf8(shownRow(0)).starts_with("Автодиспетчера нет")) << toUtf8(shownRow(0));
                // The modem, the train's screens, the test, the driver, GPS, the card dialog, the other data and
                // their four lines; the confirmation only where it is bound.
                EXPECT_GE(walk(*overview), 12);
            }
            ui::CUIScreen* confirmation = find(main(), "СИМ: состава нет");
            EXPECT_EQ(confirmation != nullptr, !rt::isSlave()) << "a slave takes no composition from the ground";
            if (confirmation != nullptr && confirmation->isVisible()) {
                ui().setCurrent(confirmation);
                confirmation->execute();
                visit(*confirmation, *confirmation->getParent());
            }
        }
    }
}

}  // namespace
