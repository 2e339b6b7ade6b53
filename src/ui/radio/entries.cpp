// The menus' entries to the radio-link and radio-modem screens.
#include "ui/menus/entries.h"

#include <memory>

#include "ui/core/items.h"
#include "ui/radio/link_menu.h"
#include "ui/radio/link_screens.h"
#include "ui/radio/most_screens.h"

namespace ui {

void addLinkMenu(CUIScreen& parent) {
    createLinkMenu(parent);
}

namespace entry {

std::unique_ptr<CUIScreen> virtRtAddressDlg(const ScreenSpec& spec) {
    return std::make_unique<CVirtRtAddressDlg>(spec.title, spec.mask);
}

std::unique_ptr<CUIScreen> linkTestScr(const ScreenSpec& spec) {
    return std::make_unique<CLinkTestScr>(spec.title, spec.mask);
}

std::unique_ptr<CUIScreen> modemSetupDlg(const ScreenSpec& spec) {
    return std::make_unique<CModemSetupDlg>(spec.title, spec.mask);
}

std::unique_ptr<CUIScreen> modemStateWindow(const ScreenSpec& spec) {
    return std::make_unique<CUIFuncWindow>(
        spec.title, [](Key) { return mostModemStateText(); }, 0, spec.mask);
}

}  // namespace entry
}  // namespace ui
