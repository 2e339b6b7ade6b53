// The menu entries of the route screens.
#include "ui/menus/entries.h"

#include <memory>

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

#include "ui/route/limit_list_screen.h"

namespace ui::entry {

std::unique_ptr<CUIScreen> dynVlimListScr(const ScreenSpec& spec, int which) {
    CDynVlimListScr::ListFunction list;
    switch (which) {
        case 0:
            list = storage::vlims::getPermanentList;
            break;
        case 1:
            list = storage::vlims::getFullListCapped;
            break;
        default:
            list = storage::vlims::getRecorderList;
            break;
    }
    return std::make_unique<CDynVlimListScr>(std::move(list), spec.title, spec.langId, spec.mask);
}

}  // namespace ui::entry

#include "ui/route/objects_screens.h"

namespace ui::entry {

std::unique_ptr<CUIScreen> objectsAheadScr(const ScreenSpec& spec) {
    return std::make_unique<CObjectsAheadScr>(spec.title);
}
std::unique_ptr<CUIScreen> objectsScr(const ScreenSpec& spec) {
    return std::make_unique<CObjectsScr>(spec.title);
}
std::unique_ptr<CUIScreen> signalsScr(const ScreenSpec& spec) {
    return std::make_unique<CSignalsScr>(spec.title);
}

}  // namespace ui::entry
