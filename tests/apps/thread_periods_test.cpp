// The pace of the traction and braking threads through the whole system on simulated time. Each of these threads
// paces itself by a timed wait on an event of its own; the scheduler tells, for every waiting thread, the event and
// the deadline. A new deadline is a new pause: its length is the deadline less the time it was first seen, to within
// one look, and the distance between two deadlines is the later pause plus the step before it, which on simulated
// time costs microseconds (a few milliseconds for the traction process's forecasts).
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/texts_seen.h"
#include "apps/trip_on_locomotive.h"
#include "facades/condevs.h"
#include "kelvo/kelvo.h"
#include "platform/simulation.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TripOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(LastPartOnLocomotive);

namespace host {
namespace {

using test::LastPartOnLocomotive;
using test::TripOnLocomotive;

constexpr double kLook = 0.01;  // s between two looks at the threads: well under the shortest pause
// s: a pause is first seen up to one look after it began, and a look ends a little after its deadline.
constexpr double kSeenWithin = kLook + 0.001;

/// The pacing waits of some threads as the scheduler shows them: for each thread the pauses in the order they
/// came, each with its deadline and the time it was first seen.
class Pacing {
public:
    struct Pause {
        double seen;      ///< s, the first look that found it; it began at most `kLook` before
        double deadline;  ///< s
        /// The pause's length, s, to within `kLook`.
        double length() const { return deadline - seen; }
    };

    /// @param waits  thread name → the labels of the events its pacing waits are on; an empty label takes any timed
    ///               wait
    explicit Pacing(std::map<std::string, std::set<std::string>> waits) : _waits(std::move(waits)) {}

    /// Reads the threads' waits now.
    void look() {
        const double now = platform::sim::now();
        std::istringstream lines(platform::sim::describeThreads());
        for (std::string line; std::getline(lines, line);) {
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos || colon < 2) continue;
            const auto wait = _waits.find(line.substr(2, colon - 2));
            const std::size_t until = line.find(" until ");
            if (wait == _waits.end() || until == std::string::npos) continue;
            const bool paced = std::any_of(wait->second.begin(), wait->second.end(), [&](const std::string& label) {
                return label.empty() || line.find('"' + label + '"') != std::string::npos;
            });
            if (!paced) continue;
            const double deadline = std::stod(line.substr(until + 7));
            std::vector<Pause>& seen = _pauses[wait->first];
            if (seen.empty() || seen.back().deadline != deadline) seen.push_back({now, deadline});
        }
    }

    const std::vector<Pause>& pauses(const std::string& name) { return _pauses[name]; }

    /// The distances between successive deadlines of a thread, s.
    std::vector<double> gaps(const std::string& name) {
        std::vector<double> result;
        const std::vector<Pause>& seen = _pauses[name];
        for (std::size_t i = 1; i < seen.size(); ++i) result.push_back(seen[i].deadline - seen[i - 1].deadline);
        return result;
    }

