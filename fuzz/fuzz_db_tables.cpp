// The route database's text tables and part files on any text: the first byte picks the reader, the rest is its file.
// Each reader fills what it can and leaves the stream failed; none reserves room for records that are not there.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "storage/records/db_tables.h"
#include "storage/records/station_names.h"
#include "storage/route/cont_part.h"

namespace {

template <class Row>
void readRows(std::istream& in) {
    Row row;
    for (int i = 0; i < 1000 && in >> row; ++i) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace storage;
    if (size == 0) return 0;
    setStationNames({});
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::ostringstream out;
    switch (data[0] % 8) {
        case 0: {
            CContPart part;
            part.scan(in);
            part.print(out);
            part._print(out, 1);
            break;
        }
        case 1: {
            CRouteSet routes;
            routes.scan(in);
            routes.print(out);
            routes._print(out, 0);
            break;
        }
        case 2:
            readRows<CStationName>(in);
            break;
        case 3:
            readRows<CSched>(in);
            break;
        case 4:
            readRows<CSchedBnd>(in);
            break;
        case 5:
            readRows<CStationRow>(in);
            break;
        case 6:
            readRows<CBindRoute2Cp>(in);
            break;
        default: {
            *contPartFileLayout = true;
            SContPartDescr part;
            in >> part;
            *contPartFileLayout = false;
            part.print(out);
            break;
        }
    }
    return 0;
}
