// The parts of the driver interface not built yet answer as they do with nothing to show: no menus, and no cab
// display suppliers. The file goes when they come.
#include <string_view>

#include "facades/drivers.h"
#include "facades/ui.h"
#include "kernel/sync/event.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"

// Menus: the screens and switch functions of the parts not built yet. A screen answers null, so its line is left
// out; a switch reports off and switches nothing.
namespace ui {
namespace entry {
std::unique_ptr<CUIScreen> asoupTrainConfirmScr(const ScreenSpec&, bool) {
    return nullptr;
}
}  // namespace entry
}  // namespace ui
namespace ui::entry {
std::unique_ptr<CUIScreen> simStateScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> lorkModemScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> asoupTrainUpdateScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> asoupTrainScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> asoupCoachesScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> asoupTestScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> asoupDriverScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> gpsDataScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> asoupRequestsScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> trainAheadScr(const ScreenSpec&) {
    return nullptr;
}
std::unique_ptr<CUIScreen> asoupLimitsScr(const ScreenSpec&) {
    return nullptr;
}
}  // namespace ui::entry