    /// Pause lengths and gaps to the nearest 10 ms with how often each came, for the report.
    std::string report(const std::string& name) {
        std::map<long, int> lengths, gapCounts;
        for (const Pause& pause : pauses(name)) ++lengths[std::lround(pause.length() * 100.0)];
        for (const double gap : gaps(name)) ++gapCounts[std::lround(gap * 100.0)];
        std::string text = name + ": pauses";
        for (const auto& [cs, n] : lengths) text += fmt::format(" {:.2f}s x{}", cs / 100.0, n);
        text += "; gaps";
        for (const auto& [cs, n] : gapCounts) text += fmt::format(" {:.2f}s x{}", cs / 100.0, n);
        return text;
    }

private:
    std::map<std::string, std::set<std::string>> _waits;
    std::map<std::string, std::vector<Pause>> _pauses;
};

/// The traction device's state as its text tells it, for the pause it chose.
std::string tractionState() {
    std::string state;
    const std::string text = test::utf8(condevs::traction::stateString(state));
    if (text == "выбег") return "passive";
    if (text == "вых.подг.") return "ext_prep";
    if (text == "выход") return "exit";
    return "stab";  // the task's text: force or speed
}

/// Lets the system run, looking at the threads every `kLook`; the traction device's state is noted at each look.
void drive(LibraryCab& cab, Pacing& pacing, std::vector<std::pair<double, std::string>>& states, double seconds) {
    for (double waited = 0.0; waited < seconds; waited += kLook) {
        cab.advance(kLook);
        pacing.look();
        const std::string state = tractionState();
        if (states.empty() || states.back().second != state) states.emplace_back(platform::sim::now(), state);
    }
}

const std::map<std::string, std::set<std::string>> kPacingWaits = {
    {"cnlocal", {"evCNPnc"}},
    {"Engine2ZI5D", {"Engine2ZI5D:stop"}},
    {"whlspGrd", {""}},  // a plain sleep
    {"BrakerDirector", {"BrakerDirector:wake"}},
    {"ElectroBrake", {"ElectroBrake:wake", "ElectroBrake:active"}},
    {"TestRecup", {"TestRecup:wake"}},
};

/// Each pause but the first, which the looks may have met halfway, lasts one of the periods.
void expectPauses(Pacing& pacing, const std::string& name, const std::set<double>& periods) {
    const std::vector<Pacing::Pause>& pauses = pacing.pauses(name);
    ASSERT_GT(pauses.size(), 1u) << name;
    for (std::size_t i = 1; i < pauses.size(); ++i) {
        const double length = pauses[i].length();
        const bool known = std::any_of(periods.begin(), periods.end(),
                                       [&](double period) { return std::abs(length - period) <= kSeenWithin; });
        EXPECT_TRUE(known) << name << ": a pause of " << length << " s from " << pauses[i].seen << " s";
    }
}

/// The traction device pauses for the period of the state it is in: passive 1 s, regulating 0.5 s, winding down
/// 1 s, confirming off 0.25 s. @return how many pauses of each state came
std::map<std::string, int> expectTractionPauses(Pacing& pacing,
                                                const std::vector<std::pair<double, std::string>>& states) {
    const std::map<std::string, double> period = {{"passive", 1.0}, {"stab", 0.5}, {"ext_prep", 1.0}, {"exit", 0.25}};
    std::map<std::string, int> counts;
    const std::vector<Pacing::Pause>& pauses = pacing.pauses("Engine2ZI5D");
    for (std::size_t i = 1; i < pauses.size(); ++i) {
        // The state when the pause was first seen; the device changes state only between pauses.
        std::string state = "passive";
        for (const auto& [t, s] : states)
            if (t <= pauses[i].seen) state = s;
        ++counts[state];
        EXPECT_NEAR(pauses[i].length(), period.at(state), kSeenWithin)
            << "traction device " << state << " at " << pauses[i].seen << " s";
    }
    return counts;
}

/// The traction process runs its logic on every new command and at the latest when its 2 s pause ends. A run of the
/// logic costs a few milliseconds of simulated time, for its forecasts read the clock.
void expectTractionProcessWithin2s(Pacing& pacing) {
    constexpr double kLogicRun = 0.01;  // s
    expectPauses(pacing, "cnlocal", {2.0});
    for (const double gap : pacing.gaps("cnlocal")) EXPECT_LE(gap, 2.0 + kLogicRun) << "traction process";
}

TEST_F(TripOnLocomotive, TractionThreadsKeepTheirPaceWhilePullingAwayAndWindingDown) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    Pacing pacing(kPacingWaits);
    std::vector<std::pair<double, std::string>> states;
    drive(cab, pacing, states, 240.0);
    ASSERT_GT(loco.v(), 10.0 / 3.6) << "the train pulled away";
    cab.postKey(ui::Key::Start);
    drive(cab, pacing, states, 40.0);
    for (const auto& [name, labels] : kPacingWaits) std::cout << pacing.report(name) << "\n";

    std::map<std::string, int> counts = expectTractionPauses(pacing, states);
    for (const auto& [state, n] : counts) std::cout << "traction device " << state << ": " << n << " pauses\n";
    EXPECT_GT(counts["stab"], 200) << "regulating through the pull-away";
    // The start key takes automatic driving off: the first wind-down command is accepted within the pause that was
    // running, and one confirming pause follows.
    EXPECT_EQ(counts["exit"], 1) << "the start key wound traction down";
    expectTractionProcessWithin2s(pacing);
    expectPauses(pacing, "whlspGrd", {0.5});
}

TEST_F(LastPartOnLocomotive, BrakingThreadsKeepTheirPaceThroughBrakingsForLowerLimits) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    Pacing pacing(kPacingWaits);
    std::vector<std::pair<double, std::string>> states;
    bool braked = false, electric = false;
    for (double waited = 0.0; waited < 1500.0; waited += 10.0) {
        drive(cab, pacing, states, 10.0);
        braked = braked || kelvo::brakerDirector_isBrakingActivity();
        electric = electric || loco.regenerativeCurrent() > 100.0;
    }
    for (const auto& [name, labels] : kPacingWaits) std::cout << pacing.report(name) << "\n";
    ASSERT_TRUE(braked && electric) << "the run braked, electrically too";

    for (const double gap : pacing.gaps("BrakerDirector")) EXPECT_NEAR(gap, 1.0, 1e-3) << "brake director";
    // Idle, the electric brake looks for a braking every 0.5 s; active, it steps at its regime's pace.
    expectPauses(pacing, "ElectroBrake", {0.5, 1.0});
    const auto& electroPauses = pacing.pauses("ElectroBrake");
    EXPECT_TRUE(std::any_of(electroPauses.begin(), electroPauses.end(), [](const Pacing::Pause& p) {
        return std::abs(p.length() - 1.0) <= kSeenWithin;
    })) << "the regime's 1 s pace";
    expectPauses(pacing, "TestRecup", {0.5});
    const std::map<std::string, int> counts = expectTractionPauses(pacing, states);
    for (const auto& [state, n] : counts) std::cout << "traction device " << state << ": " << n << " pauses\n";
    EXPECT_EQ(counts.size(), 4u) << "traction went through all its states: off, regulating, winding down, confirming";
    expectTractionProcessWithin2s(pacing);
}

}  // namespace
}  // namespace host
