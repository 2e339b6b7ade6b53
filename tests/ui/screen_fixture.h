#pragma once
// A screen of the test's own, current on a user interface driven by hand with the default language, and what the
// display shows over it.
#include <string>
#include <string_view>

#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

/// The display after a paint, in UTF-8, blanks removed (a popup shows over the screen).
inline std::string shownText() {
    ui::UIProcess::running()->ui().paint();
    const driver::CabScreen frame = ui::CDisplay::instance().compose();
    return util::cp1251::toUtf8(util::stripBlanks(std::string(frame.text.begin(), frame.text.end())));
}

/// Makes the derived fixture's screen current before each test and leaves no screen current after it.
class CurrentScreenFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        ui().setCurrent(&screen());
    }
    void TearDown() override {
        ui().setCurrent(nullptr);
        UiFixture::TearDown();
    }
    /// The screen the tests work on: a member of the derived fixture, so built in the order its members need.
    virtual ui::CUIScreen& screen() = 0;

    /// Enter on a screen, a popup before it closed.
    static void accept(ui::CUIScreen& into) {
        ui().closePopup();
        into.MsgKey(ui(), ui::Key::Enter);
    }
    void accept() { accept(screen()); }
    /// Whether the display shows the text (UTF-8) after a paint, blanks not counted.
    static bool says(std::string_view utf8) { return shownText().find(util::stripBlanks(utf8)) != std::string::npos; }
};

}  // namespace kelvo::test
