// The system on real threads as kelvo-cab runs it, in a fresh copy of the installed demo: however far its start has
// got, `destroy_kelvo` and then `stop` return within the ten seconds a host may wait, with every thread joined.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "facades/system.h"
#include "host/console.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/script.h"
#include "support/link_port.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(HostShutDown);
KELVO_TEST_IN_OWN_PROCESS(ShutDownInEveryState);

namespace host {
namespace {

constexpr auto kHostPatience = std::chrono::seconds(10);
constexpr double kStartPatience = 60.0;  // s of program time from the route's load to the start's end
constexpr double kStartPoll = 0.1;       // s of program time

/// The kernel's flag of a thread that has begun its exit (PF_EXITING, in the flags field of /proc/<tid>/stat).
constexpr unsigned long kExitingFlag = 0x4;

/// The names of the threads of this process that can still run. A joined thread stays listed for a moment after its
/// join has returned: the kernel wakes the joiner during the thread's exit and takes the thread off the list only at
/// its end, and on a busy machine that end may come after the listing. Such a thread has begun its exit, or is gone
/// when its entry is read; it never runs again, and is no thread left behind.
std::multiset<std::string> threadNames() {
    std::multiset<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        // "tid (name) state ppid pgrp session tty tpgid flags ...": the name may hold spaces and parentheses.
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;  // ended since the listing
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state, skipped;
        unsigned long flags = 0;
        fields >> state;
        for (int field = 0; field < 5; ++field) fields >> skipped;  // ppid pgrp session tty tpgid
        fields >> flags;
        if (fields && (flags & kExitingFlag) == 0) names.insert(stat.substr(open + 1, close - open - 1));
    }
    return names;
}

/// Threads that live as long as the program, started on first use and joined when it ends: the GPS manager, which
/// keeps the last fix for every later start, and the sound player of the platform layer.
const std::set<std::string> kProgramLifetimeThreads{"GPSManager", "SoundPlayer"};

/// The thread checker's runtime starts a background thread of its own with the first thread of the process. One
/// thread started and joined before the threads are counted brings it in first, so that it is not taken for one that
/// the system left; in the other builds it changes nothing.
void startTheRuntimesOwnThreads() {
    std::thread([] {}).join();
}

/// The threads of `after` that were not in `before`, but for those of the program's lifetime, one line each.
std::string threadsLeft(const std::multiset<std::string>& before, const std::multiset<std::string>& after) {
    std::multiset<std::string> left;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(left, left.end()));
    std::string lines;
    for (const auto& name : left)
        if (!kProgramLifetimeThreads.contains(name)) lines += name + "\n";
    return lines;
}

class HostShutDown : public ::testing::Test {
protected:
    void SetUp() override {
        _previous = std::filesystem::current_path();
        std::filesystem::current_path(_installation.programDirectory());
    }
    void TearDown() override { std::filesystem::current_path(_previous); }

    /// Wall time of the shut-down.
    static std::chrono::steady_clock::duration shutDown(std::unique_ptr<RunningSystem>& system) {
        const auto begin = std::chrono::steady_clock::now();
        system.reset();
        return std::chrono::steady_clock::now() - begin;
    }

    Installation _installation = Installation::freshDemoCopy();
    std::filesystem::path _previous;
};

TEST_F(HostShutDown, RightAfterTheStart) {
    auto system = std::make_unique<RunningSystem>();
    EXPECT_LT(shutDown(system), kHostPatience);
}

TEST_F(HostShutDown, AfterRunningAWhileAndTakingKeys) {
    LibraryCab cab;
    auto system = std::make_unique<RunningSystem>();
    cab.advance(2.0);
    for (const auto key : {ui::Key::Enter, ui::Key::Digit1, ui::Key::Back}) {
        cab.postKey(key);
        cab.advance(0.6);
    }
    EXPECT_LT(shutDown(system), kHostPatience);
    EXPECT_GT(cab.time(), 0.0) << "the program clock ran";
}

