#pragma once
// The radio-link screens over a communicator of the test's own: the channels and their links as the real
// communicator keeps them, health figures that the test sets, distributed traction in the role the test chooses
// and the user interface driven by hand.
#include <string>
#include <vector>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "rt/communicators/communicator.h"
#include "rt/role.h"
#include "ui/core/items.h"
#include "ui/core/lang.h"
#include "ui/screen_lines.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

/// A communicator that sends and keeps nothing; its health figures are the test's.
class PlainCommunicator final : public rt::CRTCommunicator {
public:
    void applyNetAddress() override {}
    int linkHealth() override { return health; }
    int neededLinkHealth() override { return needed; }
    int exchangeRate() override { return rate; }
    void processReceived() override {}
    void getMsgToSend(int, std::vector<std::uint8_t>&, std::uint8_t) override {}
    void storeMsgReceived(const std::vector<std::uint8_t>&, int) override {}
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }

    int health = 0, needed = 0, rate = 0;
};

class RadioUiFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        logs::get(logs::Rt).setThreshold(logs::All);
        ui::UserInterface::setMode(ui::kServiceMode);
        rt::setMaster();
        rt::setCommunicator(&communicator);
    }
    void TearDown() override {
        clearChannels();
        rt::setCommunicator(nullptr);
        rt::setOff();
        ui::UserInterface::setMode(ui::kDriverMode);
        UiFixture::TearDown();
    }

    /// Takes the test's own links off both channels before they go.
    void clearChannels() {
        communicator.setChannelLink(rt::emptyLink(), 1);
        communicator.setChannelLink(rt::emptyLink(), 2);
    }
    /// The text of a window, line by line in UTF-8, without the empty piece after the last line feed.
    static std::vector<std::string> lines(ui::CUIScreen& window) {
        return textRows(dynamic_cast<ui::CUIPaintWM&>(window).getText());
    }
    /// The item of that title (UTF-8) under a menu; fails the test when there is none.
    static ui::CUIScreen& item(const ui::CUIScreen& menu, std::string_view title) {
        for (const auto& child : menu.items())
            if (util::cp1251::toUtf8(child->getTitle()) == title) return *child;
        ADD_FAILURE() << "no line " << title;
        return *menu.items().front();
    }
    /// The titles of the items visible in the present user mode.
    static std::vector<std::string> visible(const ui::CUIScreen& menu) {
        std::vector<std::string> titles;
        for (const auto& child : menu.items())
            if (child->isVisible()) titles.push_back(util::cp1251::toUtf8(child->getTitle()));
        return titles;
    }
    /// The popup on the display: caption and text, trimmed, in UTF-8.
    static std::pair<std::string, std::string> popup() {
        ui().paint();
        const auto trimmed = [](std::string row) {
            row.erase(row.find_last_not_of(' ') + 1);
            return util::cp1251::toUtf8(row);
        };
        return {trimmed(shownRow(0)), trimmed(shownRow(1)) + trimmed(shownRow(2))};  // the caption ends in " !"
    }

    PlainCommunicator communicator;
    ProbeScreen parent{"Отладка"};
};

}  // namespace kelvo::test
