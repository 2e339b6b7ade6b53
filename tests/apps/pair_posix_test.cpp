// Two systems in two processes on real time and real threads, for the thread checker: the master and the slave of
// the pair's settings each play their part of one script through the start-up wizard, in the script's order, the
// notes of the two players passing over a socket pair, and their connection reaches the work mode on both.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/console.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/socket_peer.h"
#include "kelvo/kelvo.h"

namespace host {
namespace {

// The start-up loads the route while the user interface's watchdog counts 15 s of program time; under the thread
// checker two systems share the machine, so program time runs at real time's pace.
constexpr const char* kScript =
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
    "master: link udp cut\n";
constexpr int kLastLine = 12;

/// The pair's settings with the channel's port number given, so that runs side by side on one machine use UDP
/// ports of their own (the master listens on 20000 + n and sends to 21000 + n).
std::filesystem::path settingsOnPort(const std::string& name, int port, const std::filesystem::path& folder) {
    std::ifstream in(std::filesystem::path(KELVO_TRIPS_DIR) / "pair" / name / "_param.swp", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string changed = std::regex_replace(text.str(), std::regex("PrimaryChannelCOM = 2"),
                                                   "PrimaryChannelCOM = " + std::to_string(port));
    const auto file = folder / "_param.swp";
    std::ofstream(file, std::ios::binary) << changed;
    return file;
}

/// One system's part: in a fresh copy of the demo with its settings. @return 0 when it played its lines and the
/// last line (a link fault, which real time refuses) failed on the master as it must
int playPart(int member, int socket, int port) {
    const std::string name = member == 0 ? "master" : "slave";
    auto installation = Installation::freshDemoCopy();
    installation.addDataFile(settingsOnPort(name, port, installation.programDirectory()));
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
        failure = runner.run(parseScript(kScript, "pair.trip"));
        peerEnd = runner.peerEnd();
    }
    if (member == 0) {
        if (failure && failure->line.number == kLastLine && failure->reason.find("no faults") != std::string::npos)
            return 0;
        console.err() << name << ": " << (failure ? failure->reason : "the link fault was set") << "\n";
        return 1;
    }
    if (failure || peerEnd != "the other system failed at line " + std::to_string(kLastLine)) {
        console.err() << name << ": " << (failure ? failure->reason : peerEnd) << "\n";
        return 1;
    }
    return 0;
}

TEST(TwoSystemsOnRealTime, BothPlayTheirPartsOfOneScriptInItsOrder) {
    int sockets[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    pid_t pids[2] = {};
    const int port = 100 + static_cast<int>(::getpid() % 800);
    for (int member = 0; member < 2; ++member) {
        pids[member] = ::fork();
        ASSERT_GE(pids[member], 0);
        if (pids[member] == 0) {
            ::close(sockets[1 - member]);
            int status = 1;
            try {
                status = playPart(member, sockets[member], port);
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

}  // namespace
}  // namespace host
