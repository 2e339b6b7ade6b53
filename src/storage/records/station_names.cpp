/*
 * Keeps one station table for the whole process; each function fetches it through table() and
 * holds its lock until it returns. Results leave as ids or copies, so they stay usable after the
 * lock is released.
 */
#include "storage/records/station_names.h"

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"

namespace storage {

namespace {
struct StationTable {
    os::CMutex lock{"StationNames"};
    std::vector<CStationName> rows;
    int nextDynamicId = kFirstDynamicStationId;
};

// Built on first use, which C++ makes thread-safe for a local static.
StationTable& table() {
    static StationTable instance;
    return instance;
}
}  // namespace

int getStationIdByName(const std::string& name, int code, bool add) {
    StationTable& t = table();
    os::Lock guard(t.lock);
    for (const CStationName& row : t.rows)
        if (row.name == name && row.ECP == code) return row.Id;
    if (!add) return 0;
    // Still under the lock of the search above, so two threads asking for the same new station get
    // one id.
    const int id = t.nextDynamicId++;
    t.rows.emplace_back(id, name, code);
    logs::get(logs::Stor) << logs::Debug << "Dynamic station id " << id << ": " << name << " esr " << code << std::endl;
    return id;
}

void setStationNames(std::vector<CStationName> rows) {
    StationTable& t = table();
    os::Lock guard(t.lock);
    t.rows = std::move(rows);
    // Dynamic ids given out earlier lose their meaning here, as the next added station gets 10001
    // again.
    t.nextDynamicId = kFirstDynamicStationId;
}

std::vector<CStationName> stationNames() {
    StationTable& t = table();
    os::Lock guard(t.lock);
    return t.rows;
}

std::optional<CStationName> findStationName(const std::function<bool(const CStationName&)>& test, bool last) {
    StationTable& t = table();
    os::Lock guard(t.lock);
    std::optional<CStationName> found;
    for (const CStationName& row : t.rows) {
        if (!test(row)) continue;
        found = row;
        if (!last) break;
    }
    return found;
}

}  // namespace storage
