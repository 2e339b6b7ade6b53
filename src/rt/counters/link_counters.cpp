// The counters that a link owns, behind the interface through which the links use them.
#include <memory>

#include "facades/rt.h"
#include "rt/counters/counter_values.h"
#include "rt/counters/recv_counter.h"
#include "rt/counters/sent_counter.h"

namespace rt {

namespace {

/// The sent counter and the two receive counters of a link; the master's side checks with the one that counts the own
/// messages, a slave's with the one that judges by time.
class LinkCounters final : public CRTLinkCounters {
public:
    LinkCounters(std::string_view name, double minPeriod, double maxPeriod)
        : _sent(std::string(name)), _polled(std::string(name)), _timed(std::string(name), minPeriod, maxPeriod) {}

    void attach(CRTLink& link) override {
        _sent.attach(link);
        _polled.attach(link);
        _timed.attach(link);
    }
    std::uint8_t next(bool withoutCounter) override { return _sent.next(withoutCounter); }
    void countSent() override { _polled.onSend(); }
    bool check(bool master, std::uint8_t counter, bool& withoutCounter) override {
        return receiver(master).ProcessRecvCounter(counter, withoutCounter);
    }
    void requestSync() override {
        _polled.requestSync();
        _timed.requestSync();
    }
    std::uint8_t lastSent() const override { return _sent.lastValue(); }
    std::uint8_t lastReceived(bool master) const override { return receiver(master).lastValue(); }

private:
    CRTMsgCntrRecv& receiver(bool master) { return master ? static_cast<CRTMsgCntrRecv&>(_polled) : _timed; }
    const CRTMsgCntrRecv& receiver(bool master) const {
        return master ? static_cast<const CRTMsgCntrRecv&>(_polled) : _timed;
    }

    CRTMsgCntrSent _sent;
    CRTMsgCntrRecvPolled _polled;
    CRTMsgCntrRecvTimed _timed;
};

/// The empty link's pair. The empty link sends and receives nothing; were it asked, its messages would go without
/// counter.
class DummyCounters final : public CRTLinkCounters {
public:
    void attach(CRTLink& link) override {
        _sent.attach(link);
        _recv.attach(link);
    }
    std::uint8_t next(bool) override { return kWithoutCounter; }
    void countSent() override {}
    bool check(bool, std::uint8_t, bool& withoutCounter) override {
        withoutCounter = true;
        return true;
    }
    void requestSync() override {}
    std::uint8_t lastSent() const override { return kWithoutCounter; }
    std::uint8_t lastReceived(bool) const override { return kWithoutCounter; }

private:
    CRTDummyCntrSent _sent;
    CRTDummyCntrRecv _recv;
};

}  // namespace

std::unique_ptr<CRTLinkCounters> makeLinkCounters(std::string_view name, double minPeriod, double maxPeriod) {
    return std::make_unique<LinkCounters>(name, minPeriod, maxPeriod);
}

std::unique_ptr<CRTLinkCounters> makeDummyCounters() {
    return std::make_unique<DummyCounters>();
}

}  // namespace rt
