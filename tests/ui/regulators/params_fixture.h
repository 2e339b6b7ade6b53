#pragma once
// The parameter sets' editors on a user interface driven by hand: the parameter file's path, the screen's text, and a
// dialog over a set of the test's own, current with the default language.
#include <filesystem>
#include <string>
#include <string_view>

#include "condevs/params/named_params.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "platform/files.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

/// The parameter file as the system reads it, copy 1 or its older copy 2.
inline std::string paramPath(int copy = 1) {
    return std::filesystem::absolute(platform::fs::hostPath(CIniFile(std::string(condevs::kParamFile)).path(copy)))
        .string();
}

/// The screen's text after a paint, in UTF-8, blanks removed (a popup shows over the screen).
inline std::string shownText() {
    ui::UIProcess::running()->ui().paint();
    const driver::CabScreen frame = ui::CDisplay::instance().compose();
    return util::cp1251::toUtf8(util::stripBlanks(std::string(frame.text.begin(), frame.text.end())));
}

template <class Set, class Dialog>
class ParamsDialogFixture : public UiFixture {
protected:
    explicit ParamsDialogFixture(std::string_view titleUtf8)
        : dialog(util::cp1251::fromUtf8(titleUtf8), 0, ui::kDriverMode, params) {}
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        ui().setCurrent(&dialog);
    }
    void TearDown() override {
        ui().setCurrent(nullptr);
        UiFixture::TearDown();
    }
    /// Selects a field and types into it: digits, and "." for the decimal point.
    void type(std::uint16_t id, std::string_view keys) {
        dialog.selectValue(id);
        for (char c : keys) dialog.MsgKey(ui(), c == '.' ? ui::Key::Function : ui::digitKey(c - '0'));
    }
    /// Enter, a popup before it closed.
    void accept() {
        ui().closePopup();
        dialog.MsgKey(ui(), ui::Key::Enter);
    }

    Set params;
    Dialog dialog;
};

}  // namespace kelvo::test
