// The trip record of the whole system on the simulated locomotive: with the registration log on, what "cartrig.img"
// holds before and after the route is loaded, and that the same records go out on the main CAN link.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "controller/settings/controller_settings.h"
#include "integrator/train/train.h"
#include "recorder/trip_records/trip_record.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TripOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(WithTheDebugSwitch);
KELVO_TEST_IN_OWN_PROCESS(WithoutTheDebugSwitch);

namespace host {
namespace {

using recorder::RegRecord;
using test::TripOnLocomotive;

constexpr std::uint32_t kTripRecordCobId = 0x396;  // TPDO 0x1816

/// The kind of a record by its type byte and record code, as the registrator numbers them; 0 for no known kind.
int kindOf(const RegRecord& r) {
    if (r[0] == 0x21) {
        static const std::map<int, int> packed{{1, 1}, {4, 2}, {8, 3},   {2, 4},   {3, 5},   {6, 6},
                                               {7, 7}, {9, 8}, {10, 14}, {11, 16}, {12, 17}, {14, 21}};
        const int code = ((r[28] >> 5) & 3) << 2 | ((r[29] >> 5) & 3);
        const auto it = packed.find(code);
        return it == packed.end() ? 0 : it->second;
    }
    static const std::map<int, int> text{{0xA, 10}, {0x9, 11}, {0xB, 12}, {0x4, 13}, {0x8, 15}, {0xD, 24}, {0xE, 25}};
    const auto it = text.find(r[1] >> 4);
    return r[0] == 0x1D && it != text.end() ? it->second : 0;
}

std::vector<RegRecord> recordsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    EXPECT_EQ(bytes.size() % 32, 0u) << "whole records only";
    std::vector<RegRecord> records(bytes.size() / 32);
    for (std::size_t i = 0; i < records.size(); ++i)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(32 * i), 32, records[i].begin());
    return records;
}

/// The trip records as the main link carried them: five frames each, numbered 0 to 4.
std::vector<RegRecord> recordsOnTheBus(const std::vector<rig::BusFrame>& frames) {
    std::vector<rig::BusFrame> trip;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(trip),
                 [](const rig::BusFrame& f) { return f.id == kTripRecordCobId; });
    std::vector<RegRecord> records;
    for (std::size_t i = 0; i + 5 <= trip.size(); i += 5) {
        RegRecord r{};
        for (std::size_t k = 0; k < 5; ++k) {
            const auto& data = trip[i + k].data;
            EXPECT_EQ(data.size(), 8u);
            EXPECT_EQ(data[0], k) << "frame " << i + k;
            if (data.size() != 8 || data[0] != k) return records;
            if (k < 4) std::copy_n(data.begin() + 1, 7, r.begin() + static_cast<std::ptrdiff_t>(7 * k));
        }
        const auto& last = trip[i + 4].data;
        std::copy_n(last.begin() + 1, 4, r.begin() + 28);
        EXPECT_TRUE(std::equal(last.begin() + 5, last.end(), trip[i + 3].data.begin() + 5))
            << "frame 4 repeats bytes 5-7 of frame 3";
        records.push_back(r);
    }
    return records;
}