// A second after the start, before the driver layer is up.
const std::string kEarly = "wait 1\n";
// The wizard's lines up to each state; a role's mode key is put in with {mode}.
constexpr const char* kToTheWizard =
    "expect \"система автоведения\" 120\n"
    "key enter\n"
    "expect \"Выберите режим\" 30\n";
// The driving screen shows once the route is loaded, while the start goes on with its later steps; on the first start
// after the wizard's train with the tail unit one of them builds the menus again and goes home, which undoes a key
// given meanwhile. The lines after this one wait for the start to complete.
constexpr const char* kRouteLoaded = "expect \"ПРОЙД. ТЕСТ\" 90\n";
const std::string kToStanding = std::string(
                                    "key {mode}\n"
                                    "expect \"Выберите маршрут\" 30\n"
                                    "key 3\n") +
                                kRouteLoaded;
constexpr const char* kToTheMenu =
    "key back\n"
    "expect \"Главное меню\" 10\n";
constexpr const char* kToThePreTripTest =
    "key 2\n"
    "expect \"Предрейсовый тест\" 10\n"
    "key 1\n"
    "expect \"Запуск тестирования\" 10\n"
    "key 1\n"
    "wait 5\n";
constexpr const char* kToDriving =
    "expect \"ПТ   ПРОЙДЕН\" 120\n"
    "expect \"ТЯГИ ПРОЙДЕН\" 120\n"
    "key back back back\n"
    "expect \"НАЖМИТЕ ПУСК\" 30\n"
    "key start\n"
    "until v > 5 120\n"
    "wait 20\n";

/// A state to shut down in: the lines that lead there, the wizard's mode key, the settings of the role (a folder of
/// trips/ with its _param.swp), and whether the tail unit is configured (the wizard's train with the tail unit, which
/// the stand makes its emulated unit). The ground modem is a unit of the main link and runs in every state.
struct State {
    const char* name;
    std::string lines;
    const char* mode;
    const char* roleSettings;
    std::vector<const char*> switches;
    bool tailUnit;
};

void PrintTo(const State& state, std::ostream* out) {
    *out << state.name;
}

