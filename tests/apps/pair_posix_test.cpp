// Two systems in two processes on real time and real threads, for the thread checker: the master and the slave of
// the pair's settings, or the leading and the following train of a virtual coupling, each play their part of one
// script through the start-up wizard, in the script's order, the notes of the two players passing over a socket pair;
// their connection reaches the work mode on both and keeps it for a minute, and both shut down.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "host/console.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/socket_peer.h"
#include "kelvo/kelvo.h"
#include "support/link_port.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TwoSystemsOnRealTime);

namespace host {
namespace {

// The start-up loads the route while the user interface's watchdog counts 15 s of program time; under the thread
// checker two systems share the machine, so program time runs at real time's pace. Each script ends with a link fault,
// which real time refuses, on the first member.
constexpr const char* kDistributedTractionScript =
    "expect \"система автоведения\" 120\n"
    "key enter\n"
    "expect \"Выберите режим\" 30\n"
    "master: key 2\n"
    "slave: key 3\n"
    "expect \"Выберите маршрут\" 30\n"
    "key 3\n"
    "master: expect \"ПРОЙД. ТЕСТ\" 60\n"
    "slave: expect \"пассивен\" 60\n"
    "master: expect line \"console.txt\" \"[rt] Work mode on master\" 30\n"
    "slave: expect line \"console.txt\" \"[rt] Work mode on slave\" 30\n"
    "wait 60\n"
    "master: link udp cut\n";
constexpr const char* kVirtualCouplingScript =
    "expect \"система автоведения\" 120\n"
    "key enter\n"
    "expect \"Выберите режим\" 30\n"
    "leader: key 4\n"
    "follower: key 5\n"
    "expect \"Выберите маршрут\" 30\n"
    "key 3\n"
    "leader: expect line \"console.txt\" \"[rt] Work mode on master\" 90\n"
    "follower: expect line \"console.txt\" \"[rt] Work mode on slave\" 30\n"
    "wait 60\n"
    "leader: link udp cut\n";

/// Two systems of one kind: their settings' folder in trips/, the names of the members (the leading one first), the
/// switch files both need, and the script.
struct Pair {
    const char* name;
    const char* folder;
    const char* members[2];
    std::vector<const char*> switches;
    const char* script;
    int lastLine;
};

void PrintTo(const Pair& pair, std::ostream* out) {
    *out << pair.name;
}

/// What the connection logs when it leaves the work mode or refuses a counter, or when a communicator misses its
/// partner.
constexpr const char* kWorkModeLost[] = {"Syncro mode", "invalid cntr", "Remote locomotive disappeared",
                                         "remote connection lost", "Work mode on"};

/// @return the lines of the console after the first one that reads @p workMode that tell of the work mode lost
/// (a second work-mode line says that it was lost and found again), or what is missing
std::string workModeBreaks(const std::string& workMode) {
    std::ifstream in("console.txt", std::ios::binary);
    std::string line;
    bool working = false;
    std::string breaks;
    while (std::getline(in, line)) {
        if (!working) {
            working = line.find(workMode) != std::string::npos;
            continue;
        }
        for (const char* lost : kWorkModeLost)
            if (line.find(lost) != std::string::npos) breaks += line + "\n";
    }
    return working ? breaks : "no line \"" + workMode + "\"\n";
}

/// The pair's settings with the channel's port number given, one that the test holds, so that runs side by side on
/// one machine use UDP ports of their own (the master listens on 20000 + n and sends to 21000 + n).
std::filesystem::path settingsOnPort(const std::filesystem::path& settings, int port,
                                     const std::filesystem::path& folder) {
    std::ifstream in(settings, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string changed = std::regex_replace(text.str(), std::regex("PrimaryChannelCOM = 2"),
                                                   "PrimaryChannelCOM = " + std::to_string(port));
    const auto file = folder / "_param.swp";
    std::ofstream(file, std::ios::binary) << changed;
    return file;
}

/// One system's part: in a fresh copy of the demo with its settings. @return 0 when it played its lines, kept the
/// work mode to the end, and the last line (a link fault, which real time refuses) failed on the first member as it
/// must
int playPart(const Pair& pair, int member, int socket, int port) {
    const std::string name = pair.members[member];
    const std::filesystem::path trips(KELVO_TRIPS_DIR);
    auto installation = Installation::freshDemoCopy();
    installation.addDataFile(
        settingsOnPort(trips / pair.folder / name / "_param.swp", port, installation.programDirectory()));
    for (const char* file : pair.switches) installation.addDataFile(trips / pair.folder / file);
    std::filesystem::current_path(installation.programDirectory());
    ConsoleRedirect console("console.txt");
    LibraryCab cab;
    std::optional<RunFailure> failure;
    std::string peerEnd;
    {
        const RunningSystem system;
        SocketPeer peer(socket, member == 0);
        std::ostringstream out;
        ScriptRunner runner(
            cab, [] { return true; }, out);
        runner.pairWith(peer, name);
        failure = runner.run(parseScript(pair.script, "pair.trip"));
        peerEnd = runner.peerEnd();
    }
    const std::string breaks = workModeBreaks(member == 0 ? "[rt] Work mode on master" : "[rt] Work mode on slave");
    if (!breaks.empty()) {
        console.err() << name << ": the work mode did not hold:\n" << breaks;
        return 1;
    }
    if (member == 0) {
        if (failure && failure->line.number == pair.lastLine && failure->reason.find("no faults") != std::string::npos)
            return 0;
        console.err() << name << ": " << (failure ? failure->reason : "the link fault was set") << "\n";
        return 1;
    }
    if (failure || peerEnd != "the other system failed at line " + std::to_string(pair.lastLine)) {
        console.err() << name << ": " << (failure ? failure->reason : peerEnd) << "\n";
        return 1;
    }
    return 0;
}

class TwoSystemsOnRealTime : public ::testing::TestWithParam<Pair> {};

TEST_P(TwoSystemsOnRealTime, BothPlayTheirPartsOfOneScriptInItsOrderAndKeepTheWorkModeAMinute) {
    int sockets[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    pid_t pids[2] = {};
    const kelvo::test::LinkPortNumber port;
    for (int member = 0; member < 2; ++member) {
        pids[member] = ::fork();
        ASSERT_GE(pids[member], 0);
        if (pids[member] == 0) {
            ::close(sockets[1 - member]);
            int status = 1;
            try {
                status = playPart(GetParam(), member, sockets[member], port.value());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "member %d: %s\n", member, e.what());
            }
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    ::close(sockets[0]);
    ::close(sockets[1]);
    for (int member = 0; member < 2; ++member) {
        int status = 0;
        ASSERT_EQ(::waitpid(pids[member], &status, 0), pids[member]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "member " << member << " status " << status;
    }
}

#if defined(__SANITIZE_THREAD__)
int g_unguarded = 0;  // written by two threads without a lock, on purpose
#endif

/// The members above leave with `_Exit`, past the thread checker's verdict at the end of a process: the test main
/// makes a race end the process at once with the checker's status, so that a member's race fails the test.
TEST(ThreadChecker, ARaceInAForkedProcessThatLeavesWithExitEndsItWithTheCheckersStatus) {
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only the thread checker sees races";
#else
    constexpr int kCheckerStatus = 66;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::thread first([] { ++g_unguarded; });
        std::thread second([] { ++g_unguarded; });
        first.join();
        second.join();
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kCheckerStatus) << "status " << status;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TwoSystemsOnRealTime,
    ::testing::Values(
        Pair{"DistributedTraction", "pair", {"master", "slave"}, {}, kDistributedTractionScript, 13},
        Pair{"VirtualCoupling", "virtual", {"leader", "follower"}, {"virtrt.ini"}, kVirtualCouplingScript, 11}),
    [](const auto& pair) { return std::string(pair.param.name); });

}  // namespace
}  // namespace host
