/*
 * Offers the routes that can be chosen and turns a chosen item into the current route. A
 * RouteListItem carries the choice between the two halves: the list functions fill in its source,
 * ids or file path, and readRoute branches on the source to build a fresh CWorkDevision. loadRoute
 * then saves a copy if the item could not be reloaded later and passes ownership of the route to
 * construct. preload has to come first, because database items and the work division texts depend
 * on the tables it fills.
 */
#include "storage/loading/route_list.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "facades/rt.h"
#include "facades/ui.h"
#include "kernel/error.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/paths.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "platform/files.h"
#include "storage/current/route_db.h"
#include "storage/loading/auto_choice_route.h"
#include "storage/loading/database.h"
#include "storage/loading/route_builder.h"
#include "storage/loading/timetable.h"
#include "storage/names/route_names.h"
#include "storage/queries/route_queries.h"

namespace storage {

namespace {

constexpr int kDescriptionWidth = 15;
constexpr int kMinFirstWidth = 8;
constexpr int kMinSecondWidth = 7;
constexpr int kOverlayColumn = 0;
constexpr int kOverlayRow = 5;

void requireRoutes() {
    if (data_loader::routes().m_routes.empty()) throw kernel::Error("Routes not loaded");
}

void appendDatabaseRoutes(RouteList& list) {
    for (const CRoute& r : data_loader::routes().m_routes) {
        const auto divisions = getWdDescriptions(r.m_RouteId);
        const auto route = static_cast<std::uint32_t>(r.m_RouteId);
        // A route with exactly one work division is listed as that division and can be loaded
        // directly. With none or several, the entry shows the route name and carries
        // kNoWorkDivision, leaving the division open.
        if (divisions.size() == 1) {
            list.emplace_back(divisions[0].text, makeRouteListItem(RouteListItem::Database, route,
                                                                   static_cast<std::uint32_t>(divisions[0].id)));
        } else {
            list.emplace_back(r.m_RouteName, makeRouteListItem(RouteListItem::Database, route, kNoWorkDivision));
        }
    }
}

std::string extensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    // Lower case makes "line.WDB" take the binary branch too; a path without a dot yields an empty
    // extension and is read as text.
    return dot == std::string::npos ? std::string() : util::toLower(path.substr(dot + 1));
}

void readRouteFile(const std::string& path, CWorkDevision& route) {
    auto bytes = platform::fs::readFile(path);
    if (!bytes) throw kernel::Error("Can't open file " + path);
    if (extensionOf(path) == "wdb") {
        util::bitstream bs;
        // The bitstream only points into `bytes`, which therefore has to live until the scan is
        // over. The size field is 32 bits wide, hence the clamp before the cast.
        bs.buffer = reinterpret_cast<std::uint8_t*>(bytes->data());
        bs.size = static_cast<std::uint32_t>(std::min<std::size_t>(bytes->size(), UINT32_MAX));
        route.scan(bs);
    } else {
        std::istringstream in(std::move(*bytes));
        route.scan(in);
        if (in.fail()) throw kernel::Error("Damaged file " + path);
    }
    // The schedule set here is for today with a start of 0.
    route.setSchedule(std::make_unique<CSchedule>(datetime::todayJulianDay(), 0));
}

/// Keeps the overlay on the display for the scope.
class LoadingOverlay {
public:
    explicit LoadingOverlay(bool shown)
        : _handle(shown ? ui::addAdornment(kOverlayColumn, kOverlayRow, " загрузка данных... "_cp, true) : 0) {}
    ~LoadingOverlay() {
        // Handle 0 stands for "nothing shown". The destructor also runs when loading throws, so
        // the overlay does not stay on the display after an error.
        if (_handle != 0) ui::removeAdornment(_handle);
    }
    // A copy would remove the same adornment twice.
    LoadingOverlay(const LoadingOverlay&) = delete;
    LoadingOverlay& operator=(const LoadingOverlay&) = delete;

private:
    int _handle;
};

}  // namespace

std::vector<WdDescription> getWdDescriptions(int route) {
    std::vector<WdDescription> out;
    for (const CStationRow& row : data_loader::workDivisions()) {
        if (row.RouteId != route) continue;
        const std::string name1 = getStationNameById(row.St1id);
        const std::string name2 = getStationNameById(row.St2id);
        const int len1 = static_cast<int>(util::stripBlanks(name1).size());
        const int len2 = static_cast<int>(util::stripBlanks(name2).size());
        // Each name gets the room the other leaves of 15 characters, but not less than its
        // minimum. Lengths 6 and 12 give widths 8 and 9; lengths 12 and 10 would leave 5 and 3, so
        // the minimums 8 and 7 apply.
        const int width1 = std::max(kDescriptionWidth - len2, kMinFirstWidth);
        const int width2 = std::max(kDescriptionWidth - len1, kMinSecondWidth);
        out.push_back({shortenName(name1, width1) + "-" + shortenName(name2, width2), row.Id});
    }
    return out;
}

