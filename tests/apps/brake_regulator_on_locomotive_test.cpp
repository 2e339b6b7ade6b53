// The brake force regulator through the whole system on simulated time, as its trace-journal lines tell: on the last
// part of the demo line automatic driving brakes electrically for each lower limit, the regulator steps at the
// electric brake's 0.5 s pace, once a second where a current change of 50 A holds it off, and no force search or
// bounded loop of it runs out.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "brake/regulator_journal.h"
#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/journal/journal.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(LastPartOnLocomotive);

namespace host {
namespace {

using test::LastPartOnLocomotive;

/// The journal's stamped lines from all its files, with their time of day in s, in the order written, and the
/// messages it refused because every slot was taken.
struct Journal {
    std::vector<std::pair<double, std::string>> lines;
    int refused = 0;
    bool counted = false;  ///< a statistics line was found
};
Journal readJournal(const std::filesystem::path& directory) {
    Journal journal;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (!(name.starts_with("j") && name.ends_with(".txt"))) continue;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            if (line.ends_with('\r')) line.pop_back();
            // The writer's statistics: "max_pack=N no_pack=N ...".
            if (const std::size_t refused = line.find("no_pack="); refused != std::string::npos)
                journal.refused = std::max(journal.refused, std::stoi(line.substr(refused + 8))),
                journal.counted = true;
            // "dd-mm hh:mm:ss.mmm  text"
            if (line.size() < 20 || line[2] != '-' || line[8] != ':') continue;
            const double t = std::stoi(line.substr(6, 2)) * 3600.0 + std::stoi(line.substr(9, 2)) * 60.0 +
                             std::stod(line.substr(12, 6));
            journal.lines.emplace_back(t, line.substr(20));
        }
    }
    std::stable_sort(journal.lines.begin(), journal.lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return journal;
}

TEST_F(LastPartOnLocomotive, TheBrakeRegulatorStepsAtTheElectricBrakesPaceAndEverySearchEndsWithinItsCandidates) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    condevs::TrSettings settings = condevs::trSettings().get();
    settings.logFlags |= condevs::TrLog::kSearchDetail;  // a line for every candidate of a force search
    condevs::trSettings().set(settings);
    std::ofstream(_installation.home() / "data" / "DEBUG.ini");
    jou::setSwitch(true);
    ASSERT_TRUE(jou::isOn());
    bool electric = false;
    for (double waited = 0.0; waited < 1500.0; waited += 10.0) {
        cab.advance(10.0);
        electric = electric || loco.regenerativeCurrent() > 100.0;
    }
    cab.advance(3.0);  // the journal's writer drains its slots once a second
    ASSERT_TRUE(electric) << "the run braked electrically";

    const Journal journal = readJournal(std::filesystem::current_path());
    ASSERT_TRUE(journal.counted);
    ASSERT_EQ(journal.refused, 0) << "the journal kept every line";
    brake::test::RegulatorJournal seen;
    for (const auto& [t, line] : journal.lines) seen.add(t, line);
    std::cout << seen.report() << "\n";
    ASSERT_GT(seen.steps.size(), 100u);
    // Within a braking the regulator steps every 0.5 s, or after 1 s where a 50 A step holds it off. Between two
    // brakings the circuit is taken apart and assembled again, which takes longer than 10 s: two brakings for one
    // lower limit lie about 25 s apart, those for two limits a minute or more.
    constexpr double kCallCost = 0.01;         // s
    constexpr double kBetweenBrakings = 10.0;  // s
    int within = 0;
    for (std::size_t i = 1; i < seen.steps.size(); ++i) {
        const double gap = seen.steps[i] - seen.steps[i - 1];
        EXPECT_GE(gap, 0.5 - 0.001) << "at " << seen.steps[i] << " s";  // the journal stamps to the millisecond
        if (gap > kBetweenBrakings) continue;
        ++within;
        EXPECT_LE(gap, 1.0 + kCallCost) << "at " << seen.steps[i] << " s";
    }
    EXPECT_GT(within, 100);
    ASSERT_FALSE(seen.searches.empty());
    EXPECT_LE(seen.mostCandidates(), 21) << "20 accelerations and the present force";
    EXPECT_TRUE(seen.errors.empty()) << seen.errors.front();
}

}  // namespace
}  // namespace host
