#pragma once
// A TCP peer that accepts every connection and, while it is closing, closes each at once, as a half-broken gateway
// does; told to keep them, it holds the next ones open. Records the program time of each connection it accepts.
#include <atomic>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/process/task.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "platform/net.h"

namespace canopen::test {

class ClosingPeer final : public Task {
public:
    /// Listens on a free port of 127.0.0.1 and serves at once.
    ClosingPeer() : Task(0, "ClosingPeer") {
        _listener.listen("127.0.0.1", 0);
        start();
    }
    ~ClosingPeer() override {
        _listener.close();  // the accept returns: the task ends
        join(-1.0);
    }

    std::uint16_t port() const { return _listener.port(); }
    void keepConnections() { _closing = false; }
    /// Program times of the connections accepted so far, s.
    std::vector<double> connectionTimes() const {
        os::Lock lock(_lock);
        return _times;
    }
    int closedConnections() const { return _closed.load(); }

private:
    void body() override {
        for (;;) {
            platform::net::TcpStream stream = _listener.accept(-1);
            if (!stream.isOpen()) return;
            {
                os::Lock lock(_lock);
                _times.push_back(os::time());
            }
            if (_closing) {
                stream.close();
                ++_closed;
            } else {
                _kept.push_back(std::move(stream));
            }
        }
    }

    platform::net::TcpListener _listener;
    std::atomic<bool> _closing{true};
    std::atomic<int> _closed{0};
    mutable os::CMutex _lock{"ClosingPeer"};
    std::vector<double> _times;                   ///< guarded by _lock
    std::vector<platform::net::TcpStream> _kept;  ///< the task's
};

/// Closes each connection for `run` s, expecting the link under test to connect again only after its `pause` each
/// time, then keeps the next one for `hold` s. @return the connections closed
inline int closeEachThenKeep(ClosingPeer& peer, double run, double pause, double hold) {
    os::delay(run);
    const std::vector<double> times = peer.connectionTimes();
    EXPECT_GE(times.size(), 2u);
    EXPECT_LE(times.size(), static_cast<std::size_t>(run / pause) + 1);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], pause) << "connection " << i;
    peer.keepConnections();
    os::delay(hold);
    return peer.closedConnections();
}

}  // namespace canopen::test
