#pragma once
// The small route of the storage tests with three stations of its own: 1000 m (the first, a control point, no times),
// 5000 m (passing, 300 s after the route start) and 8000 m (a stop from 600 to 660 s); route coordinates 3500 m
// further on.
#include <memory>
#include <string>

#include "kernel/util/cp1251.h"
#include "storage/small_route.h"

namespace kelvo::test {

inline std::unique_ptr<storage::CWorkDevision> threeStations() {
    auto wd = storage::test::smallRoute();
    wd->spoStations().clear();
    wd->spoStations().add(storage::CStation(1000, std::string("Первая"_cp), 0, 0, true, 1, 100000));
    wd->spoStations().add(storage::CStation(5000, std::string("Промежуточная"_cp), 300, 300, false, 2, 200000));
    wd->spoStations().add(storage::CStation(8000, std::string("Конечная"_cp), 600, 660, false, 3, 345600));
    return wd;
}

}  // namespace kelvo::test
