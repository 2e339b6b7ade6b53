// The fault campaign's judge of the command records on the wire: the records the system sends are whole, and each
// field out of its range is named.
#include "host/wire_check.h"

#include <limits>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace host::faults {
namespace {

struct Case {
    std::vector<std::uint8_t> record;
    const char* fault;  ///< a part of the report; null: the record is whole
};

void judgeAll(std::optional<std::string> (*judge)(std::span<const std::uint8_t>), const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const auto fault = judge(c.record);
        if (c.fault == nullptr) {
            EXPECT_FALSE(fault) << *fault;
        } else {
            ASSERT_TRUE(fault) << c.fault;
            EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
        }
    }
}

TEST(WireCheck, ControlSystemRecordsAreJudgedFieldByField) {
    judgeAll(judgeControlSystemRecord,
             {
                 {{0x3F, 0x19, 0x00, 0, 0, 0, 0, 0}, nullptr},        // hello
                 {{0x1B, 0, 0, 0, 7, 3, 0, 0}, nullptr},              // automatic mode on
                 {{0x2F, 0xBC, 0x02, 2, 9, 4, 120, 0}, nullptr},      // traction, 700 A, stage 2, 120 km/h
                 {{0x32, 0xCA, 0x03, 0, 9, 4, 0x20, 0x03}, nullptr},  // regenerative, 970 A, field 800 A
                 {{0x3D, 0xAB, 0xCD, 0, 1, 1, 0, 0}, nullptr},        // a service test's raw bytes
                 {{0x2F, 0xFF, 0xFF, 0, 9, 4, 120, 0}, "armature current 65535 A, not within 0..1500 A"},
                 {{0x2F, 0x64, 0x00, 8, 9, 4, 120, 0}, "stage 8, not within 0..7"},
                 {{0x2F, 0x64, 0x00, 0, 9, 4, 0x2C, 0x01}, "speed 300 km/h"},
                 {{0x32, 0x64, 0x00, 0, 9, 4, 0xFF, 0xFF}, "field current 65535 A"},
                 {{0x1A, 1, 0, 0, 9, 4, 0, 0}, "value A 1, not within 0..0"},
                 {{0x3F, 0x00, 0x00, 0, 0, 0, 0, 0}, "hello value A 0"},
                 {{0x21, 0, 0, 0, 9, 4, 0, 0}, "command code 0x21"},
                 {{0x2F, 0x64, 0x00, 0, 9, 4, 120}, "7 bytes, not 8"},
             });
}

TEST(WireCheck, MacroCommandsAreJudgedFieldByField) {
    judgeAll(judgeMacroCommand,
             {
                 {{1, 1, 1, 0xF8, 0x2E, 0, 0, 0}, nullptr},  // braking without a pressure: 12024
                 {{1, 1, 5, 0x5D, 0x38, 1, 0, 1}, nullptr},  // braking to 0.5 atm, value B 1, strobe 1
                 {{2, 1, 2, 0, 0, 0, 0, 0}, nullptr},        // lap, section 2
                 {{1, 1, 7, 0x12, 0xD8, 0, 0, 0}, nullptr},  // charging at 9 atm (55314)
                 {{0, 1, 2, 0, 0, 0, 0, 0}, "section 0"},    // no section
                 {{1, 2, 2, 0, 0, 0, 0, 0}, "kind 2"},       //
                 {{1, 1, 9, 0, 0, 0, 0, 0}, "code 9"},       //
                 {{1, 1, 5, 0x00, 0x10, 0, 0, 0}, "value A 4096, not within 12024..60124"},   // below 0 atm
                 {{1, 1, 6, 0xFF, 0xFF, 0, 0, 0}, "value A 65535"},                           // far above 10 atm
                 {{1, 1, 1, 0x5D, 0x38, 0, 0, 0}, "value A 14429, not within 12024..12024"},  // code 1 names none
                 {{1, 1, 3, 1, 0, 0, 0, 0}, "value A 1, not within 0..0"},                    // release names none
                 {{1, 1, 2, 0, 0, 2, 0, 0}, "value B 2"},                                     //
                 {{1, 1, 2, 0, 0, 0, 0, 2}, "strobe 2"},                                      //
             });
}

TEST(WireCheck, TheSlavesTractionCommandHasAKindAndASpeedWithinRange) {
    const double kmh = 1.0 / 3.6;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::tuple<int, double, const char*>> cases = {
        {5, 78.0 * kmh, nullptr},  // stabilise at 78 km/h
        {2, 0.0, nullptr},         // take traction off
        {3, 250.0 * kmh, nullptr},
        {5, nan, "at nan km/h"},
        {5, inf, "at inf km/h"},
        {5, -1.0 * kmh, "not within 0..250 km/h"},
        {5, 251.0 * kmh, "not within 0..250 km/h"},
        {4, 0.0, "of kind 4, none that exists"},
        {6, 0.0, "of kind 6"},
        {-1, 0.0, "of kind -1"},
    };
    for (const auto& [kind, speed, expected] : cases) {
        const auto fault = judgeSlaveCommand(kind, speed);
        if (expected == nullptr) {
            EXPECT_FALSE(fault) << *fault;
        } else {
            ASSERT_TRUE(fault) << expected;
            EXPECT_NE(fault->find(expected), std::string::npos) << *fault;
        }
    }
}

}  // namespace
}  // namespace host::faults
