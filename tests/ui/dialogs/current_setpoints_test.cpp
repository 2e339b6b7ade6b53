// The current set-points dialog: it opens on the controller's rounded set-points, refuses a value beyond a
// set-point's highest, and stores what is accepted under the controller's keys.
#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "ui/core/keys.h"
#include "ui/dialogs/current_setpoints_dlg.h"
#include "ui/dialogs/dialog_fixture.h"

namespace {

using util::cp1251::fromUtf8;

class CurrentSetpoints : public kelvo::test::DialogFixture<ui::CCurrentSetpointsDlg> {
protected:
    CurrentSetpoints() : DialogFixture("Уставка тока") {}
    /// Types four digits into each of the three fields and accepts.
    void enter(const char* digits) {
        dialog.open();
        for (int field = 0; field < 3; ++field) {
            for (int i = 0; i < 4; ++i) dialog.MsgKey(ui(), ui::digitKey(digits[field * 4 + i] - '0'));
            if (field < 2) dialog.MsgKey(ui(), ui::Key::Enter2);
        }
        dialog.MsgKey(ui(), ui::Key::Enter);
    }
};

TEST_F(CurrentSetpoints, ItOpensOnTheRoundedSetpoints) {
    controller::setIUstStart(949.5);
    dialog.open();
    EXPECT_EQ(dialog.getIntValue(1), 950);
    EXPECT_EQ(dialog.getIntValue(2), static_cast<int>(controller::getIUst() + 0.5));
}

TEST_F(CurrentSetpoints, AcceptedValuesAreStoredAndOneBeyondItsHighestIsRefused) {
    enter("090011001200");
    EXPECT_EQ(controller::getIUstStart(), 900.0);
    EXPECT_EQ(controller::getIUst(), 1100.0);
    EXPECT_EQ(controller::getIUstDangerous(), 1200.0);
    EXPECT_EQ(kernel::mainSettings().getDouble("controller", "IUst", 0.0), 1100.0);
    ui().closePopup();

    enter("110011001200");  // the starting current goes to 1000 A at most
    EXPECT_EQ(controller::getIUstStart(), 900.0) << "nothing is stored while a value is out of range";
}

}  // namespace
