// The menu entries of the timetable screens.
#include "ui/menus/entries.h"

#include <memory>

#include "ui/core/items.h"
#include "ui/schedule/route_time_screen.h"
#include "ui/schedule/station_times.h"

namespace ui::entry {

std::unique_ptr<CUIScreen> routeTimeScr(const ScreenSpec& spec) {
    return std::make_unique<CRouteTimeScr>(spec.title);
}
std::unique_ptr<CUIScreen> routeStartTimeDlg(const ScreenSpec& spec) {
    return std::make_unique<CRouteStartTimeDlg>(spec.title);
}
// The filling function is handed over without being called here, so this factory reads no
// timetable itself. Unlike the two entries above, this one also passes on the spec's mask.
std::unique_ptr<CUIScreen> stationTimesList(const ScreenSpec& spec) {
    return std::make_unique<CUIListWindow>(spec.title, fillStationTimesList, 0, spec.mask);
}

}  // namespace ui::entry
