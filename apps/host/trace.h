#pragma once
/// The record of a trip as a host sees it: one CSV row each program second and the summary at the end (distance,
/// time, worst excess over the limit in force). Fed by the thread that plays the script; not shared.
#include <optional>
#include <ostream>
#include <string>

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

struct TripSummary {
    double time = 0.0;                  ///< s from the first sample to the last
    double distance = 0.0;              ///< m travelled, either way, as the speed covers it
    std::optional<double> worstExcess;  ///< m/s above the limit at the worst moment (negative: always below);
                                        ///< none when no sample knew its limit
    double worstExcessAt = 0.0;         ///< m, where it was
};

/// Follows every sample for the summary.
class TripSummarizer {
public:
    void add(const TraceSample& sample);
    const TripSummary& summary() const { return _summary; }

private:
    std::optional<TraceSample> _first;
    std::optional<TraceSample> _last;
    TripSummary _summary;
};

/// "distance 12.345 km, time 0:20:05, worst excess over the limit +1.2 km/h at 10234 m"
void printSummary(std::ostream& out, const TripSummary& summary);

/// The own train as the system took it (from its train file or its defaults).
struct TrainSummary {
    double mass = 0.0;  ///< kg, locomotive and coaches
    unsigned coaches = 0;
    unsigned length = 0;  ///< m, locomotive and consist
    /// Where the system took it from: its defaults, its train file, the master (a slave's part of the train), the
    /// driver or the ground link; unknown where the host cannot ask.
    enum class Source { Unknown, Defaults, File, Master, Other };
    Source source = Source::Unknown;
};

/// The train the system drove: "train 4184 t, 70 coaches, 1014 m" and where it came from. With `file`, the train
/// file the host installed: "train 1500t.dat: 1788 t, 30 coaches, 473 m", or, when the system could not read it,
/// "train: the file could not be read, the system took its default train of 4288 t (70 coaches)". A slave's train,
/// which the master's make-up replaced, is named as such and not after the file: "train 288 t, 0 coaches, 53 m
/// (taken from the master)".
void printTrain(std::ostream& out, const TrainSummary& train, const std::optional<std::string>& file = std::nullopt);

}  // namespace host
