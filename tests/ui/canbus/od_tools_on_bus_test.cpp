// The dictionary and SDO forms on the running driver layer: what its dictionary and SDO client would refuse is
// refused by the forms first, and the user-interface task runs on.
#include <gtest/gtest.h>

#include "drivers/layer_on_gateway.h"
#include "support/captured_output.h"
#include "support/own_process.h"
#include "ui/canbus/od_tools.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(FormsOnBus);

namespace {

using ui::Key;

class FormsOnBus : public driver::test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(kNoRegistrationUnit);
        ui::UIProcess::create(nullptr);
    }
    void TearDown() override {
        ui::UIProcess::shutdown();
        stopLayer();
        LayerOnGateway::TearDown();
    }
    static void press(ui::CUIScreen& screen, Key key, int times = 1) {
        for (int i = 0; i < times; ++i) screen.MsgKey(ui::UIProcess::running()->ui(), key);
    }
};

TEST_F(FormsOnBus, AnIndexOutsideTheDictionaryReadsAndWritesNothing) {
    ui::CObjDictScr form("dict", ui::kDriverMode);
    press(form, Key::Digit7, 6);  // 0x5002 -> 1 -> 0x1000 ... 0x5000
    EXPECT_NE(form.getText().find("fail read"), std::string::npos) << "no entry 0x5000:xxx";
    press(form, Key::Digit7, 2);  // 1, 0x1000: the device type
    ASSERT_EQ(form.index(), 0x1000);
    EXPECT_NE(form.getText().find("length=4\n"), std::string::npos) << form.getText();
    press(form, Key::Digit7, 4);  // 0x5000
    press(form, Key::Digit6, 3);  // increment 0x1000
    press(form, Key::Digit1);
    press(form, Key::Digit6, 3);  // 1, 16, 256
    press(form, Key::Digit1, 5);
    ASSERT_EQ(form.index(), 0x6500);
    std::string text;
    ASSERT_NO_THROW(text = form.getText());
    EXPECT_NE(text.find("fail read"), std::string::npos) << text;
    ASSERT_NO_THROW(press(form, Key::Enter));
    EXPECT_EQ(form.status(), "cantwrite");
}

TEST_F(FormsOnBus, TransfersThatTheClientWouldRefuseFailWithoutReachingIt) {
    ui::CSdoTransferScr form("sdo", ui::kDriverMode);
    press(form, Key::Digit3);  // node 0
    kelvo::test::captureStdout();
    ASSERT_NO_THROW(press(form, Key::Enter));
    std::string out = kelvo::test::capturedStdout();
    EXPECT_NE(out.find("(SDOTESTER):  DOWNLOAD ERROR 0:4096:0 error=1"), std::string::npos) << out;
    EXPECT_EQ(form.status(), "downloading...");

    press(form, Key::Digit2);  // upload
    ASSERT_NO_THROW(press(form, Key::Enter));
    EXPECT_EQ(form.status(), "upld failure");
    press(form, Key::Digit2);   // download
    press(form, Key::Down);     // the node id
    press(form, Key::Enter2);   // 1, a good one; size 0 is refused
    press(form, Key::Down, 3);  // size
    press(form, Key::Back2);
    ASSERT_EQ(form.nodeId(), 1u);
    ASSERT_EQ(form.size(), 0u);
    kelvo::test::captureStdout();
    ASSERT_NO_THROW(press(form, Key::Enter));
    out = kelvo::test::capturedStdout();
    EXPECT_NE(out.find(" error=1"), std::string::npos) << out;
}

}  // namespace