/// The main settings of the case: the role's (its UDP ports moved to those of the port number given, one that the case
/// holds, so that cases side by side do not meet), with the stand's tail unit stored when it is configured.
std::string settingsOf(const State& state, int port) {
    std::string text;
    if (state.roleSettings) {
        std::ifstream in(std::filesystem::path(KELVO_TRIPS_DIR) / state.roleSettings / "_param.swp", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        text = std::regex_replace(all.str(), std::regex("PrimaryChannelCOM = 2"),
                                  "PrimaryChannelCOM = " + std::to_string(port));
    }
    return text;
}

class ShutDownInEveryState : public HostShutDown, public ::testing::WithParamInterface<State> {};

TEST_P(ShutDownInEveryState, DestroyThenStopReturnWithinTheHostsPatienceAndLeaveNoThread) {
    const State& state = GetParam();
    const auto folder = _installation.programDirectory();
    const kelvo::test::LinkPortNumber port;
    const std::string settings = settingsOf(state, port.value());
    if (!settings.empty()) {
        std::ofstream(folder / "_param.swp", std::ios::binary) << settings;
        _installation.addDataFile(folder / "_param.swp");
    }
    if (state.tailUnit) {  // the switch that offers the train with the tail unit in the wizard
        std::ofstream(folder / "bhv.ini", std::ios::binary) << "";
        _installation.addDataFile(folder / "bhv.ini");
    }
    for (const char* file : state.switches) _installation.addDataFile(std::filesystem::path(KELVO_TRIPS_DIR) / file);
    const std::string script = std::regex_replace(state.lines, std::regex("\\{mode\\}"), state.mode);

    ConsoleRedirect console("console.txt");
    LibraryCab cab;
    startTheRuntimesOwnThreads();
    const auto namesBefore = threadNames();
    kelvo::os_timer_setscale(10.0);  // the pre-trip test and the pull-away take minutes of program time
    auto system = std::make_unique<RunningSystem>();
    std::ostringstream out;
    ScriptRunner runner(
        cab, [] { return true; }, out);
    const auto loaded = script.find(kRouteLoaded);
    const auto split = loaded == std::string::npos ? script.size() : loaded + std::strlen(kRouteLoaded);
    auto failure = runner.run(parseScript(script.substr(0, split), "state.trip"));
    int linesBefore = 0;  // of the part that failed
    if (!failure && split < script.size()) {
        const double since = cab.time();
        while (!kernel::isStartComplete() && cab.time() - since < kStartPatience) cab.advance(kStartPoll);
        ASSERT_TRUE(kernel::isStartComplete()) << "the start completes after the route's load";
        failure = runner.run(parseScript(script.substr(split), "state.trip"));
        linesBefore = static_cast<int>(std::count(script.begin(), script.begin() + split, '\n'));
    }
    if (failure) {
        std::string screen;
        for (const auto& row : cab.screen()) screen += "  |" + row + "|\n";
        FAIL() << "line " << linesBefore + failure->line.number << ": " << failure->reason << ", the screen:\n"
               << screen;
    }
    const auto namesRunning = threadNames();
    // Once the start has reached the wizard, the driver layer runs and with it the ground modem.
    for (const char* modem : {"Lork Input", "Lork Output"})
        EXPECT_TRUE(state.lines == kEarly || namesRunning.contains(modem)) << "the ground modem's " << modem << " runs";
    if (state.tailUnit) {
        EXPECT_TRUE(namesRunning.contains("bhvEmuProcess")) << "the stand's tail unit runs";
    }

    const auto took = shutDown(system);
    const auto namesAfter = threadNames();
    console.err() << state.name << ": shut-down " << std::chrono::duration<double>(took).count() << " s, threads "
                  << namesBefore.size() << " before, " << namesRunning.size() << " running, " << namesAfter.size()
                  << " after\n";
    EXPECT_LT(took, kHostPatience);
    const std::string left = threadsLeft(namesBefore, namesAfter);
    if (!left.empty()) console.err() << "left after the shut-down:\n" << left;
    EXPECT_EQ(left, "") << "every thread of the system joined";
}

const std::string kWizard = kToTheWizard;
const std::string kStanding = kWizard + kToStanding;
const std::string kMenu = kStanding + kToTheMenu;
const std::string kPreTripTest = kMenu + kToThePreTripTest;
const std::string kDriving = kPreTripTest + kToDriving;
// A role alone: its partner never answers, so each role's own screen is not waited for, only the route's load.
const std::string kRoleStanding = kWizard +
                                  "key {mode}\n"
                                  "expect \"Выберите маршрут\" 30\n"
                                  "key 3\n"
                                  "wait 30\n";

INSTANTIATE_TEST_SUITE_P(
    States, ShutDownInEveryState,
    ::testing::Values(State{"BeforeTheWizard", kEarly, "1", nullptr, {}, false},
                      State{"InTheWizard", kWizard, "1", nullptr, {}, false},
                      State{"Standing", kStanding, "1", nullptr, {}, false},
                      State{"InAMenu", kMenu, "1", nullptr, {}, false},
                      State{"DuringThePreTripTest", kPreTripTest, "1", nullptr, {}, false},
                      State{"Driving", kDriving, "1", nullptr, {}, false},
                      State{"DrivingWithTheTailUnit", kDriving, "4", nullptr, {}, true},
                      State{"Master", kRoleStanding, "2", "pair/master", {}, false},
                      State{"Slave", kRoleStanding, "3", "pair/slave", {}, false},
                      State{"VirtualLeader", kRoleStanding, "4", "virtual/leader", {"virtual/virtrt.ini"}, false},
                      State{"VirtualFollower", kRoleStanding, "5", "virtual/follower", {"virtual/virtrt.ini"}, false}),
    [](const auto& state) { return std::string(state.param.name); });

}  // namespace
}  // namespace host
