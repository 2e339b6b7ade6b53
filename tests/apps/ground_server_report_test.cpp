// The ground server's part of a trip's summary: each station that the train reached without an arrival report, and
// why, where the trip began or ended there.
#include <sstream>

#include <gtest/gtest.h>

#include "host/ground_link.h"

namespace host {
namespace {

constexpr double kMorning = 8 * 3600.0;  // s of the day

const StationAhead kFirst{"Озёрная", 4500.0, kMorning, kMorning + 60.0, 861205};
const StationAhead kSecond{"Кедровый Лог", 21000.0, kMorning + 1200.0, kMorning + 1200.0, 862107};

std::string reportOf(const std::vector<StationVisit>& visits) {
    const rig::GroundServer server;  // it heard no arrival report
    std::ostringstream out;
    printGroundServer(out, server, visits);
    return out.str();
}

TEST(GroundServerReport, AStationWithoutAReportSaysWhetherTheTripNeverLeftItOrReachedNoStopAfterIt) {
    const std::string rule = ": the system reports a station as the train passes it on its way to a further stop, and ";
    struct Case {
        const char* what;
        std::vector<StationVisit> visits;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a walk standing at the first station",
         {{kFirst, kMorning, std::nullopt, true}},
         "  no arrival report for 861205 Озёрная" + rule + "the train never left this one, where the trip began\n"},
        {"a trip that ends standing at the second station",
         {{kFirst, kMorning, kMorning + 60.0, true}, {kSecond, kMorning + 1300.0, std::nullopt, false}},
         "  no arrival report for 861205 Озёрная\n  no arrival report for 862107 Кедровый Лог" + rule +
             "the trip reached no stop after this one\n"},
        {"a trip that ends while passing the second station",
         {{kFirst, kMorning, kMorning + 60.0, true}, {kSecond, std::nullopt, std::nullopt, false}},
         "  no arrival report for 861205 Озёрная\n  no arrival report for 862107 Кедровый Лог\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(reportOf(c.visits), "ground server received:\n" + c.expected) << c.what;
}

}  // namespace
}  // namespace host
