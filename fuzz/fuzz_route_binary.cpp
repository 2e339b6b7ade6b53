// The binary route form on any bytes, as a route cache file or a route from the other locomotive may hold them: the
// reader either fills a route or stops with "length!", and what it read can be copied and written back.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "kernel/error.h"
#include "storage/records/station_names.h"
#include "storage/route/work_devision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace storage;
    setStationNames({});
    std::vector<std::uint8_t> bytes(data, data + size);
    util::bitstream in;
    in.buffer = bytes.data();
    in.size = static_cast<std::uint32_t>(bytes.size());
    CWorkDevision route;
    try {
        route.scan(in);
    } catch (const kernel::Error&) {
        // a short stream; the records read before stay and are used below
    }
    route.CalcLength();
    CWorkDevision copy;
    copyDevisionPart(&copy, &route, 0, std::numeric_limits<double>::infinity(), 0, false);
    std::vector<std::uint8_t> out(bytes.size() * 2 + 64);
    util::bitstream back;
    back.buffer = out.data();
    back.size = static_cast<std::uint32_t>(out.size());
    try {
        copy.print(back);
    } catch (const kernel::Error&) {
        // what was read can need more bits written than it had (whole-metre steps of damaged coordinates)
    }
    return 0;
}
