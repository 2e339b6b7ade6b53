#pragma once
// Small routes built in code for the tests of the current route: one continuous part of 10 km, kilometres 1 to 11.
// Names are code page 1251, as the route database holds them.
#include <memory>
#include <string>

#include "kernel/util/cp1251.h"
#include "storage/records/units.h"
#include "storage/route/work_devision.h"

namespace storage::test {

constexpr double kmh(double v) {
    return v / 3.6;
}

/// m, where a point of the loaded route lies once it is current.
constexpr double kShift = 3500.0;
constexpr double kRawLength = 10000.0;

/// Route `number` of the on-board database: profile, plan, permanent limits of 80 km/h with 60 km/h over
/// [4000, 6000), signals at 2000, 4000 and 8000, stations at 1000 (control point, departure at 0) and 6000.
inline std::unique_ptr<CWorkDevision> smallRoute(std::uint32_t number = 7) {
    auto wd = std::make_unique<CWorkDevision>();
    wd->setRouteId(LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), number, 1));
    wd->setRouteName(std::string("Малая"_cp));
    wd->addContPartDescr(SContPartDescr(1, 0, 1, 1, kRawLength, 11, 1));
    wd->chuProfiles_0().add(CProfilChunk(0, 0));
    wd->chuProfiles_0().add(CProfilChunk(5000, 500));
    wd->chuProfiles_0().add(CProfilChunk(kRawLength, 0));
    wd->chuPlans().add(CPlanChunk(0, 0));
    wd->chuPlans().add(CPlanChunk(kRawLength, 0));
    wd->secAllPermanentVelLims().add(CVelLim(0, 4000, kmh(80), 0));
    wd->secAllPermanentVelLims().add(CVelLim(4000, 6000, kmh(60), 0));
    wd->secAllPermanentVelLims().add(CVelLim(6000, kRawLength, kmh(80), 0));
    for (double x : {2000.0, 4000.0, 8000.0}) wd->spoSvetofors().add(CSvetofor(x, 0, 0, ""));
    wd->spoStations().add(CStation(1000, std::string("Первая"_cp), 0, 0, true, 1, 100000));
    wd->spoStations().add(CStation(6000, std::string("Вторая"_cp), 600, 660, false, 2, 200000));
    wd->setSchedule(std::make_unique<CSchedule>(0, 0));
    return wd;
}

}  // namespace storage::test
