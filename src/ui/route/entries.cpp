// The menu entries of the route screens.
#include <memory>

#include "ui/menus/entries.h"
#include "ui/route/dyn_vlim_screens.h"

namespace ui::entry {

std::unique_ptr<CUIScreen> dynVlimEditScr(const ScreenSpec& spec) {
    return std::make_unique<CDynVlimEditScr>(spec.title);
}
std::unique_ptr<CUIScreen> deleteDynVlimsAction(const ScreenSpec& spec) {
    return std::make_unique<CUILangAction>(spec.title, spec.langId, DelDynVlims);
}
std::unique_ptr<CUIScreen> restoreDynVlimsAction(const ScreenSpec& spec) {
    return std::make_unique<CUILangAction>(spec.title, spec.langId, LoadDynVlims);
}

}  // namespace ui::entry
