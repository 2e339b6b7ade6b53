#pragma once
// A user interface to drive by hand: the task object exists (so the user mode and popups work) but its thread does
// not run; the test hands keys to the `UserInterface` and paints it itself.
#include <memory>
#include <string>
#include <string_view>

#include "support/installation.h"
#include "ui/core/display.h"
#include "ui/core/screen.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace kelvo::test {

class UiFixture : public InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        ui::UIProcess::create(nullptr);
    }
    void TearDown() override {
        // The test's screens go with the test.
        if (const auto task = ui::UIProcess::running()) task->ui().setHomeScreen(nullptr);
        ui::UIProcess::shutdown();
        InstallationFixture::TearDown();
    }

    static ui::UserInterface& ui() { return ui::UIProcess::running()->ui(); }
    /// Hands a key to the interface and paints, as one step of the task does.
    static void press(ui::Key key) {
        ui().key(key);
        ui().paint();
    }
    /// A row of the display buffer as the last paint left it.
    static std::string shownRow(int row) {
        const driver::CabScreen frame = ui::CDisplay::instance().compose();
        return std::string(frame.text.begin() + row * ui::kColumns, frame.text.begin() + (row + 1) * ui::kColumns);
    }
    static std::string shownAttributes(int row) {
        const driver::CabScreen frame = ui::CDisplay::instance().compose();
        return std::string(frame.attributes.begin() + row * ui::kColumns,
                           frame.attributes.begin() + (row + 1) * ui::kColumns);
    }
};

/// A row of 20 cells: the text padded with blanks.
inline std::string row20(std::string_view text) {
    std::string row(text);
    row.resize(ui::kColumns, ' ');
    return row;
}

/// A screen that counts what reaches it.
class ProbeScreen : public ui::CUIScreen {
public:
    explicit ProbeScreen(std::string title = "Probe", std::uint8_t mask = ui::kDriverMode)
        : CUIScreen(std::move(title), 0, mask) {}
    bool MsgKey(ui::UserInterface& ui, ui::Key key) override {
        ++keys;
        lastKey = key;
        return CUIScreen::MsgKey(ui, key);
    }
    void execute() override { ++executed; }
    void paint() override {
        ++paints;
        CUIScreen::paint();
    }
    int keys = 0;
    int executed = 0;
    int paints = 0;
    ui::Key lastKey = ui::Key::None;
};

}  // namespace kelvo::test
