// The menu entries of the route screens.
#include "ui/menus/entries.h"

#include <memory>

#include "ui/route/dyn_vlim_screens.h"

namespace ui::entry {

// The builders in this group pass on only the parts of the spec their screen needs, so a language
// id or mask given for this entry has no effect here.
std::unique_ptr<CUIScreen> dynVlimEditScr(const ScreenSpec& spec) {
    return std::make_unique<CDynVlimEditScr>(spec.title);
}
std::unique_ptr<CUIScreen> deleteDynVlimsAction(const ScreenSpec& spec) {
    // DelDynVlims is handed over rather than called, so building the menu entry deletes nothing.
    return std::make_unique<CUILangAction>(spec.title, spec.langId, DelDynVlims);
}
std::unique_ptr<CUIScreen> restoreDynVlimsAction(const ScreenSpec& spec) {
    return std::make_unique<CUILangAction>(spec.title, spec.langId, LoadDynVlims);
}

}  // namespace ui::entry

#include "ui/route/limit_list_screen.h"

namespace ui::entry {

// Any value of which other than 0 and 1, negative ones included, selects the recorder's list.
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
    // The window keeps the query function instead of its result, so the limits are read when the
    // text is made and not when the menu is built.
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

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "sensors/sensors.h"
#include "ui/route/coord_screens.h"

namespace ui {
// With toggle false this only reports the setting; with true it flips it first. If the check is
// off, a call with true turns it on, stores it and returns true.
bool switchCheckUkk(bool toggle) {
    if (toggle) {
        controller::setCheckUKK(!controller::isCheckUKK());
        // The new value has to be set before this call, which takes no argument and so can only
        // write what the controller already holds.
        controller::writeSettings();
    }
    return controller::isCheckUKK();
}
}  // namespace ui

namespace ui::entry {

std::unique_ptr<CUIScreen> coordCorrectionDlg(const ScreenSpec& spec) {
    return std::make_unique<CCoordCorrectionDlg>(spec.title);
}
std::unique_ptr<CUIScreen> coordStationMenu(const ScreenSpec& spec) {
    return std::make_unique<CStationCoordMenu>(spec.title);
}
std::unique_ptr<CUIScreen> ukkImpulseAction(const ScreenSpec& spec) {
    // Both arguments are ignored and the result is 0 whatever the impulse does.
    return std::make_unique<CUIAction>(spec.title, [](int, std::int32_t) {
        sensors::dps::coordCorrectionImpuls();
        return 0;
    });
}
std::unique_ptr<CUIScreen> coordViewScr(const ScreenSpec& spec) {
    return std::make_unique<CCoordViewScr>(spec.title);
}

}  // namespace ui::entry
