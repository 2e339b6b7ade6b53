// Route-list entries, the loader's error, identifier texts and derived file names.
#include "storage/names/route_names.h"

#include <istream>
#include <ostream>

#include "kernel/error.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/paths.h"
#include "kernel/util/format.h"
#include "platform/files.h"
#include "storage/current/route_db.h"
#include "storage/forms/text_codec.h"
#include "storage/route/schedule.h"

namespace storage {

namespace {

// Added to year words that count from 2000, so a word of 24 prints as 2024. getDatabaseFileName()
// leaves it out and puts the bare word in the name.
constexpr unsigned kYearBase = 2000;

/// The route-list word of each kind that has one.
const char* kindWord(std::int32_t source) {
    switch (source) {
        case RouteListItem::None:
            return "undef";
        case RouteListItem::Database:
            return "data";
        case RouteListItem::MpsuId:
            return "mpsuid";
        case RouteListItem::RouteFile:
            return "wdfile";
        case RouteListItem::NotChosen:
            return "dummy";
        // Remote and any unknown number end here. The null tells printRouteListItem() to write
        // nothing, so the list never gets an entry without its word.
        default:
            return nullptr;
    }
}

}  // namespace

bool operator==(const RouteListItem& a, const RouteListItem& b) {
    // Comes before the switch, so two different kinds are merely unequal even when one is unknown;
    // the throw needs the same unknown kind on both sides.
    if (a.source != b.source) return false;
    switch (a.source) {
        case RouteListItem::None:
        case RouteListItem::Remote:
        case RouteListItem::NotChosen:
            // The other fields are not looked at, so a NotChosen entry with a text equals one
            // without, although isReloadable() tells the two apart.
            return true;
        case RouteListItem::Database:
            return a.first == b.first && a.second == b.second;
        case RouteListItem::MpsuId:
        case RouteListItem::RouteFile:
            return a.text == b.text;
        default:
            throw kernel::Error("Invalid route database type");
    }
}

bool isReloadable(RouteListItem item) {
    return item.source == RouteListItem::Database || item.source == RouteListItem::RouteFile ||
           (item.source == RouteListItem::NotChosen && item.text.empty());
}

RouteListItem makeRouteListItem(std::int32_t source, std::uint32_t first, std::uint32_t second, std::string text) {
    RouteListItem item;
    item.source = source;
    item.first = first;
    item.second = second;
    item.text = std::move(text);
    return item;
}

RouteListItem routeListItemFromId(const LoadedRouteId& id) {
    if (id.type() == DatabaseId::Dummy) return makeRouteListItem(RouteListItem::NotChosen);
    // Route numbers mean something only inside their own database. An id from another database, or
    // an MPSU id, therefore becomes None instead of an entry that could load a different route.
    if (id.type() == DatabaseId::Data && id.database() == getDatabaseId())
        return makeRouteListItem(RouteListItem::Database, id.routeNumber(), id.workDivisionNumber());
    return makeRouteListItem(RouteListItem::None);
}

void printRouteListItem(std::ostream& os, const RouteListItem& item) {
    const char* word = kindWord(item.source);
    // Tested before the first write, so a kind without a word leaves the stream untouched.
    if (word == nullptr) return;
    os << word;
    // Numbers 12 and 3 give "data", a tab, "12", a tab, "3"; scanRouteListItem() splits them again
    // at the white space.
    if (item.source == RouteListItem::Database) os << '\t' << item.first << '\t' << item.second;
    if (item.source == RouteListItem::MpsuId) {
        os << '\t';
        printString(os, item.text);
    }
    if (item.source == RouteListItem::RouteFile) {
        os << '\t';
        printString(os, item.text);
    }
}

void scanRouteListItem(std::istream& is, RouteListItem& item) {
    std::string word;
    // At the end of the stream the item keeps its old value, and the stream state tells the caller
    // why.
    if (!(is >> word)) return;
    // Everything is read into a local entry first, so an unknown word throws with the caller's
    // item unchanged.
    RouteListItem read;
    if (word == "undef") {
        read.source = RouteListItem::None;
    } else if (word == "data") {
        read.source = RouteListItem::Database;
        is >> read.first >> read.second;
    } else if (word == "mpsuid") {
        read.source = RouteListItem::MpsuId;
        scanString(is, read.text);
    } else if (word == "wdfile") {
        read.source = RouteListItem::RouteFile;
        scanString(is, read.text);
    } else if (word == "dummy") {
        read.source = RouteListItem::NotChosen;
    } else {
        throw kernel::Error("Invalid route type");
    }
    // Numbers that could not be read do not stop this assignment; a caller has to check the stream
    // before it uses the item.
    item = std::move(read);
}

void describeDatabaseId(std::ostream& os, const DatabaseId& id) {
    const auto& w = id.words;
    switch (id.type()) {
        case DatabaseId::Undef:
            os << "undef";
            break;
        case DatabaseId::Data:
            // Day, month and year lie in words 1, 2 and 3 and are printed in reverse, padded with
            // zeros to a fixed width.
            os << util::format("%.4u-%.2u-%.2u", kYearBase + w[3], w[2], w[1]);
            break;
        case DatabaseId::MpsuId:
            // Words 4 and 5 holding 3 and 12 give "3.12-MPSUiD".
            os << w[4] << "." << w[5] << "-MPSUiD";
            break;
        case DatabaseId::Dummy:
            os << "dummy";
            break;
        default:
            os << "???";
    }
}

void describeLoadedRouteId(std::ostream& os, const LoadedRouteId& id) {
    describeDatabaseId(os, id.database());
    const auto& w = id.words;
    // The database text is already out; this adds what sets one route apart within it. Undefined
    // and dummy ids get no addition.
    if (id.type() == DatabaseId::Data) os << " (" << w[6] << "," << w[7] << ")";
    // Word 8 comes first, then the load time: words 9 to 11 hold day, month and year, words 12 to
    // 14 hours, minutes and seconds.
    if (id.type() == DatabaseId::MpsuId)
        os << " loaded on " << w[8] << " "
           << util::format("%.4u-%.2u-%.2u %.2u:%.2u:%.2u", kYearBase + w[11], w[10], w[9], w[12], w[13], w[14]);
}

void describeRouteListItem(std::ostream& os, const RouteListItem& item) {
    switch (item.source) {
        case RouteListItem::None:
            os << "undef";
            break;
        case RouteListItem::Database:
            os << "(" << item.first << "," << item.second << ")";
            break;
        case RouteListItem::MpsuId:
            os << '"' << item.text << "\"(MPSUiD)";
            break;
        case RouteListItem::RouteFile:
            os << '"' << item.text << '"';
            break;
        case RouteListItem::NotChosen:
            os << "dummy";
            break;
        // Unlike the comparison, this does not throw on an unknown kind, so a message can be built
        // about any entry.
        default:
            os << "???";
    }
}

std::string getDatabaseFileName(const LoadedRouteId& id) {
    const auto& w = id.words;
    // The name is appended directly, so the configured path has to end with its own separator.
    const std::string dir = kernel::getPath(kernel::kPathDatabaseCache);
    // Words 3, 2, 1 and 6 holding 5, 4, 3 and 17 give "05_04_03_17.dat". Word 7 is not part of the
    // name, so ids that differ only there share one file.
    if (id.type() == DatabaseId::Data) return dir + util::format("%.2u_%.2u_%.2u_%u.dat", w[3], w[2], w[1], w[6]);
    if (id.type() == DatabaseId::MpsuId)
        return dir + util::format("%u_%u_%u_%u_%u_%u_%u_%u.dat", w[7], w[4], w[5], w[8], w[9], w[10], w[11], w[12]);
    // The empty name means that this kind of id has no cache file; databaseFileExists() relies on
    // it.
    return {};
}

bool databaseFileExists(const LoadedRouteId& id) {
    const std::string name = getDatabaseFileName(id);
    platform::fs::File file;
    // Existence is judged by opening for reading, so a file that cannot be read counts as absent.
    // The empty name is ruled out before the open.
    return !name.empty() && file.open(name, platform::fs::File::Mode::Read);
}

std::string makeDataPath(std::string_view name) {
    return kernel::getPath(kernel::kPathDatabase) + std::string(name);
}

std::string getRouteName() {
    // Taken once, so the test and the call use the same route even if the current one is switched
    // in between.
    const RouteRef wd = getCurrentWd();
    return wd ? wd->getRouteName() : std::string();
}

std::string scheduleCacheFileName() {
    const RouteRef wd = getCurrentWd();
    const std::string dir = kernel::getPath(kernel::kPathDatabase);
    // A default id and an empty name stand for the missing route, so the caller gets a usable name
    // in this case too.
    if (!wd) return scheduleCacheFileName(LoadedRouteId(), {}, dir);
    return scheduleCacheFileName(wd->getRouteId(), wd->getRouteName(), dir);
}

bool probeScheduleCache() {
    const RouteRef wd = getCurrentWd();
    const std::string dir = kernel::getPath(kernel::kPathDatabase);
    // Passes the same id, name and directory as scheduleCacheFileName(), so both speak of the same
    // file; a change to one has to be made in the other.
    if (!wd) return probeScheduleCache(LoadedRouteId(), {}, dir);
    return probeScheduleCache(wd->getRouteId(), wd->getRouteName(), dir);
}

namespace train {

// A save that failed (a full disk) is queued again: the consist is only in memory, and without a later change nothing
// else would write it before a power cut.
void saveDelayed(int which) {
    if (which == 0)
        DWriter::add(DWriter::kOwnTrainItem, [] {
            if (!saveSingleNow()) saveDelayed(0);
        });
    // Each train has a queue item of its own and its retry passes its own number, so a failing
    // write of one does not queue the other again.
    if (which == 1)
        DWriter::add(DWriter::kRtTrainItem, [] {
            if (!saveRtNow()) saveDelayed(1);
        });
}

}  // namespace train

}  // namespace storage
