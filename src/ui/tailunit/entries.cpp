// The menu entries of the tail brake unit's screens and dialogs.
#include "ui/menus/entries.h"

#include <memory>

#include "ui/tailunit/tail_unit_dialogs.h"
#include "ui/tailunit/tail_unit_screens.h"

namespace ui::entry {

// The two dialogs take only the title and the mode mask from the menu row; their constructors
// supply the text mask and the zero for the base class themselves. The caller owns the result.
std::unique_ptr<CUIScreen> bhvNumberDlg(const ScreenSpec& spec) {
    return std::make_unique<CBhvNumberDlg>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> bhvChannelDlg(const ScreenSpec& spec) {
    return std::make_unique<CBhvChannelDlg>(spec.title, spec.mask);
}
// The screens, unlike the dialogs, take the zero as an argument between title and mask, so it is
// passed here.
std::unique_ptr<CUIScreen> bhvMainScr(const ScreenSpec& spec) {
    return std::make_unique<CBhvMainScr>(spec.title, 0, spec.mask);
}
std::unique_ptr<CUIScreen> bhvStateRequestScr(const ScreenSpec& spec) {
    return std::make_unique<CBhvStateRequestScr>(spec.title, 0, spec.mask);
}
std::unique_ptr<CUIScreen> bhvPressureScr(const ScreenSpec& spec) {
    return std::make_unique<CBhvPressureScr>(spec.title, 0, spec.mask);
}
std::unique_ptr<CUIScreen> bhvTestScr(const ScreenSpec& spec) {
    return std::make_unique<CBhvTestScr>(spec.title, 0, spec.mask);
}

}  // namespace ui::entry
