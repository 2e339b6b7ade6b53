// The text route form on any text, as "wd.swp" or a route file may hold it: the reader fills what it can read and
// leaves the stream failed, or refuses an unknown database type; the result can be post-processed and written back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "kernel/error.h"
#include "storage/records/station_names.h"
#include "storage/route/work_devision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace storage;
    setStationNames({});
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CWorkDevision route;
    try {
        route.scan(in);
    } catch (const kernel::Error&) {
        return 0;  // an unknown database type
    }
    route.sortDevision();
    route.CalcLength();
    route.chuProfiles() = route.chuProfiles_0();
    route.mergePlan2Profile();
    if (!route.getContPartDescr().empty()) route.extendProfile(3500, 20000);
    route.makePermanentVLims(1);
    std::vector<vlims::DinamicVelLimElem> none;
    route.mergeVLims(none, 700, 1, 25.0);
    std::ostringstream out;
    route.print(out);
    route._print(out, 0);
    return 0;
}
