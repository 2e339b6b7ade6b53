#include "host/trace.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <ranges>

namespace host {
namespace {

constexpr double kMsToKmh = 3.6;
constexpr double kNToKn = 1e-3;
constexpr double kMPerKm = 1000.0;

std::string optionalField(const std::optional<double>& value, double factor) {
    return value ? fmt::format("{:.1f}", *value * factor) : std::string();
}

}  // namespace

TraceWriter::TraceWriter(std::ostream& out) : _out(out) {
    _out << kTraceHeader << '\n';
}

void TraceWriter::add(const TraceSample& s) {
    if (_nextRowTime && s.t < *_nextRowTime) return;
    _nextRowTime = std::floor(s.t) + 1.0;
    _out << fmt::format("{:.1f},{:.1f},{:.2f},{},{},{:.1f},{:.1f},{}\n", s.t, s.x, s.v * kMsToKmh,
                        optionalField(s.limit, kMsToKmh), optionalField(s.gradePermille, 1.0), s.traction * kNToKn,
                        s.brake * kNToKn, s.automatic ? 1 : 0);
}

void TripSummarizer::add(const TraceSample& sample) {
    if (!_first) _first = sample;
    // Travel is what the speed covers: a coordinate that is set or corrected moves no train.
    if (_last) _summary.distance += 0.5 * (std::abs(sample.v) + std::abs(_last->v)) * (sample.t - _last->t);
    _summary.time = sample.t - _first->t;
    if (const auto limit = _limit.add(sample)) {
        const double excess = sample.v - *limit;
        if (!_summary.worstExcess || excess > *_summary.worstExcess) {
            _summary.worstExcess = excess;
            _summary.worstExcessAt = sample.x;
        }
    }
    _last = sample;
}

TripSummary TripSummarizer::summary() const {
    TripSummary summary = _summary;
    summary.limitsUnderTheTrain = _limit.brakings();
    return summary;
}

bool JudgedLimit::_setUnderTheTrain(const TraceSample& s) const {
    if (!s.limit || s.v <= *s.limit || !_last || !_last->limit) return false;
    // Where the train was a moment ago the limit can have changed only with time, not because the train ran into
    // another stretch.
    const auto there = _limitAt(_last->x);
    return there && *there < *_last->limit;
}

std::optional<double> JudgedLimit::add(const TraceSample& s) {
    const std::optional<double> judged = _judged(s);
    _last = s;
    return judged;
}

std::optional<double> JudgedLimit::_judged(const TraceSample& s) {
    if (_setUnderTheTrain(s)) {
        // A lower limit set while the train still brakes to another: each braking is followed on its own, and the
        // limit held stays until a braking is done.
        if (_open.empty()) _held = *_last->limit;
        _open.push_back(_brakings.size());
        _brakings.push_back({.limit = *s.limit, .x = s.x, .v = s.v, .needed = _brakingDistance(s.x, s.v, *s.limit)});
    }
    _followBrakings(s);
    if (_open.empty() || !s.limit) return s.limit;
    // A limit below every target braked to is none of them: a limit of the route that the train has run into, which
    // counts from its first metre.
    const auto target = [this](std::size_t i) { return _brakings[i].limit; };
    const auto lowest = std::ranges::min(_open | std::views::transform(target));
    if (*s.limit < lowest) return s.limit;
    return std::max(*s.limit, _held);
}

void JudgedLimit::_followBrakings(const TraceSample& s) {
    std::optional<LimitUnderTheTrain> raised;
    std::erase_if(_open, [&](std::size_t i) { return _brakingDone(_brakings[i], s, raised); });
    if (!raised) return;
    _open.push_back(_brakings.size());
    _brakings.push_back(*raised);
}

bool JudgedLimit::_brakingDone(LimitUnderTheTrain& b, const TraceSample& s, std::optional<LimitUnderTheTrain>& raised) {
    using End = LimitUnderTheTrain::End;
    b.after = s.x - b.x;
    b.endV = s.v;
    if (s.v <= b.limit) {
        b.end = End::Reached;
    } else if (!s.limit || *s.limit > b.limit) {
        b.end = End::Lifted;
        b.liftedTo = s.limit;
        // A limit raised but still below the held one is the new target: the braking to it counts from where the
        // braking began (the oldest braking lifted, which gives the most distance).
        if (!raised && s.limit && *s.limit < _held && s.v > *s.limit) {
            raised = LimitUnderTheTrain{
                .limit = *s.limit, .x = b.x, .v = b.v, .needed = _brakingDistance(b.x, b.v, *s.limit)};
            raised->roseAt = s.x;
        }
        return true;
    } else if (b.after >= b.needed) {
        b.end = End::Overrun;
    } else {
        return false;
    }
    _held = std::min(_held, b.limit);
    return true;
}

namespace {

std::string brakingLine(const LimitUnderTheTrain& b) {
    using End = LimitUnderTheTrain::End;
    const double from = b.v * kMsToKmh;
    const double to = b.limit * kMsToKmh;
    const std::string limit = b.limit == 0.0 ? std::string("a stop") : fmt::format("a limit of {:.0f} km/h", to);
    const std::string where =
        b.roseAt ? fmt::format(
                       "after the limit rose to {:.0f} km/h at {:.3f} km (the braking from {:.3f} km needs "
                       "{:.0f} m)",
                       to, *b.roseAt / kMPerKm, b.x / kMPerKm, b.needed)
                 : fmt::format("after {} came into force at {:.3f} km (the braking needs {:.0f} m)", limit,
                               b.x / kMPerKm, b.needed);
    const std::string state = fmt::format("{:.1f} km/h {:.0f} m {}", b.endV * kMsToKmh, b.after, where);
    switch (b.end) {
        case End::Reached:
            return fmt::format("braked from {:.1f} to {:.0f} km/h in {:.0f} m {}", from, to, b.after, where);
        case End::Overrun:
            return fmt::format("did not brake from {:.1f} to {:.0f} km/h: {}", from, to, state);
        case End::Lifted: {
            const std::string rise =
                b.liftedTo ? fmt::format("rose to {:.0f} km/h", *b.liftedTo * kMsToKmh) : "became unknown";
            return fmt::format("the limit {} during the braking from {:.1f} to {:.0f} km/h: {}", rise, from, to, state);
        }
        case End::Open:
            break;
    }
    return fmt::format("the trip ended during the braking from {:.1f} to {:.0f} km/h: {}", from, to, state);
}

}  // namespace

void printSummary(std::ostream& out, const TripSummary& s) {
    const auto seconds = static_cast<long long>(std::llround(s.time));
    out << fmt::format("distance {:.3f} km, time {}:{:02}:{:02}, ", s.distance / 1000.0, seconds / 3600,
                       seconds / 60 % 60, seconds % 60);
    // Shown rounded: a train that stayed under the limit reads as such, also when it came within 0.05 km/h of it.
    const double excess = s.worstExcess ? std::round(*s.worstExcess * kMsToKmh * 10.0) / 10.0 : 0.0;
    if (s.worstExcess && excess > 0.0)
        out << fmt::format("worst excess over the limit {:+.1f} km/h at {:.3f} km\n", excess,
                           s.worstExcessAt / kMPerKm);
    else if (s.worstExcess)
        out << fmt::format("closest to the limit: {:.1f} km/h under, at {:.3f} km\n", -excess + 0.0,
                           s.worstExcessAt / kMPerKm);
    else
        out << "worst excess over the limit unknown (no limit was known)\n";
    for (const auto& b : s.limitsUnderTheTrain) out << brakingLine(b) << '\n';
}

std::string trainFileRefusal(const std::string& file, const TrainSummary::Refusal& refusal) {
    return fmt::format("the train file {} is refused at line {}: {}", file, refusal.line, refusal.cause);
}

void printTrain(std::ostream& out, const TrainSummary& train, const std::optional<std::string>& file) {
    const double tonnes = train.mass / 1000.0;
    using Source = TrainSummary::Source;
    if (train.source == Source::NotTaken) {
        out << "train: none, the system had not taken its train\n";
        return;
    }
    const std::string defaults =
        fmt::format("the system took its default train of {:.0f} t ({} coaches)", tonnes, train.coaches);
    // A refused file is no missing one: the driver's train is not the one the figures give.
    if (train.refusal && train.source == Source::Defaults) {
        const std::string name = file ? std::filesystem::path(*file).filename().string() : "Train.dat";
        out << "train: " << trainFileRefusal(name, *train.refusal) << "; " << defaults << '\n';
        return;
    }
    if (file && train.source == Source::Defaults) {
        out << "train: the file could not be read, " << defaults << '\n';
        return;
    }
    const std::string figures = fmt::format("{:.0f} t, {} coaches, {} m", tonnes, train.coaches, train.length);
    if (train.source == Source::Master && train.coaches == 0) {
        // The master's own part of the train holds every coach: the slave's part is its locomotive.
        out << fmt::format(
            "train: no coaches of its own, its locomotive alone, {:.0f} t, {} m (taken from the master, "
            "whose own part holds every coach of the train)\n",
            tonnes, train.length);
        return;
    }
    if (train.source == Source::Master) {
        out << "train " << figures << " (taken from the master)\n";
        return;
    }
    if (file) {
        out << fmt::format("train {}: {}\n", std::filesystem::path(*file).filename().string(), figures);
        return;
    }
    const char* origin = train.source == Source::Defaults ? " (the system's default train)"
                         : train.source == Source::File   ? " (the home's Train.dat)"
                                                          : "";
    out << "train " << figures << origin << '\n';
}

}  // namespace host
