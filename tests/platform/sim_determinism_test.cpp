// The same program on simulated time gives the same order of events, to the nanosecond, every time it runs.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/simulation.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {
namespace {

/// A small system: two grid tasks of different periods and a jittery one share a state under a mutex; one sends
/// frames over a loopback stream to a server task, which queues them for a consumer that waits with limits.
class Plant {
public:
    std::vector<std::string> run(double seconds) {
        ok(_listener.listen("127.0.0.1", 0));
        start("Server", [this] { serve(); });
        start("Grid100", [this] { grid(0.1, [this] { touch("grid100"); }); });
        start("Grid250", [this] {
            net::TcpStream link;
            ok(link.connect("127.0.0.1", _listener.port(), 1000));
            grid(0.25, [&] {
                const std::string frame = "f" + std::to_string(touch("grid250")) + ";";
                ok(link.sendAll(frame.data(), frame.size(), 1000));
            });
        });
        start("Consumer", [this] { consume(); });
        start("Jitter", [this] {
            for (;;) {
                sleepMs(randomBits() % 50);
                touch("jitter");
            }
        });
        sleepMs(static_cast<std::int64_t>(seconds * 1000));
        for (Thread& t : _threads) t.cancel();
        for (Thread& t : _threads) t.join(-1);
        return _log;
    }

private:
    void start(const char* name, std::function<void()> body) {
        _threads.emplace_back();
        _threads.back().start(std::move(body), {name});
    }

    void note(const std::string& what) {
        _log.push_back(std::to_string(static_cast<long long>(sim::now() * 1e9)) + " " + currentThreadName() + " " +
                       what);
    }

    static void ok(bool result) {
        if (!result) throw std::runtime_error("plant set-up failed");
    }

    int touch(const char* who) {
        std::unique_lock guard(_stateLock);
        note(std::string(who) + " " + std::to_string(++_counter));
        return _counter;
    }

    template <typename Step>
    void grid(double period, Step step) {
        double next = counterSeconds();
        for (;;) {
            next += period;
            const double wait = next - counterSeconds();
            if (wait > 0) sleepMs(static_cast<std::int64_t>(wait * 1000));
            step();
        }
    }

    void serve() {
        net::TcpStream link = _listener.accept(5000);
        char buffer[16];
        for (;;) {
            const net::IoResult r = link.receive(buffer, sizeof buffer, 180);
            if (r.status != net::IoStatus::Ok) {
                note("receive timeout");
                continue;
            }
            std::unique_lock guard(_queueLock);
            _queue.emplace_back(buffer, r.bytes);
            _queueChanged.notifyOne();
        }
    }

    void consume() {
        for (;;) {
            std::unique_lock guard(_queueLock);
            if (!_queueChanged.waitUntil(_queueLock, Deadline::afterMs(200)) && _queue.empty()) {
                note("queue idle");
                continue;
            }
            while (!_queue.empty()) {
                note("took " + _queue.front());
                _queue.pop_front();
            }
        }
    }

    std::deque<Thread> _threads;  // never moved: threads stay where they started
    std::vector<std::string> _log;
    Mutex _stateLock{"PlantState"};
    int _counter = 0;
    net::TcpListener _listener;
    Mutex _queueLock{"PlantQueue"};
    CondVar _queueChanged{"PlantQueue"};
    std::deque<std::string> _queue;
};

/// Runs the plant for an hour in a child process and gives its log.
std::string runInChild(const std::string& logPath) {
    const pid_t child = fork();
    if (child == 0) {
        // The child ends here whatever happens: it must not go back to the framework and run the program's tests.
        try {
            std::vector<std::string> log;
            log.reserve(100'000);
            Plant plant;
            log = plant.run(3600);
            std::ofstream out(logPath);
            for (const auto& line : log) out << line << '\n';
            out.close();
            std::_Exit(out ? 0 : 1);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the plant: %s\n", e.what());
            std::_Exit(2);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(logPath.c_str());
    return text.str();
}

TEST(SimulatedDeterminism, AnHourOfAPlantGivesTheSameEventsInTwoRuns) {
    const std::string base = testing::TempDir() + "/plant-" + std::to_string(getpid());
    const std::string first = runInChild(base + "-1.log");
    const std::string second = runInChild(base + "-2.log");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the two runs differ";

    // The plant did what it was built for: all kinds of events, over the whole hour.
    for (const char* what : {"grid100 ", "grid250 ", "jitter ", "took f", "receive timeout", "queue idle"})
        EXPECT_NE(first.find(what), std::string::npos) << what;
    EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 36'000 + 14'400);
    const std::size_t lastLine = first.rfind('\n', first.size() - 2) + 1;
    EXPECT_GT(std::stoll(first.substr(lastLine)), 3599'000'000'000LL) << first.substr(lastLine);
}

}  // namespace
}  // namespace platform
