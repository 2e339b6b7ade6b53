#pragma once
/// The routes offered for choice (route files of the data directory and the routes of the on-board database), the
/// look-up of a route by its name, and the loading of a chosen route, which ends in its construction as the current
/// route. Runs in the caller's thread (the start-up wizard's route loader, the restart recovery, the route manager of
/// distributed traction); two loads never run at once. The database tables are read without a lock.
#include <string>
#include <utility>
#include <vector>

#include "facades/storage.h"
#include "storage/route/work_devision.h"

namespace storage {

/// Entries of the route list: the text shown and what loads it.
using RouteList = std::vector<std::pair<std::string, RouteListItem>>;

/// A work division as the route list shows it: "first station-last station" and its number.
struct WdDescription {
    std::string text;
    std::int32_t id = 0;
};

/// The work-division number of a database route with several divisions, none chosen.
constexpr std::uint32_t kNoWorkDivision = static_cast<std::uint32_t>(-1);

/// Route files ("*.wd" before "*.wdb") and then every route of the database; `near` false. Throws "Routes not
/// loaded" when the database holds no route. With `all` false and routes near the train's GPS position, those come
/// first, then the route files and nothing else, and `near` is true.
RouteList getRouteList(bool& near, bool all);
/// The database's routes only; empty without them.
RouteList getRouteListOnlyBBD();
std::vector<WdDescription> getWdDescriptions(int route);
/// The first route whose name equals the given one, blanks and tabs aside; kind 0 when none. Throws "Routes not
/// loaded".
RouteListItem findRouteByName(const std::string& name);

/// Reads the route of an entry, for `loadRoute`. Throws kernel::Error: the loader's errors, "Can't open file " and
/// the path, "Damaged file " and the path (a text route file that cannot be read whole), the bit stream's "length!"
/// (a binary route file that ends early), "Invalid route database type"; nothing is kept then.
std::unique_ptr<CWorkDevision> readRoute(const RouteListItem& item);
/// Reads the route and makes it current; with `saveSwap`, a route that cannot be read again from its source is
/// first written to "wd.swp". The overlay " загрузка данных... " is on the display while it runs. On failure the
/// current route stays.
void loadRoute(RouteListItem item, bool saveSwap);
/// Asks the route transfer from the other locomotive to stop.
void cancelRtRouteLoading();

}  // namespace storage
