// The loader's readers of whole files on any bytes: the first byte picks the reader, the rest is its file. Tables are
// read with their counts, the radio timetable with a matching check value (so that its content is what gets read),
// and route files in the text and the binary form. Each either reads the file or refuses it with an error; none
// reserves room for records that are not there.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "kernel/settings/paths.h"
#include "kernel/util/crc.h"
#include "platform/files.h"
#include "storage/loading/pers_set.h"
#include "storage/loading/route_list.h"
#include "storage/loading/timetable.h"
#include "storage/names/route_names.h"
#include "storage/records/station_names.h"
#include "temporary_home.h"

namespace {

template <class Row>
void readTable(const std::string& file) {
    std::istringstream in(file);
    storage::CPersSet<Row> set;
    set.scan(in);
    std::ostringstream out;
    set._print(out, 0);
}

void readRouteFile(const std::string& name, const std::string& file) {
    const std::string path = kernel::getPath(kernel::kPathDatabase) + name;
    if (!platform::fs::writeFileAtomic(path, file)) return;
    try {
        storage::readRoute(storage::makeRouteListItem(storage::RouteListItem::RouteFile, 0, 0, path));
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready =
        !fuzz::temporaryHome().empty() && platform::fs::makeDirectory(kernel::getPath(kernel::kPathDatabase));
    if (size == 0 || !ready) return 0;
    storage::setStationNames({});
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
        case 0:
            readTable<CSched>(file);
            break;
        case 1:
            readTable<CStationRow>(file);
            break;
        case 2:
            readTable<CStationName>(file);
            break;
        case 3: {
            const std::string directory = kernel::getPath(kernel::kPathData);
            platform::fs::writeFileAtomic(directory + "SchedEos.dat", file);
            platform::fs::writeFileAtomic(
                directory + "SchedEos.crc",
                std::to_string(util::crc16(file.data(), static_cast<std::uint32_t>(file.size()))));
            storage::CPersSet<CSched> records;
            std::uint8_t error = 0;
            storage::loadSchedRadiofromSchedEos(records, error);
            break;
        }
        case 4:
            readRouteFile("fuzz.wd", file);
            break;
        default:
            readRouteFile("fuzz.wdb", file);
            break;
    }
    return 0;
}