RouteList getRouteList(bool& near, bool all) {
    auto& log = logs::get(logs::App);
    log << "getRouteList...." << (all ? "all" : "not all") << std::endl;
    // Cleared before anything can throw, so the caller never sees a stale true.
    near = false;
    RouteList list;
    const std::string directory = kernel::getPath(kernel::kPathDatabase);
    // Route files are listed in both modes. The item keeps the full path, which readRouteFile
    // opens later, while the visible text is the bare file name.
    for (const char* pattern : {"*.wd", "*.wdb"})
        for (const std::string& name : platform::fs::list(directory, pattern))
            list.emplace_back(name, makeRouteListItem(RouteListItem::RouteFile, 0, 0, directory + name));
    requireRoutes();
    if (!all) {
        log << "theAutoChoiceRoute().getNearRouteList()...." << std::endl;
        RouteList nearRoutes = theAutoChoiceRoute().getNearRouteList();
        if (!nearRoutes.empty()) {
            // Near routes go ahead of the files and replace the full database list. If there are
            // none, the function falls through and lists every database route, with near still
            // false.
            list.insert(list.begin(), nearRoutes.begin(), nearRoutes.end());
            near = true;
            log << "...storage::getRouteList() " << list.size() << " routes" << std::endl;
            return list;
        }
    }
    appendDatabaseRoutes(list);
    log << "...storage::getRouteList() " << list.size() << " routes" << std::endl;
    return list;
}

RouteList getRouteListOnlyBBD() {
    logs::get(logs::App) << "getRouteListOnlyBBD...." << std::endl;
    RouteList list;
    // Unlike getRouteList, this does not require loaded tables: an empty route table gives an
    // empty list.
    appendDatabaseRoutes(list);
    return list;
}

RouteListItem findRouteByName(const std::string& name) {
    requireRoutes();
    const std::string wanted = util::stripBlanks(name);
    for (const CRoute& r : data_loader::routes().m_routes) {
        // Both names are compared after stripBlanks, and the first match in table order is
        // returned.
        if (util::stripBlanks(r.m_RouteName) != wanted) continue;
        const auto divisions = getWdDescriptions(r.m_RouteId);
        return makeRouteListItem(RouteListItem::Database, static_cast<std::uint32_t>(r.m_RouteId),
                                 divisions.size() == 1 ? static_cast<std::uint32_t>(divisions[0].id) : kNoWorkDivision);
    }
    return makeRouteListItem(RouteListItem::None);
}

std::unique_ptr<CWorkDevision> readRoute(const RouteListItem& item) {
    auto route = std::make_unique<CWorkDevision>();
    switch (item.source) {
        case RouteListItem::Database:
            data_loader::loadRoute(static_cast<int>(item.first), static_cast<int>(item.second), *route);
            break;
        case RouteListItem::RouteFile:
            readRouteFile(item.text, *route);
            break;
        case RouteListItem::NotChosen:
            data_loader::buildEmptyRoute(*route);
            if (!item.text.empty()) route->setRouteName(item.text);
            break;
        case RouteListItem::Remote:
            rt::loadRemoteRoute(*route);
            break;
        // Sources without a reader end here, including the None item that findRouteByName returns
        // for an unknown name.
        default:
            throw kernel::Error("Invalid route database type");
    }
    return route;
}

void loadRoute(RouteListItem item, bool saveSwap) {
    // Declared first, so it is destroyed last and the overlay covers reading, the swap copy and
    // construct alike.
    const LoadingOverlay overlay(item.source != RouteListItem::MpsuId && item.source != RouteListItem::Remote);
    // If reading throws, neither the swap file nor the current route is touched by this function.
    std::unique_ptr<CWorkDevision> route = readRoute(item);
    if (saveSwap && !isReloadable(item)) {
        // The restart recovery reloads such a route from this copy.
        std::ostringstream text;
        // The copy has to be printed before construct, because the move leaves `route` empty.
        route->print(text);
        // A failed write would leave the restore a stale route: it is reported as every kept file's write is.
        const std::string path = kernel::getPath(kernel::kPathData) + "wd.swp";
        kernel::noteWrite(path, platform::fs::writeFileAtomic(path, text.str()));
    }
    construct(std::move(route));
}

void loadRoute(const RouteListItem& item) {
    loadRoute(item, true);
}

void cancelRtRouteLoading() {
    rt::cancelRouteTransfer();
}

void preload() {
    // The tables are emptied first so that a repeated preload does not append to the rows of the
    // previous one.
    data_loader::createTables();
    setDatabaseKind(1);
    data_loader::loadDatabase();
    const auto d = data_loader::descriptions();
    // The numbers exist only once loadDatabase has read the header; if it throws, they are not set
    // and the automatic choice is not initialised.
    setDatabaseNumbers(static_cast<std::uint32_t>(d[1]), static_cast<std::uint32_t>(d[2]),
                       static_cast<std::uint32_t>(d[3]));
    theAutoChoiceRoute().init();
}

}  // namespace storage
