#pragma once
// The ground-data screens over the modem device on the demo node, with the ground-data and timetable receivers
// published as the driver layer publishes them: what the modem "sends" reaches the receivers on the test's thread,
// and the screens are painted and given keys by hand.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "groundlink/modem/modem_fixture.h"
#include "groundlink/modem/modem_pdos.h"
#include "groundlink/timetable/sim_schedule.h"
#include "groundlink/train_data/sim_data.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "rt/role.h"
#include "ui/core/display.h"
#include "ui/core/lang.h"
#include "ui/core/painter.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"
#include "ui/screen_lines.h"

namespace kelvo::test {

using Bytes = std::vector<std::uint8_t>;

class GroundScreens : public groundlink::test::ModemOnNode {
protected:
    void SetUp() override {
        ModemOnNode::SetUp();
        ui::UIProcess::create(nullptr);
        lang::loadDefault();
        rt::setOff();
        data = std::make_unique<groundlink::SimData>();
        groundlink::SimData::setInstance(data.get());
    }
    void TearDown() override {
        if (const auto task = ui::UIProcess::running()) {
            task->ui().setCurrent(nullptr);
            task->ui().setHomeScreen(nullptr);
        }
        ui::UIProcess::shutdown();
        rt::setOff();
        groundlink::SimData::setInstance(nullptr);
        data.reset();
        ModemOnNode::TearDown();
    }

    static ui::UserInterface& ui() { return ui::UIProcess::running()->ui(); }
    /// A screen's text as lines in UTF-8, the key glyphs written "<n>".
    static std::vector<std::string> rows(ui::CUIScreen& screen) {
        return textRows(dynamic_cast<ui::CUIPaintWM&>(screen).getText());
    }
    static std::string text(ui::CUIScreen& screen) {
        return util::cp1251::toUtf8(dynamic_cast<ui::CUIPaintWM&>(screen).getText());
    }
    /// Opens a screen as a menu does, gives it a key and paints, as one step of the task does.
    static void press(ui::CUIScreen& screen, ui::Key key) {
        if (ui().current() != &screen) ui().setCurrent(&screen);
        ui().key(key);
        ui().paint();
    }
    /// The popup's caption and text without blanks and line ends; empty without a popup.
    static std::string popup() {
        if (!ui().hasPopup()) return {};
        ui().paint();
        const auto frame = ui::CDisplay::instance().compose();
        return util::stripBlanks(util::cp1251::toUtf8(std::string(frame.text.begin(), frame.text.end())));
    }
    static std::string cp(std::string_view utf8) { return util::cp1251::fromUtf8(utf8); }

    /// The modem is heard and can take requests: server, base station and SIM card, GSM quality 40.
    void modemReady(std::uint8_t scheduleState = 0, std::uint8_t trainState = 0) {
        fromModem(groundlink::kDispSchedCommStatesA, {0x07, scheduleState, 0, 0, 40, trainState, 0, 0});
    }

    /// "SVLTR_LOCATION": latitude and longitude word in units of 1e-8 rad, little-endian.
    void position(std::uint32_t latitude, std::uint32_t longitude) {
        Bytes bytes;
        for (const std::uint32_t word : {latitude, longitude})
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        fromModem(groundlink::kSvltrLocation, bytes);
    }

    std::unique_ptr<groundlink::SimData> data;
};

/// The same with the timetable receiver published too.
class GroundScreensWithTimetable : public GroundScreens {
protected:
    void SetUp() override {
        GroundScreens::SetUp();
        schedule = std::make_unique<groundlink::SimSchedule>();
        groundlink::SimSchedule::setInstance(schedule.get());
    }
    void TearDown() override {
        groundlink::SimSchedule::setInstance(nullptr);
        schedule.reset();
        GroundScreens::TearDown();
    }

    std::unique_ptr<groundlink::SimSchedule> schedule;
};

}  // namespace kelvo::test
