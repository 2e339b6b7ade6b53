#pragma once
// The manual test screens against the command exchange on the demo node, stepped by the test: the control devices
// connected (stand mode), section 1 known, the default language, and a user interface driven by hand.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "drivers/demo_node.h"
#include "drivers/layer/section_state.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "drivers/vora/vora_state.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/painter.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"
#include "ui/screen_lines.h"

namespace kelvo::test {

using Bytes = std::vector<std::uint8_t>;
using driver::CVORACmdExch;

class RegulatorScreenFixture : public DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        ui::UIProcess::create(nullptr);
        lang::loadDefault();
        controller::setRealMode(false);
        driver::SectionState::instance().setSection(1);
        state = std::make_unique<driver::VORAState>(*driver);
        state->init();
        state->publish();
        exchange = std::make_unique<CVORACmdExch>(*driver);
        exchange->init();
        exchange->publish();
    }
    void TearDown() override {
        exchange.reset();
        state.reset();
        driver::SectionState::instance().setSection(driver::SectionState::kUndefined);
        ui::UIProcess::shutdown();
        DemoNode::TearDown();
    }

    static ui::UserInterface& ui() { return ui::UIProcess::running()->ui(); }
    static void press(ui::CUIScreen& screen, ui::Key key) { screen.MsgKey(ui(), key); }
    static void press(ui::CUIScreen& screen, int digit) { press(screen, ui::digitKey(digit)); }
    static std::vector<std::string> lines(ui::CUIPaintWM& screen) { return screenLines(screen.getText()); }
    static std::string utf8(const std::string& text) { return util::cp1251::toUtf8(text); }

    /// One exchange step 0.1 s after the last; the record it sent (empty for none).
    Bytes step() {
        os::delay(CVORACmdExch::kPeriod);
        can->clear();
        exchange->code();
        const auto frames = sentOn(0x18AF);
        return frames.empty() ? Bytes{} : frames.back();
    }
    void answer(std::uint8_t b0, std::uint8_t b4, std::uint8_t counter, std::uint8_t b7) {
        exchange->receive({b0, 0, 0, 0, b4, ++sequence, counter, b7});
    }
    /// The hello answered: the exchange is ready for a request.
    void reachReady() {
        step();
        answer(0x3F, 0, 0, 0xFF);
        step();
        ASSERT_EQ(exchange->mode(), CVORACmdExch::kReady);
    }
    /// With a request open and a command staged: the automatic mode requested and confirmed.
    void confirmAutomatic() {
        step();
        const Bytes request = step();
        ASSERT_EQ(request.at(0), CVORACmdExch::kEnterAuto);
        state->receive({0x08, 0x40, 0, 0, 0, 0, 0, 0});
        answer(0x1B, 0x80, request[5], 0x00);
        step();
        ASSERT_EQ(exchange->mode(), CVORACmdExch::kWorking);
    }
    /// The control system takes the command just sent.
    void take(const Bytes& sent) { answer(sent.at(0), 0x80, sent.at(5), 0x00); }

    std::unique_ptr<driver::VORAState> state;
    std::unique_ptr<CVORACmdExch> exchange;
    std::uint8_t sequence = 0;
};

}  // namespace kelvo::test
