#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/storage.h"
#include "facades/virtrt.h"
#include "host/library_cab.h"
#include "host/link_log.h"
#include "host/tail_unit_rig.h"
#include "integrator/motion/motion.h"
#include "integrator/train/train.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"

namespace host {

TraceSample tripSample(LibraryCab& cab) {
    return onTheRoute(cab.sample());
}

std::optional<double> tripLimitAt(double x) {
    if (storage::getRouteNumbers().databaseType == 0) return std::nullopt;
    // The lowest of the route's limits (temporary ones and those of the cab signal merged in) and the operating
    // limit; beyond the route's limits (in the stretch kept after its end) none is known.
    if (const auto e = storage::vlims::findElem(x); e.found)
        return std::min(e.vel, storage::vlims::getOperatingVLimAt(x));
    return std::nullopt;
}

double tripBrakingDistance(double x, double v, double vEnd) {
    // The system's own forecast of a service braking (its first brake-pipe reduction) down to the speed.
    const auto forecast = integrator::getBrakeVEnd(x, v, vEnd, integrator::dummy_parray);
    return forecast.end.x - x;
}

TraceSample onTheRoute(TraceSample s) {
    s.automatic = controller::isAuto();
    // Without a route the queries answer 0, which is neither a limit nor a gradient.
    if (storage::getRouteNumbers().databaseType == 0) return s;
    s.limit = tripLimitAt(s.x);
    s.gradePermille = tripGradeAt(s.x);
    return s;
}

std::optional<double> tripGradeAt(double x) {
    if (storage::getRouteNumbers().databaseType == 0) return std::nullopt;
    // The profile as the route gives it, without the curves that the working profile adds.
    constexpr double kHundredthsPerPermille = 100.0;
    if (const int i = storage::profile::findIndexPureProfile(x); i >= 0) {
        try {
            return storage::profile::byIndexPureProfile(i).U / kHundredthsPerPermille;
        } catch (const std::out_of_range&) {
            // beyond the profile: unknown
        }
    }
    return std::nullopt;
}

bool SimulatedCab::automatic() {
    return controller::isAuto();
}

std::optional<double> SimulatedCab::gradeAt(double x) {
    return tripGradeAt(x);
}

std::vector<std::uint16_t> SimulatedCab::sounds() {
    // Each sound message plays the wave file named by its code.
    std::vector<std::uint16_t> codes;
    for (const std::string& path : platform::sim::playedSounds()) {
        // The system's paths may use either separator.
        const std::size_t slash = path.find_last_of("/\\");
        std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
        name = name.substr(0, name.find('.'));
        std::uint16_t code = 0;
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
        if (ec == std::errc{} && end == name.data() + name.size()) codes.push_back(code);
    }
    return codes;
}

std::optional<std::string> SimulatedCab::setTailUnitAnswering(bool on) {
    if (_tail == nullptr) return LibraryCab::setTailUnitAnswering(on);
    _tail->unit.setAnswering(on);
    return std::nullopt;
}

std::optional<int> SimulatedCab::tailUnitValve() {
    if (_tail == nullptr) return std::nullopt;
    return _tail->unit.valveState();
}

std::optional<StationAhead> SimulatedCab::stationInfoAhead(double x) {
    auto station = LibraryCab::stationInfoAhead(x);
    if (!station) return station;
    // The system's station records drop the blanks of a name ("КедровыйЛог", short enough for the screen); the
    // route keeps it as the database or the route file gives it.
    if (const auto route = storage::getCurrentWd()) {
        const auto& stations = std::as_const(*route).spoStations();
        for (const auto& s : stations)
            if (s.beginCoord() == station->x) {
                station->name = textToUtf8(s.getName());
                // The route keeps the railway code times 100.
                constexpr int kRailwayCodeScale = 100;
                if (s.getECP() > 0) station->railwayCode = static_cast<std::uint32_t>(s.getECP() / kRailwayCodeScale);
                break;
            }
    }
    return station;
}

std::optional<double> SimulatedCab::stopLimitAhead(double x) {
    if (storage::getRouteNumbers().databaseType == 0) return std::nullopt;
    // The limits lie end to end: the walk goes from one to the next, at least a metre at a time, however the query
    // takes a limit's end.
    constexpr double kLeastStep = 1.0;    // m
    constexpr int kLimitsWalked = 10000;  // far more than a route holds
    for (int i = 0; i < kLimitsWalked; ++i) {
        const auto e = storage::vlims::findElem(x);
        if (!e.found) break;
        if (e.vel <= 0.0) return std::max(e.begin, x);
        x = std::max(e.end, x + kLeastStep);
    }
    return std::nullopt;
}

TrainSummary::Source tripTrainSource() {
    // The sources as the train logs them: 1 its defaults, 2 its file, 6 the master (8 the master's with the coach
    // loading of the ground link); the others are the driver's entry and the ground link.
    constexpr int kDefaults = 1;
    constexpr int kFile = 2;
    constexpr int kMaster = 6;
    constexpr int kMasterAndLoading = 8;
    const int source = integrator::train::single().paramSource();
    if (source == 0) return TrainSummary::Source::NotTaken;  // none logged: the train was never read
    if (source == kDefaults) return TrainSummary::Source::Defaults;
    if (source == kFile) return TrainSummary::Source::File;
    if (source == kMaster || source == kMasterAndLoading) return TrainSummary::Source::Master;
    return TrainSummary::Source::Other;
}

std::optional<TrainSummary::Refusal> tripTrainRefusal() {
    const auto refusal = integrator::train::single().refusal();
    if (!refusal) return std::nullopt;
    return TrainSummary::Refusal{refusal->cause, refusal->line};
}

double tripDayTime() {
    return os::dayTime();
}

LinkState tripLinkState() {
    constexpr int kWorking = 2;  // the connection's synchronisation state in its work mode
    LinkState state;
    state.workMode = rt::syncroState() == kWorking;
    state.routeLoad = textToUtf8(links::routeLoadText());
    if (virtrt::virtrtslave() && virtrt::isForwardTrainInfoActual()) state.gapAhead = virtrt::forwardTrainDist();
    if (virtrt::virtrtmaster() && virtrt::isBackwordTrainInfoActual()) state.gapBehind = virtrt::backwordTrainDist();
    return state;
}

std::optional<int> tripPartnerPortKind() {
    if (rt::isOff() && !virtrt::virtrtmode()) return std::nullopt;
    return controller::rtChannelComType(1);
}

bool tripTimetableStarted() {
    // 0 is the start not set: the timetable strategy takes a trip with it as not begun.
    return storage::getDepartureFromFirstStation() > 0.0;
}

bool tripOnASlave() {
    return rt::isSlave();
}

}  // namespace host
