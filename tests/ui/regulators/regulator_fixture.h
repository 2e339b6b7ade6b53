#pragma once
// The manual test screens against the command exchange on the demo node, stepped by the test: the control devices
// connected (stand mode), section 1 known, the default language, and a user interface driven by hand.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "condevs/regulator/traction_regulator.h"
#include "controller/settings/controller_settings.h"
#include "drivers/layer/section_state.h"
#include "drivers/vora_bench.h"
#include "kernel/util/cp1251.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/painter.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"
#include "ui/screen_lines.h"

namespace kelvo::test {

using driver::CVORACmdExch;

class RegulatorScreenFixture : public VoraBench {
protected:
    void SetUp() override {
        VoraBench::SetUp();
        ui::UIProcess::create(nullptr);
        lang::loadDefault();
        controller::setRealMode(false);
        driver::SectionState::instance().setSection(1);
        _sharedInputs = SharedInputs::of(condevs::regulatorDisplay());
    }
    void TearDown() override {
        // The screens' edits go into the inputs that every regulator of the process shares: the next test finds
        // them as this one did.
        _sharedInputs.restore(condevs::regulatorDisplay());
        driver::SectionState::instance().setSection(driver::SectionState::kUndefined);
        ui::UIProcess::shutdown();
        VoraBench::TearDown();
    }

    static ui::UserInterface& ui() { return ui::UIProcess::running()->ui(); }
    static void press(ui::CUIScreen& screen, ui::Key key) { screen.MsgKey(ui(), key); }
    static void press(ui::CUIScreen& screen, int digit) { press(screen, ui::digitKey(digit)); }
    static std::vector<std::string> lines(ui::CUIPaintWM& screen) { return screenLines(screen.getText()); }
    static std::string utf8(const std::string& text) { return util::cp1251::toUtf8(text); }

    /// With a request open and a command staged: the automatic mode requested and confirmed.
    void confirmAutomatic() {
        step();
        const Bytes request = step();
        ASSERT_EQ(request.at(0), CVORACmdExch::kEnterAuto);
        reportAuto();
        answer(0x1B, 0x80, request[5], 0x00);
        step();
        ASSERT_EQ(exchange->mode(), CVORACmdExch::kWorking);
    }
    /// The control system takes the command just sent.
    void take(const Bytes& sent) { answer(sent.at(0), 0x80, sent.at(5), 0x00); }

private:
    /// The test inputs of the shared display, which the test screens write.
    struct SharedInputs {
        double speed;  // km/h
        int force;     // kN
        int startCode, sobrCode;
        static SharedInputs of(const condevs::RegulatorDisplay& d) {
            return {d.in_V0.load(), d.in_F0.load(), d.startSec.load(), d.sobrSec.load()};
        }
        void restore(condevs::RegulatorDisplay& d) const {
            d.in_V0 = speed;
            d.in_F0 = force;
            d.startSec = startCode;
            d.sobrSec = sobrCode;
        }
    };
    SharedInputs _sharedInputs{};
};

}  // namespace kelvo::test
