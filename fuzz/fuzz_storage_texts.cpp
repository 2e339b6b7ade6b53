// The text readers of the route database's own small files on any text: the dynamic-limit cache (a damaged file
// gives its complete limits), route-list entries and loaded-route identifiers (an unknown word is refused).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "kernel/error.h"
#include "storage/cache/dyn_vlims_cache.h"
#include "storage/names/route_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace storage;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        std::ostringstream out;
        vlims::writeDynVlims(out, vlims::readDynVlims(in));
    }
    try {
        std::istringstream in(text);
        RouteListItem item;
        scanRouteListItem(in, item);
        std::ostringstream out;
        printRouteListItem(out, item);
        describeRouteListItem(out, item);
    } catch (const kernel::Error&) {
    }
    try {
        std::istringstream in(text);
        LoadedRouteId id;
        scanLoadedRouteId(in, id);
        std::ostringstream out;
        describeLoadedRouteId(out, id);
        out << getDatabaseFileName(id) << vlims::getDynVlimsCacheName(id, text);
    } catch (const kernel::Error&) {
    }
    return 0;
}
