#pragma once
// Routes built in code for the motion model's tests: one continuous part, a profile of given chunks, permanent speed
// limits and stations with their timetable, published as the current route (which builds the integrator for it) with
// the own train set first.
#include <memory>
#include <utility>
#include <vector>

#include "facades/integrator.h"
#include "integrator/train/train.h"
#include "storage/current/route_db.h"
#include "storage/records/units.h"
#include "storage/route/work_devision.h"
#include "support/installation.h"

namespace kelvo::test {

constexpr double kmh(double v) {
    return v / 3.6;
}

/// m: the loaded route begins this far into the current one (the profile is extended before it).
constexpr double kRouteShift = 3500.0;

struct Limit {
    double begin, end, v;  // m of the raw route, m/s
};
struct Gradient {
    double begin;  // m of the raw route
    int u;         // hundredths of a per mille, positive uphill
};

class MotionRouteFixture : public InstallationFixture {
protected:
    /// 50 coaches of 4000 t in all, 840 m of consist.
    static void setTrain() { integrator::train::single().ReInit(50, 60, 4000, 6, 0, 200, true); }

    static void loadRoute(double length, const std::vector<Gradient>& profile, const std::vector<Limit>& limits,
                          const std::vector<storage::CStation>& stations = {}) {
        auto wd = std::make_unique<storage::CWorkDevision>();
        wd->addContPartDescr(storage::SContPartDescr(1, 0, 1, 1, length, 1 + static_cast<int>(length / 1000), 1));
        for (const Gradient& g : profile) wd->chuProfiles_0().add(storage::CProfilChunk(g.begin, g.u));
        wd->chuProfiles_0().add(storage::CProfilChunk(length, 0));
        wd->chuPlans().add(storage::CPlanChunk(0, 0));
        wd->chuPlans().add(storage::CPlanChunk(length, 0));
        for (const Limit& l : limits) wd->secAllPermanentVelLims().add(storage::CVelLim(l.begin, l.end, l.v, 0));
        for (const storage::CStation& st : stations) wd->spoStations().add(st);
        if (!stations.empty()) wd->setSchedule(std::make_unique<storage::CSchedule>(0, 0));
        storage::construct(std::move(wd));
    }
};

}  // namespace kelvo::test
