#pragma once
// The parameter sets' editors on a user interface driven by hand: the parameter file's path, and a dialog over a set
// of the test's own, current with the default language.
#include <filesystem>
#include <string>
#include <string_view>

#include "condevs/params/named_params.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "ui/core/keys.h"
#include "ui/screen_fixture.h"

namespace kelvo::test {

/// The parameter file as the system reads it, copy 1 or its older copy 2.
inline std::string paramPath(int copy = 1) {
    return std::filesystem::absolute(platform::fs::hostPath(CIniFile(std::string(condevs::kParamFile)).path(copy)))
        .string();
}

template <class Set, class Dialog>
class ParamsDialogFixture : public CurrentScreenFixture {
protected:
    explicit ParamsDialogFixture(std::string_view titleUtf8)
        : dialog(util::cp1251::fromUtf8(titleUtf8), 0, ui::kDriverMode, params) {}
    ui::CUIScreen& screen() override { return dialog; }
    /// Selects a field and types into it: digits, and "." for the decimal point.
    void type(std::uint16_t id, std::string_view keys) {
        dialog.selectValue(id);
        for (char c : keys) dialog.MsgKey(ui(), c == '.' ? ui::Key::Function : ui::digitKey(c - '0'));
    }

    Set params;  ///< before the dialog, which is built over it
    Dialog dialog;
};

}  // namespace kelvo::test
