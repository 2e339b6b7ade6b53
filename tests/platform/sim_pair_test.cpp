// Two processes on one simulated clock: they take turns as the threads of one process do, what one sends reaches the
// other at the same simulated time, and the faults of a link, a deadlock and the end of one member act on both.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/serial.h"
#include "platform/simulation.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "support/own_process.h"

// The process that starts a pair takes no part in the simulation: one that has run other tests would hand its
// members what those left behind (ports joined, the clock moved on). Each test starts its pair from a fresh process.
KELVO_TEST_IN_OWN_PROCESS(SimulatedPair);

namespace platform {
namespace {

/// What a member writes: lines "WHAT N T" with T in simulated nanoseconds.
class Record {
public:
    // The kind must be one word without spaces, because events() splits the lines at white space.
    void add(const std::string& what, long n) {
        _text << what << ' ' << n << ' ' << static_cast<long long>(sim::now() * 1e9) << '\n';
    }
    std::string text() const { return _text.str(); }

private:
    std::ostringstream _text;
};

// The status stays -1 until the member has been reaped. A member killed by signal 9 shows as 137.
// The record is empty if the member ended without returning from its body, as one that calls _exit
// does.
struct MemberRun {
    int status = -1;  ///< exit status, or 128 + signal
    std::string record;
    std::string errors;
};

using Body = std::function<int(Record&)>;

constexpr int kThrewStatus = 70;  ///< a member whose body threw

// Deletes the file once read, so a path can be read only once and a later run under the same name
// starts clean. A missing file gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

/// Runs two members as the supervisor does: each in a process of its own, the end of one told to the other.
std::vector<MemberRun> runPair(const Body& first, const Body& second) {
    // Made before the forks, so that both members inherit the descriptor they join through.
    const int fd = sim::createPair("first", "second");
    const std::string base = testing::TempDir() + "/pair-" + std::to_string(getpid());
    pid_t pids[2] = {};
    for (int member = 0; member < 2; ++member) {
        pids[member] = fork();
        if (pids[member] == 0) {
            const std::string errors = base + "-" + std::to_string(member) + ".err";
            const int errorFd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Before the member joins, so that whatever the simulation reports from then on lands
            // in the file that becomes MemberRun::errors.
            dup2(errorFd, STDERR_FILENO);
            sim::joinPair(fd, member);
            Record record;
            // A member that throws ends here: it must not go back to the framework and run the program's other tests.
            int status = kThrewStatus;
            try {
                status = (member == 0 ? first : second)(record);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "member %d: %s\n", member, e.what());
            }
            // The stream is a temporary: it is flushed and closed at the end of this statement,
            // before the exit.
            std::ofstream(base + "-" + std::to_string(member) + ".rec") << record.text();
            std::fflush(nullptr);
            std::exit(status);  // leaves the pair on the way out
        }
    }
    std::vector<MemberRun> runs(2);
    for (int ended = 0; ended < 2; ++ended) {
        int status = 0;
        // Takes whichever member ends first. Waiting for them in a fixed order could leave the
        // survivor uninformed of the other's end for as long as it runs.
        const pid_t pid = wait(&status);
        const int member = pid == pids[0] ? 0 : 1;
        sim::memberEnded(fd, member);
        runs[member].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(fd);
    // Only after both have ended, when their files are complete.
    for (int member = 0; member < 2; ++member) {
        runs[member].record = readFile(base + "-" + std::to_string(member) + ".rec");
        runs[member].errors = readFile(base + "-" + std::to_string(member) + ".err");
    }
    return runs;
}

struct Event {
    std::string what;
    long n;
    long long ns;
};

// The inverse of Record::add. Reading stops at the first line that does not parse, so a record cut
// short gives the events before that point.
std::vector<Event> events(const std::string& record) {
    std::vector<Event> list;
    std::istringstream in(record);
    Event e;
    while (in >> e.what >> e.n >> e.ns) list.push_back(e);
    return list;
}

/// The time of each event of a kind, by its number.
std::map<long, long long> timesOf(const std::string& record, const std::string& what) {
    // If a kind repeats a number, the last time wins, so the tests number their events without
    // repeats where they compare by this map.
    std::map<long, long long> times;
    for (const auto& e : events(record))
        if (e.what == what) times[e.n] = e.ns;
    return times;
}

// The added half rounds to the nearest nanosecond. The bare cast would cut off the fraction, and a
// product a hair below a whole number would come out one too small.
constexpr long long kLatencyNs = static_cast<long long>(sim::kWakeLatency * 1e9 + 0.5);
constexpr int kDeadlockStatus = 86;
// Fixed numbers, because the members are separate processes and each must know the other's port
// beforehand.
constexpr std::uint16_t kFirstPort = 30001;
constexpr std::uint16_t kSecondPort = 30002;

// Used in members instead of the framework's assertions, whose failures would stay in the child
// process. The exception makes runPair's member exit with kThrewStatus and leaves its message in
// the errors.
void need(bool result) {
    if (!result) throw std::runtime_error("set-up failed");
}

TEST(SimulatedPair, ADatagramAndItsEchoAreSeenAtTheTimeTheyWereSent) {
    const auto runs = runPair(
        [](Record& r) {
            net::UdpSocket socket;
            need(socket.bind("127.0.0.1", kFirstPort));
            sleepMs(100);  // the other binds its port meanwhile
            char buffer[8];
            for (long k = 0; k < 5; ++k) {
                // Noted before the send, so its time can be compared with the arrival at the other
                // member.
                r.add("sent", k);
                need(socket.sendTo("127.0.0.1", kSecondPort, &k, sizeof k));
                need(socket.receiveFrom(buffer, sizeof buffer, 1000, nullptr, nullptr).status == net::IoStatus::Ok);
                r.add("echo", k);
                sleepMs(137);
            }
            return 0;
        },
        [](Record& r) {
            net::UdpSocket socket;
            need(socket.bind("127.0.0.1", kSecondPort));
            long k = 0;
            std::uint16_t from = 0;
            for (int i = 0; i < 5; ++i) {
                need(socket.receiveFrom(&k, sizeof k, 5000, nullptr, &from).status == net::IoStatus::Ok);
                r.add("got", k);
                // Answers to the port the datagram came from. The first member bound kFirstPort,
                // so the echo reaches the socket it waits on.
                need(socket.sendTo("127.0.0.1", from, &k, sizeof k));
            }
            return 0;
        });
    ASSERT_EQ(runs[0].status, 0) << runs[0].errors;
    ASSERT_EQ(runs[1].status, 0) << runs[1].errors;
    const auto sent = timesOf(runs[0].record, "sent");
    const auto echo = timesOf(runs[0].record, "echo");
    const auto got = timesOf(runs[1].record, "got");
    ASSERT_EQ(got.size(), 5u) << runs[1].record;
    for (long k = 0; k < 5; ++k) {
        EXPECT_EQ(got.at(k), sent.at(k)) << "datagram " << k;
        EXPECT_EQ(echo.at(k), sent.at(k)) << "echo " << k;
    }
    // The sender's sleeps between the datagrams still count: 100 ms, then 137 ms each.
    EXPECT_EQ(sent.at(4) - sent.at(0), 4 * (137'000'000 + kLatencyNs));
}

TEST(SimulatedPair, BytesOnACableReachTheFarPortAtOnceAndAreLostWhileItIsClosed) {
    const auto runs = runPair(
        [](Record& r) {
            // Each member names its own port first and the peer's second, so the two calls mirror
            // each other.
            sim::cableToPeer(2, 3);
            serial::Port port;
            need(port.open(2, {}));
            const char lost = 'L';
            port.write(&lost, 1);  // the far end is not open yet
            // The far end opens its port at 200 ms, so the byte written at 0 is lost and the one
            // at 500 ms is the first to arrive.
            sleepMs(500);
            for (long k = 0; k < 3; ++k) {
                const char byte = static_cast<char>('a' + k);
                r.add("wrote", k);
                port.write(&byte, 1);
                sleepMs(250);
            }
            return 0;
        },
        [](Record& r) {
            sim::cableToPeer(3, 2);
            sleepMs(200);
            serial::Port port;
            need(port.open(3, {}));
            for (int i = 0; i < 3; ++i) {
                char byte = 0;
                need(port.read(&byte, 1, 2000).status == net::IoStatus::Ok);
                // Turns 'a', 'b', 'c' back into 0, 1, 2. Had the lost byte come through, 'L' - 'a'
                // = -21 would show up as an extra event.
                r.add("read", byte - 'a');
            }
            return 0;
        });
    ASSERT_EQ(runs[0].status, 0) << runs[0].errors;
    ASSERT_EQ(runs[1].status, 0) << runs[1].errors << runs[1].record;
    EXPECT_EQ(timesOf(runs[1].record, "read"), timesOf(runs[0].record, "wrote"));
}

TEST(SimulatedPair, ALinkCutLosesADelayHoldsBackAndALossRateThinsWithoutReordering) {
    constexpr int kCount = 210;
    constexpr long long kDelayNs = 250'000'000;
    const auto runs = runPair(
        [](Record& r) {
            net::UdpSocket socket;
            sleepMs(100);
            for (long k = 0; k < kCount; ++k) {
                // The fields are the cut, the loss in percent and the delay in seconds: half the
                // datagrams go missing from 50 on, and from 100 on they arrive 250 ms late.
                if (k == 50) sim::setLinkFault(sim::LinkKind::Udp, kSecondPort, {false, 50.0, 0.0});
                // A fault set for port 0 acts on datagrams to kSecondPort as well, once that
                // port's own fault is cleared on the next line.
                if (k == 100) sim::setLinkFault(sim::LinkKind::Udp, 0, {false, 0.0, 0.25});
                if (k == 100) sim::setLinkFault(sim::LinkKind::Udp, kSecondPort, {});
                if (k == 150) sim::setLinkFault(sim::LinkKind::Udp, 0, {});
                if (k == 160) sim::setLinkFault(sim::LinkKind::Udp, kSecondPort, {true, 0.0, 0.0});
                if (k == 200) sim::setLinkFault(sim::LinkKind::Udp, kSecondPort, {});
                r.add("sent", k);
                need(socket.sendTo("127.0.0.1", kSecondPort, &k, sizeof k));
                sleepMs(10);
            }
            return 0;
        },
        [](Record& r) {
            net::UdpSocket socket;
            need(socket.bind("127.0.0.1", kSecondPort));
            long k = 0;
            // Ends after 3 s of silence. The longest gap in the stream is the cut, 40 sends of 10
            // ms or about 0.4 s, so the limit strikes only after the last datagram.
            while (socket.receiveFrom(&k, sizeof k, 3000, nullptr, nullptr).status == net::IoStatus::Ok)
                r.add("got", k);
            return 0;
        });
    ASSERT_EQ(runs[0].status, 0) << runs[0].errors;
    ASSERT_EQ(runs[1].status, 0) << runs[1].errors;
    const auto sent = timesOf(runs[0].record, "sent");
    const auto got = events(runs[1].record);
    std::map<long, long long> arrived;
    long previous = -1;
    for (const auto& e : got) {
        // Strictly greater, so a datagram delivered twice fails as well as one out of order.
        EXPECT_GT(e.n, previous) << "datagram " << e.n << " overtook another";
        previous = e.n;
        arrived[e.n] = e.ns;
    }
    int lost = 0;
    for (long k = 0; k < kCount; ++k) {
        const bool came = arrived.contains(k);
        // From 200 on the times agree again: these were sent some 500 ms after datagram 149, when
        // its 250 ms of delay had long run out.
        if (k < 50 || k >= 200) {
            ASSERT_TRUE(came) << k;
            EXPECT_EQ(arrived.at(k), sent.at(k)) << k;
        } else if (k < 100) {
            lost += came ? 0 : 1;
        } else if (k < 150) {
            ASSERT_TRUE(came) << k;
            EXPECT_EQ(arrived.at(k), sent.at(k) + kDelayNs) << k;
        } else if (k < 160) {
            // The delay is gone, but what follows waits behind what was delayed.
            ASSERT_TRUE(came) << k;
            // Datagram 150 leaves about 10 ms after 149 but arrives together with it, some 240 ms
            // late. Even 159, about 100 ms after 149, still falls within the 250 ms.
            EXPECT_EQ(arrived.at(k), std::max(sent.at(k), sent.at(149) + kDelayNs)) << k;
        } else {
            EXPECT_FALSE(came) << k << " passed the cut";
        }
    }
    // About 25 of the 50 are expected. The wide bounds allow for chance but still catch a loss of
    // none or all.
    EXPECT_GT(lost, 10);
    EXPECT_LT(lost, 40);
}

TEST(SimulatedPair, AFullMailboxMakesTheSenderWaitAndLosesNothing) {
    constexpr long kCount = 400;  // 8 MB of datagrams, twice what a mailbox holds
    constexpr std::size_t kSize = 20000;
    const auto runs = runPair(
        [](Record&) {
            net::UdpSocket socket;
            sleepMs(100);
            std::string datagram(kSize, 'x');
            for (long k = 0; k < kCount; ++k) {
                // The number travels in the first bytes, so the receiver can tell a lost or
                // reordered datagram from the right one.
                std::memcpy(datagram.data(), &k, sizeof k);
                need(socket.sendTo("127.0.0.1", kSecondPort, datagram.data(), datagram.size()));
            }
            return 0;
        },
        [](Record& r) {
            net::UdpSocket socket;
            need(socket.bind("127.0.0.1", kSecondPort));
            // Starts reading long after the sender began at 100 ms, so the mailbox has filled and
            // the sender is held up by then.
            sleepMs(1000);
            std::string buffer(kSize, '\0');
            for (long k = 0; k < kCount; ++k) {
                // With a limit of 0 the next datagram has to be there already: a sender that did
                // not refill the mailbox as room came free would fail this with status 1. A wrong
                // number gives 2.
                const auto result = socket.receiveFrom(buffer.data(), buffer.size(), 0, nullptr, nullptr);
                if (result.status != net::IoStatus::Ok || result.bytes != kSize) return 1;
                long n = 0;
                std::memcpy(&n, buffer.data(), sizeof n);
                if (n != k) return 2;
            }
            r.add("all", kCount);
            return 0;
        });
    EXPECT_EQ(runs[0].status, 0) << runs[0].errors;
    EXPECT_EQ(runs[1].status, 0) << runs[1].errors;
    EXPECT_EQ(timesOf(runs[1].record, "all").size(), 1u);
}

TEST(SimulatedPair, TheClockWaitsForTheOtherMemberAndItsLateWakeUpIsNoDeadlock) {
    const auto runs = runPair(
        [](Record& r) {
            net::UdpSocket socket;
            need(socket.bind("127.0.0.1", kFirstPort));
            long k = 0;
            // This member has no timer and no other thread. Only the peer's sleep shows that the
            // pair can still go on, so it must count before a deadlock is declared.
            need(socket.receiveFrom(&k, sizeof k, -1, nullptr, nullptr).status == net::IoStatus::Ok);
            r.add("woken", k);
            return 0;
        },
        [](Record& r) {
            sleepMs(5000);
            net::UdpSocket socket;
            const long k = 7;
            r.add("sent", k);
            need(socket.sendTo("127.0.0.1", kFirstPort, &k, sizeof k));
            return 0;
        });
    ASSERT_EQ(runs[0].status, 0) << runs[0].errors;
    ASSERT_EQ(runs[1].status, 0) << runs[1].errors;
    EXPECT_EQ(timesOf(runs[0].record, "woken").at(7), timesOf(runs[1].record, "sent").at(7));
    EXPECT_EQ(timesOf(runs[1].record, "sent").at(7), 5'000'000'000 + kLatencyNs);
}

TEST(SimulatedPair, WhenNeitherCanRunTheReportNamesTheThreadsOfBoth) {
    const auto stuck = [](const char* name) {
        // Captures the name by value, since the outer call has returned by the time the member
        // runs the body.
        return [name](Record&) {
            Mutex lock("Stuck");
            CondVar never("Never");
            Thread t;
            t.start(
                [&] {
                    std::unique_lock guard(lock);
                    never.wait(lock);
                },
                {name});
            sleepMs(300);
            // After the sleep no timer is left in either member: both main threads join a thread
            // that nobody notifies. That is why the report is dated 0.300.
            t.join(-1);
            return 0;
        };
    };
    const auto runs = runPair(stuck("Alpha"), stuck("Beta"));
    EXPECT_EQ(runs[0].status, kDeadlockStatus);
    EXPECT_EQ(runs[1].status, kDeadlockStatus);
    // Joined because the test leaves open which member prints which part of the report.
    const std::string report = runs[0].errors + runs[1].errors;
    EXPECT_NE(report.find("Simulated time 0.300"), std::string::npos) << report;
    for (const char* line : {"first:\n", "second:\n", "  Alpha: condvar \"Never\"", "  Beta: condvar \"Never\"",
                             "  main: join \"Alpha\"", "  main: join \"Beta\""})
        EXPECT_NE(report.find(line), std::string::npos) << line << " in\n" << report;
}

TEST(SimulatedPair, AMemberThatFailsLeavesTheOtherToRunOnAlone) {
    const auto runs = runPair(
        [](Record& r) {
            long k = 0;
            // Looks every 500 ms. The peer ends at 2.2 s, so the look at 2.0 s still finds it and
            // the one at 2.5 s does not, which gives k = 5 and a time inside the bounds below.
            while (!sim::peerGone()) {
                // Ends the member after about 50 s of simulated time if the news never comes, so
                // the test fails rather than runs on.
                if (++k > 100) return 1;
                sleepMs(500);
            }
            r.add("gone", k);
            sleepMs(60'000);  // alone, the clock still jumps
            r.add("later", k);
            return 0;
        },
        [](Record&) -> int {
            sleepMs(2200);
            std::fflush(nullptr);
            // Skips the exit handlers through which a member leaves the pair, and with them the
            // writing of its record. Only the call of memberEnded in runPair tells the survivor.
            _exit(7);  // fails without leaving: the supervisor tells the other
        });
    EXPECT_EQ(runs[1].status, 7);
    ASSERT_EQ(runs[0].status, 0) << runs[0].errors;
    const auto gone = events(runs[0].record);
    ASSERT_EQ(gone.size(), 2u) << runs[0].record;
    EXPECT_GE(gone[0].ns, 2'200'000'000);
    EXPECT_LE(gone[0].ns, 2'600'000'000);
    // The survivor's sleep takes exactly its length and one wake latency, as it would without a
    // pair.
    EXPECT_EQ(gone[1].ns - gone[0].ns, 60'000'000'000 + kLatencyNs);
}

/// Half of a small plant: a grid task, a sender that pauses as `pause` says and a receiver, on its own port, and two
/// tasks that hand a token to and fro for a while every 50 ms, so that timers of the other half come due in the
/// middle of a run of hand-overs.
void plantHalf(Record& r, std::uint16_t own, std::uint16_t other, std::int64_t gridMs,
               const std::function<std::int64_t()>& pause) {
    constexpr int kRounds = 300;
    Mutex lock("Token");
    CondVar turned("Token");
    int token = 0;
    // The parity of the token says whose turn it is: even for side 0, odd for side 1. Each turn
    // adds one and so hands it over.
    const auto player = [&](int side) {
        for (;;) {
            std::unique_lock guard(lock);
            while (token % 2 != side) turned.wait(lock);
            for (int i = 0; i < 5; ++i) (void)counterSeconds();
            // True at 600, 1200 and so on. The step from 599 to 600 is made by the odd side, so it
            // is Pong that notes the event and pauses.
            if (++token % (2 * kRounds) == 0) {
                r.add("token", token);
                // The mutex is given up for the sleep. Ping stays in its wait all the same,
                // because the notification comes only after the pause, so the whole exchange rests
                // for 50 ms.
                guard.unlock();
                sleepMs(50);
                guard.lock();
            }
            turned.notifyAll();
        }
    };
    Thread ping;
    Thread pong;
    ping.start([&] { player(0); }, {"Ping"});
    pong.start([&] { player(1); }, {"Pong"});
    Thread grid;
    Thread sender;
    net::UdpSocket socket;
    need(socket.bind("127.0.0.1", own));
    grid.start(
        [&] {
            // Has no end of its own: the cancel at the end of plantHalf makes the sleep throw, and
            // that ends the thread.
            for (long k = 0;; ++k) {
                sleepMs(gridMs);
                r.add("grid", k);
            }
        },
        {"Grid"});
    sender.start(
        [&] {
            net::UdpSocket out;
            for (long k = 0;; ++k) {
                sleepMs(pause());
                (void)counterSeconds();
                // The result is ignored, since the other half may not have bound its port yet or
                // may have finished already.
                out.sendTo("127.0.0.1", other, &k, sizeof k);
            }
        },
        {"Sender"});
    long k = 0;
    const Deadline end = Deadline::afterMs(20'000);
    while (!end.hasPassed()) {
        // The limit of 100 ms lets the loop look at the end time even when nothing arrives.
        if (socket.receiveFrom(&k, sizeof k, 100, nullptr, nullptr).status == net::IoStatus::Ok) r.add("got", k);
    }
    // All four threads use locals of this function by reference. The mutex, the condition and the
    // token are declared before the threads, so they are destroyed after them.
    grid.cancel();
    sender.cancel();
    ping.cancel();
    pong.cancel();
}

TEST(SimulatedPair, APairRunsItsThreadsInTheOrderOneProcessWould) {
    // Without random numbers: one process draws one sequence, a pair two.
    const auto first = [](Record& r) { plantHalf(r, kFirstPort, kSecondPort, 70, [] { return 33; }); };
    const auto second = [](Record& r) { plantHalf(r, kSecondPort, kFirstPort, 110, [] { return 47; }); };
    const auto pair = runPair(
        [&](Record& r) {
            first(r);
            return 0;
        },
        [&](Record& r) {
            second(r);
            return 0;
        });
    // The same two halves as two threads of one process, started in the members' order.
    const std::string base = testing::TempDir() + "/pair-alone-" + std::to_string(getpid());
    // A child again, so that the clock and the threads start afresh and the test's own process
    // stays out of the simulation.
    const pid_t child = fork();
    if (child == 0) {
        Record records[2];
        Thread a;
        Thread b;
        // The halves differ in port and each has a Record of its own, so they can share a process.
        // The order of the starts must match the member numbers, since it decides who goes first
        // at equal times.
        a.start([&] { first(records[0]); }, {"First"});
        b.start([&] { second(records[1]); }, {"Second"});
        a.join(-1);
        b.join(-1);
        for (int half = 0; half < 2; ++half) std::ofstream(base + "-" + std::to_string(half)) << records[half].text();
        std::fflush(nullptr);
        // Leaves without exit handlers, so the child does not run the framework's clean-up. The
        // files were closed when their temporary streams ended.
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(pair[0].status, 0) << pair[0].errors;
    ASSERT_EQ(pair[1].status, 0) << pair[1].errors;
    // Guards against a comparison of two nearly empty records. In 20 s the grid of 70 ms alone
    // gives about 285 events and the peer's pause of 47 ms about 425, with the token's on top.
    EXPECT_GT(events(pair[0].record).size(), 800u);
    // Compared inside EXPECT_TRUE, so that a difference does not print both records in full.
    EXPECT_TRUE(pair[0].record == readFile(base + "-0")) << "the first half differs";
    EXPECT_TRUE(pair[1].record == readFile(base + "-1")) << "the second half differs";
}

TEST(SimulatedPair, TwoRunsOfAPairGiveTheSameEventsToTheNanosecond) {
    // The senders pause at random: each member draws from its own sequence.
    const auto jitter = [] { return static_cast<std::int64_t>(randomBits() % 40); };
    const Body first = [&](Record& r) {
        plantHalf(r, kFirstPort, kSecondPort, 70, jitter);
        return 0;
    };
    const Body second = [&](Record& r) {
        plantHalf(r, kSecondPort, kFirstPort, 110, jitter);
        return 0;
    };
    // Both runs fork from the same process, which takes no part itself, so each begins from the
    // same state. The second can reuse the file names because the first removed its files on
    // reading them.
    const auto one = runPair(first, second);
    const auto two = runPair(first, second);
    for (int member = 0; member < 2; ++member) {
        ASSERT_EQ(one[member].status, 0) << one[member].errors;
        EXPECT_GT(events(one[member].record).size(), 800u);
        EXPECT_TRUE(one[member].record == two[member].record) << "member " << member << " differs";
    }
}

}  // namespace
}  // namespace platform
