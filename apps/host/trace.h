#pragma once
/// The record of a trip as a host sees it: one CSV row each program second and the summary at the end (distance,
/// time, worst excess over the limit in force, each braking to a limit set under the moving train). Fed by the
/// thread that plays the script; not shared.
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace host {

/// The train's state at one moment, as the library reports it.
struct TraceSample {
    double t = 0.0;                       ///< program seconds
    double x = 0.0;                       ///< m
    double v = 0.0;                       ///< m/s
    std::optional<double> limit;          ///< m/s, the speed limit in force at x; none when unknown
    std::optional<double> gradePermille;  ///< positive uphill; none when unknown
    double traction = 0.0;                ///< N, the traction force
    double brake = 0.0;                   ///< N, electric and pneumatic braking together, not negative
    bool automatic = false;               ///< automatic driving is on
};

constexpr const char* kTraceHeader = "t_s,x_m,v_kmh,limit_kmh,grade_permille,traction_kN,brake_kN,auto";

/// Writes the header, then the first sample at or after each whole program second (a step that skips seconds
/// writes one row). An unknown value is an empty field.
class TraceWriter {
public:
    explicit TraceWriter(std::ostream& out);
    void add(const TraceSample& sample);

private:
    std::ostream& _out;
    std::optional<double> _nextRowTime;
};

/// A lower limit that came into force under the moving train (an operating limit entered, a red signal's stop): a
/// target that the train brakes to, judged once the braking to it has had the distance it needs.
struct LimitUnderTheTrain {
    double limit = 0.0;   ///< m/s
    double x = 0.0;       ///< m, where the train was when the braking to it began
    double v = 0.0;       ///< m/s, the speed then
    double needed = 0.0;  ///< m from x that the braking to the limit needs
    /// How the braking ended: the train came down to the limit, ran the distance it needs without, or the limit rose
    /// (or became unknown) before either; Open while it goes on, as it does when the trip ends during it.
    enum class End { Open, Reached, Overrun, Lifted };
    End end = End::Open;
    double after = 0.0;  ///< m from x to where the braking ended (or to the last sample while open)
    double endV = 0.0;   ///< m/s, the speed there
    /// m/s, with Lifted: the limit it rose to; none when it became unknown
    std::optional<double> liftedTo = std::nullopt;
    /// m, set when this limit is one that a lower target rose to during the braking: where it rose. The braking to
    /// it goes on from x, where the braking to the lower one began.
    std::optional<double> roseAt = std::nullopt;
};

struct TripSummary {
    double time = 0.0;                  ///< s from the first sample to the last
    double distance = 0.0;              ///< m travelled, either way, as the speed covers it
    std::optional<double> worstExcess;  ///< m/s above the limit at the worst moment (negative: always below);
                                        ///< none when no sample knew its limit
    double worstExcessAt = 0.0;         ///< m, where it was
    std::vector<LimitUnderTheTrain> limitsUnderTheTrain;
};

/// The limit that the train's speed is judged against, as a railwayman would judge it: the limit in force where the
/// braking to it had the distance it needed. A limit that lay ahead of the train counts from its first metre, also
/// where the train runs into it while braking to a higher one set under it; a lower one that came into force where
/// the train already ran (the limit in force at the last sample's coordinate has fallen since) counts once the train
/// is at or under it, or once it has run the distance that the braking from its speed then needs, and until then
/// the limit in force before it holds. Limits falling in turn are each followed on their own, the lowest whose
/// braking is done holding meanwhile; a target that rises, still below the limit held, is braked to with the
/// distance from where the braking began. Value type; the caller's thread.
class JudgedLimit {
public:
    /// m/s, the limit in force now at x m; none when unknown.
    using LimitAt = std::function<std::optional<double>(double x)>;
    /// m that the braking from (x m, v m/s) to vEnd m/s needs.
    using BrakingDistance = std::function<double(double x, double v, double vEnd)>;
    JudgedLimit(LimitAt limitAt, BrakingDistance brakingDistance)
        : _limitAt(std::move(limitAt)), _brakingDistance(std::move(brakingDistance)) {}

    /// Follows the train to the sample, which each step of the trip gives in turn.
    /// @return the limit that the sample is judged against, m/s; none when unknown
    std::optional<double> add(const TraceSample& sample);
    /// Each braking to a limit that came into force under the moving train, in the order they began.
    const std::vector<LimitUnderTheTrain>& brakings() const { return _brakings; }

private:
    /// The limit that the sample is judged against, from the last sample's state. @return m/s; none when unknown
    std::optional<double> _judged(const TraceSample& sample);
    /// Whether the limit in force has just fallen under the moving train, below its speed.
    bool _setUnderTheTrain(const TraceSample& sample) const;
    /// Follows each braking under way to the sample: closes those that are done (at or under their limit, beyond
    /// the distance they need, or the limit lifted) and goes on braking to a lifted limit still below the held one.
    void _followBrakings(const TraceSample& sample);
    /// Whether the braking `b` is done at the sample; a lifted one can leave the braking to the raised limit.
    bool _brakingDone(LimitUnderTheTrain& b, const TraceSample& sample, std::optional<LimitUnderTheTrain>& raised);

    LimitAt _limitAt;
    BrakingDistance _brakingDistance;
    std::optional<TraceSample> _last;
    /// m/s, the limit that holds while the train brakes to lower ones set under it: the one in force before the
    /// first of them, then the lowest whose braking is done.
    double _held = 0.0;
    /// The brakings under way, as indices into `_brakings`, oldest first.
    std::vector<std::size_t> _open;
    std::vector<LimitUnderTheTrain> _brakings;
};

/// Follows every sample for the summary. An excess is judged against the limit in force as `JudgedLimit` takes it.
class TripSummarizer {
public:
    using LimitAt = JudgedLimit::LimitAt;
    using BrakingDistance = JudgedLimit::BrakingDistance;
    TripSummarizer(LimitAt limitAt, BrakingDistance brakingDistance)
        : _limit(std::move(limitAt), std::move(brakingDistance)) {}

    void add(const TraceSample& sample);
    TripSummary summary() const;

private:
    JudgedLimit _limit;
    std::optional<TraceSample> _first;
    std::optional<TraceSample> _last;
    TripSummary _summary;  ///< all but the brakings, which `_limit` keeps
};

/// "distance 12.345 km, time 0:20:05, worst excess over the limit +1.2 km/h at 10.234 km", then a line for each
/// limit set under the moving train: "braked from 71.9 to 40 km/h in 960 m after a limit of 40 km/h came into force
/// at 30.013 km (the braking needs 1006 m)", or how that braking ended otherwise.
void printSummary(std::ostream& out, const TripSummary& summary);

/// The own train as the system took it (from its train file or its defaults).
struct TrainSummary {
    double mass = 0.0;  ///< kg, locomotive and coaches
    unsigned coaches = 0;
    unsigned length = 0;  ///< m, locomotive and consist
    /// Where the system took it from: its defaults, its train file, the master (a slave's part of the train), the
    /// driver or the ground link; not taken where the system stopped before it took one; unknown where the host
    /// cannot ask.
    enum class Source { Unknown, Defaults, File, Master, Other, NotTaken };
    Source source = Source::Unknown;
    /// Why the system refused the train file it found, if it did: the defaults then stand in for it.
    struct Refusal {
        std::string cause;
        int line = 0;
    };
    std::optional<Refusal> refusal;
};

/// A train file that the system would not take, as kelvo-sim names it: "the train file cut.dat is refused at line 31:
/// coach count 75 but 26 coach lines".
std::string trainFileRefusal(const std::string& file, const TrainSummary::Refusal& refusal);

/// The train the system drove: "train 4184 t, 70 coaches, 1014 m" and where it came from. With `file`, the train
/// file the host installed: "train 1500t.dat: 1788 t, 30 coaches, 473 m", or, when the system could not read it,
/// "train: the file could not be read, the system took its default train of 4288 t (70 coaches)". A file that the
/// system refused is named with the cause and the line, the home's own as "Train.dat": "train: the train file
/// Train.dat is refused at line 31: coach count 75 but 26 coach lines; the system took its default train of 4288 t
/// (70 coaches)". A slave's train,
/// which the master's make-up replaced, is named as such and not after the file: "train 4288 t, 70 coaches, 1033 m
/// (taken from the master)", or, where the master's own part holds every coach, "train: no coaches of its own, its
/// locomotive alone, 288 t, 53 m (taken from the master, whose own part holds every coach of the train)".
void printTrain(std::ostream& out, const TrainSummary& train, const std::optional<std::string>& file = std::nullopt);

}  // namespace host
