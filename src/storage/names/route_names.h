#pragma once
/// The route-list entry that says where a route comes from, the error the route loader throws, the text forms of the
/// identifiers and entries (one for files, one for people), and the file names derived from them. Plain values and
/// free functions; the name functions read the current route without a lock of their own.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "facades/storage.h"
#include "storage/route/loaded_route_id.h"

namespace storage {

/// Entries of the route list (`RouteListItem`, declared with the facade): equal when of one kind and, for a database
/// route, the same numbers, for an MPSU route or a file the same text. "Invalid route database type" above kind 5.
bool operator==(const RouteListItem& a, const RouteListItem& b);
/// The route can be loaded again from its source: a database route, a file, the unnamed empty route.
bool isReloadable(RouteListItem item);
RouteListItem makeRouteListItem(std::int32_t source, std::uint32_t first = 0, std::uint32_t second = 0,
                                std::string text = {});

/// The entry that loads the route of an identifier: the empty route for type 3, the database route when the id is of
/// the current on-board database, else undefined.
RouteListItem routeListItemFromId(const LoadedRouteId& id);

/// What the route loader throws.
class LoadError {
public:
    LoadError(std::int32_t first, std::int32_t second, std::string message, bool flag)
        : _first(first), _second(second), _flag(flag), _message(std::move(message)) {}
    virtual ~LoadError() = default;
    virtual std::string text() const { return _message; }
    std::int32_t first() const { return _first; }
    std::int32_t second() const { return _second; }
    bool flag() const { return _flag; }

private:
    std::int32_t _first;
    std::int32_t _second;
    bool _flag;
    std::string _message;
};

/// Machine form: "undef"; "data", first, second; "mpsuid" and the first text; "wdfile" and the second text (each text
/// as its length, a tab and its bytes); "dummy". Kind 4 writes nothing.
void printRouteListItem(std::ostream& os, const RouteListItem& item);
/// "Invalid route type" for another word.
void scanRouteListItem(std::istream& is, RouteListItem& item);

/// Texts for people.
void describeDatabaseId(std::ostream& os, const DatabaseId& id);
void describeLoadedRouteId(std::ostream& os, const LoadedRouteId& id);
void describeRouteListItem(std::ostream& os, const RouteListItem& item);

/// The route-cache file of a key in the cache directory; empty for database types other than 1 and 2.
std::string getDatabaseFileName(const LoadedRouteId& id);
bool databaseFileExists(const LoadedRouteId& id);
/// The current route's name; empty without a route.
std::string getRouteName();
/// The schedule cache of the current route ("_scd.swp" without a route), and whether it opens.
std::string scheduleCacheFileName();
bool probeScheduleCache();

namespace train {
/// Queues the write of a train file: 0 the own train, 1 the distributed-traction train; another value nothing. A write
/// that fails is tried again 5 s later, until one is written.
void saveDelayed(int which);
}  // namespace train

}  // namespace storage
