// The cold start of the demo on the stand, through the start-up wizard as the driver keys it: the start sequence
// announces each of its steps once and in order, and the driving screen comes up with no overlay of the route
// loading or the forecast left over it. With the state log's switch file, the demo's own SYNC paces the state log.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/texts_seen.h"
#include "apps/wizard_script.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/script.h"
#include "kernel/log_capture.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(StandStart);

namespace host {
namespace {

/// The numbers of the " Step N" lines, in order.
std::vector<int> steps(const std::string& log) {
    std::vector<int> numbers;
    const std::regex step(R"( Step (\d+)\n)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), step); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    return numbers;
}

class StandStart : public ::testing::Test {
protected:
    void SetUp() override {
        _previous = std::filesystem::current_path();
        std::filesystem::current_path(_installation.programDirectory());
        ASSERT_TRUE(std::filesystem::exists("../data/stand.ini")) << "the demo runs on the stand";
    }
    void TearDown() override {
        _system.reset();
        std::filesystem::current_path(_previous);
    }
    void start() { _system = std::make_unique<RunningSystem>(); }
    void play(const std::string& script) {
        std::string printed;
        const auto failure = test::playScript(cab, script, "stand", printed);
        ASSERT_FALSE(failure) << failure->line.text << ": " << failure->reason << "\n" << printed;
    }

    kelvo::test::LogCapture capture;  // before the system starts, so that it sees the first line
    Installation _installation = Installation::freshDemoCopy();
    std::filesystem::path _previous;
    std::unique_ptr<RunningSystem> _system;
    LibraryCab cab;
};

TEST_F(StandStart, TheWizardKeysLeadThroughEveryStepInOrderToTheBareDrivingScreen) {
    start();
    // The driving screen, and a second more for the steps after the wizard to end.
    play(std::string(test::kThroughTheWizard) + "wait 1\n");
    if (HasFatalFailure()) return;

    const std::string log = capture.text();
    EXPECT_EQ(steps(log), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19})) << log;
    EXPECT_NE(log.find("wizard completed successfully."), std::string::npos) << log;

    std::string screen;
    for (const std::string& row : cab.screen()) screen += row + "\n";
    EXPECT_NE(screen.find("ПРОЙД. ТЕСТ"), std::string::npos) << "the driving screen:\n" << screen;
    for (const char* overlay : {"загрузка данных...", "расчет..."})
        EXPECT_EQ(screen.find(overlay), std::string::npos) << overlay << " left over the screen:\n" << screen;
}

/// ms of the day of a state-log time "HH:MM:SS,mmm".
int msOfDay(const std::string& text) {
    const std::regex time(R"((\d\d):(\d\d):(\d\d),(\d\d\d))");
    std::smatch m;
    if (!std::regex_match(text, m, time)) return -1;
    return ((std::stoi(m[1]) * 60 + std::stoi(m[2])) * 60 + std::stoi(m[3])) * 1000 + std::stoi(m[4]);
}

TEST_F(StandStart, TheStateLogWritesOneLinePerSyncOfTheDemoWithDecimalCommas) {
    constexpr int kSyncPeriod = 100;  // ms: the cycle period in the demo's dictionaries (object 1006h)
    constexpr int kLate = 2;          // ms: a wait ends a little after its deadline, and the times count whole ms
    std::ofstream("../data/StateLog.ini").close();
    start();
    play("expect \"система автоведения\" 120\nwait 5\n");
    _system.reset();  // the writer's last pass empties what is pending

    std::ifstream file("log.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 1u + 5000 / kSyncPeriod);
    EXPECT_EQ(lines[0], "SYNC tm;Sample tm;Coord;KmPk;Speed;Ucat;Pers;Plin;Pcyl;SampleTm");
    int previous = -1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 9) << line;
        EXPECT_EQ(line.find('.'), std::string::npos) << "decimal commas only: " << line;
        const int sync = msOfDay(line.substr(0, line.find(';')));
        ASSERT_GE(sync, 0) << line;
        if (previous >= 0) {
            EXPECT_LE(std::abs(sync - previous - kSyncPeriod), kLate)
                << "line " << i << " comes " << sync - previous << " ms after the one before: " << line;
        }
        previous = sync;
    }
}

}  // namespace
}  // namespace host