TEST_F(TripOnLocomotive, TheTripIsRecordedInTheLogAndOnTheMainLink) {
    cab.advance(5.0);  // the start reads the setting, off without "DEBUG.ini"
    controller::setRegistrationLog(true);
    cab.advance(20.0);
    const std::filesystem::path file = _installation.programDirectory() / "cartrig.img";
    const std::vector<RegRecord> beforeTheRoute = recordsOf(file);
    ASSERT_FALSE(beforeTheRoute.empty());
    for (const RegRecord& r : beforeTheRoute) EXPECT_EQ(kindOf(r), 21) << "only the KLUB-U record before the route";

    chooseTheRoute();
    if (HasFatalFailure()) return;
    cab.advance(75.0);
    controller::setRegistrationLog(false);
    cab.advance(6.0);  // the last batch is written
    const std::vector<RegRecord> records = recordsOf(file);
    for (const RegRecord& r : records) {
        const std::uint16_t crc = recorder::recordCrc(r);
        EXPECT_EQ(r[30] << 8 | r[31], crc);
        EXPECT_NE(kindOf(r), 0);
    }
    const auto first = std::find_if(records.begin(), records.end(), [](const RegRecord& r) { return kindOf(r) == 1; });
    ASSERT_NE(first, records.end()) << "an identity record once the route is loaded";
    ASSERT_GE(records.end() - first, 360);
    const std::vector<RegRecord> minute(first, first + 360);
    std::map<int, int> counts;
    for (const RegRecord& r : minute) ++counts[kindOf(r)];
    // The tail unit asked for its record when it started: it comes before the every-second kinds.
    const std::size_t next = kindOf(minute[1]) == 3 ? 2 : 1;
    EXPECT_EQ(kindOf(minute[next]), 2);
    EXPECT_EQ(kindOf(minute[next + 1]), 13);
    for (const int once : {1, 12, 14, 5}) EXPECT_EQ(counts[once], 1) << "kind " << once;
    for (const int everySecond : {13, 21}) {
        EXPECT_GE(counts[everySecond], 51) << "kind " << everySecond;
        EXPECT_LE(counts[everySecond], 60) << "kind " << everySecond;
    }
    EXPECT_GE(counts[7], 100);

    // The coach list: one series numbered 1..n of n, each carrying the coach count.
    const int coaches = integrator::train::main().getCoachCount();
    const int series = coaches / 8 + (coaches % 8 != 0 || coaches == 0 ? 1 : 0);
    std::vector<int> numbers;
    for (const RegRecord& r : minute) {
        if (kindOf(r) != 4) continue;
        numbers.push_back(r[28] & 0x1F);
        EXPECT_EQ(r[29] & 0x1F, series);
        EXPECT_EQ(r[27], coaches & 0xFF);
    }
    ASSERT_EQ(static_cast<int>(numbers.size()), series);
    for (int i = 0; i < series; ++i) EXPECT_EQ(numbers[static_cast<std::size_t>(i)], i + 1);

    // The version record: the program's identifier "-------" has no hexadecimal digit.
    const auto version = std::find_if(minute.begin(), minute.end(), [](const RegRecord& r) { return kindOf(r) == 14; });
    ASSERT_NE(version, minute.end());
    for (int b = 6; b <= 9; ++b) EXPECT_EQ((*version)[static_cast<std::size_t>(b)], 0);
    // The first motion record after the start tells of the coordinate set at the route's loading.
    const auto motion = std::find_if(records.begin(), records.end(), [](const RegRecord& r) { return kindOf(r) == 2; });
    ASSERT_NE(motion, records.end());
    EXPECT_EQ((*motion)[16] & 0x02, 0x02);
    EXPECT_EQ(minute.back()[16] & 0x02, kindOf(minute.back()) == 2 ? 0 : minute.back()[16] & 0x02);

    // The main link carried the same records, none missing, in order.
    const std::vector<RegRecord> sent = recordsOnTheBus(bus.received());
    const auto from = std::search(sent.begin(), sent.end(), records.begin(), records.end());
    EXPECT_NE(from, sent.end()) << records.size() << " records in the file, " << sent.size() << " on the bus";
}

/// A run whose settings file has the registration log on: the setting counts only with "DEBUG.ini" beside it.
template <bool kDebugSwitch>
class LogSettingOnLocomotive : public TripOnLocomotive {
protected:
    LogSettingOnLocomotive() {
        const std::filesystem::path data = _installation.home() / "data";
        std::ofstream(data / "_param.swp") << "[controller]\r\nRegistrationLog = on\r\n";
        if (kDebugSwitch) std::ofstream(data / "DEBUG.ini").close();
    }
    std::filesystem::path file() const { return _installation.programDirectory() / "cartrig.img"; }
    /// Bytes of the log file; 0 without one.
    std::uintmax_t size() const { return std::filesystem::exists(file()) ? std::filesystem::file_size(file()) : 0; }
};
using WithTheDebugSwitch = LogSettingOnLocomotive<true>;
using WithoutTheDebugSwitch = LogSettingOnLocomotive<false>;

TEST_F(WithTheDebugSwitch, TheSettingWritesTheLogInBatchesOfFiveSeconds) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    cab.advance(10.0);
    std::vector<std::uintmax_t> sizes;
    for (int batch = 0; batch < 4; ++batch) {
        sizes.push_back(size());
        cab.advance(5.0);
    }
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i] % 32, 0u) << "whole records only";
        // Six records a second: 30 (960 bytes) in five seconds, give or take the one a batch boundary splits.
        EXPECT_NEAR(static_cast<double>(sizes[i] - sizes[i - 1]), 960.0, 32.0) << "batch " << i;
    }
}

TEST_F(WithoutTheDebugSwitch, TheSettingAloneWritesNoLog) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    cab.advance(20.0);
    EXPECT_FALSE(controller::isRegistrationLog());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace host
