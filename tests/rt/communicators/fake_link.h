#pragma once
// A link for the communicators' tests: a message period and a status that the test sets, the time of the last message
// as the test says, and counts of the answers and modem resets asked of it.
#include <atomic>

#include "kernel/time/clock.h"
#include "links/transports/link_base.h"

namespace kelvo::test {

/// A link of a given message period whose status and last message the test sets; it counts the answers and the
/// modem resets asked of it.
class FakeLink final : public CRTLinkBase {
public:
    explicit FakeLink(double period, int status = kConnected) : CRTLinkBase("fake"), _period(period), _status(status) {}
    CRTLinkParams params() const override {
        CRTLinkParams p;
        p.period = _period;
        return p;
    }
    int status() const override { return _status; }
    void resetModem() override { ++resets; }
    /// The link accepted a data message now.
    void heardNow() { _lastDataReceiveTime = os::time(); }
    bool replyAsked() const { return _replyReadyTime > 0.0; }
    void clearReply() { _replyReadyTime = 0.0; }

    std::atomic<int> resets{0};

private:
    double _period;
    int _status;
};

}  // namespace kelvo::test
