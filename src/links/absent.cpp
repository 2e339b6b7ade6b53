// The transports, the KSL modem and the synchronisation units are not built yet: these answer as links that carry
// nothing and units with no partner. Every identifier gives the empty link, which has no modem; nothing is marked or
// sent, and no route identity of a partner has arrived. The file goes when the links and the units come.
#include <atomic>

#include "facades/links.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"

namespace links {

namespace {
// The empty link as a channel without a transport sees it: no modem, nothing sent or received.
class AbsentLink final : public CRTLink {
public:
    void start() override {}
    void stop() override {}
    os::CComPortSettings portSettings() const override { return {}; }
    void resetModem() override {}
    void reconfigure() override {}
    bool supportsDataBlocks() const override { return false; }
    void sendDataBlock(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    bool isSendingBlock() const override { return false; }
    int sendingBlockKind() const override { return -1; }
    bool isReceivingBlock() const override { return false; }
    int receivingBlockKind() const override { return -1; }
    double receiveProgress() const override { return 0.0; }
    std::uint8_t messageKind() const override { return 0; }
    std::uint8_t frameStart() const override { return 0; }
    CRTLinkParams params() const override { return {}; }
    int status() const override { return kNoModem; }
    double vswr() const override { return 0.0; }
    int testResult() const override { return 0; }
    int signalStrength() const override { return 0; }
    int noiseLevel() const override { return 0; }
    void lastCounters(std::uint32_t& sent, std::uint32_t& received) const override { sent = received = 0; }
    void setNetAddress(const NetAddressRecord&) override {}
    NetAddressRecord getNetAddress() const override { return {}; }
    void activate() override {}
    void deactivate() override {}
    void requestUrgentSend() override {}
    void markReplyReady() override {}
    double lastDataReceiveTime() const override { return 0.0; }
    bool takeEventFlag() override { return false; }
    CCounters& counters() override { return _counters; }

private:
    CCounters _counters;
};
}  // namespace

CRTLink& linkById(int) {
    static AbsentLink link;
    return link;
}
int linkId(const CRTLink*) {
    return static_cast<int>(LinkId::Empty);
}
void stopLinks() {}

void markCoordChanged() {}
void markMaxVlimChanged() {}
void markRouteChanged() {}
void markTimeChanged() {}
void markSetpointsChanged() {}
void syncIUstElBrAsI() {}
// No radio link object: its data operation does nothing.
void sendRadioLinkData() {}

// A link that does not run still keeps its configuration, so that the settings written back are the ones read.
namespace {
struct CqpskMode {
    os::CMutex lock{"CqpskMode"};
    std::string command = "+cpmh";
    std::string reply = "CPMH OK";
};
CqpskMode& cqpskMode() {
    static CqpskMode mode;
    return mode;
}
}  // namespace

void setCqpskMode(std::string_view command, std::string_view reply) {
    auto& mode = cqpskMode();
    os::Lock lock(mode.lock);
    mode.command = command;
    mode.reply = reply;
}

std::string cqpskModeCommand() {
    auto& mode = cqpskMode();
    os::Lock lock(mode.lock);
    return mode.command;
}

std::string cqpskModeReply() {
    auto& mode = cqpskMode();
    os::Lock lock(mode.lock);
    return mode.reply;
}
void resetSautDbZero() {}
void onRouteChangedCoordRcv() {}
void requestAllParams() {}

rt::RtRouteStatus routeStatus() {
    return rt::RtRouteStatus::Unknown;
}
std::string routeLoadText() {
    return {};
}
std::string syncStateText() {
    return {};
}

namespace {
std::atomic<bool> gSyncDbZeroAnyProtocol{false};
}  // namespace
bool isSyncDbZeroAnyProtocol() {
    return gSyncDbZeroAnyProtocol;
}
void setSyncDbZeroAnyProtocol(bool on) {
    gSyncDbZeroAnyProtocol = on;
}

}  // namespace links

// No KSL modem: its set-up is accepted and changes nothing.
namespace ksl {
void clearQueues() {}
Result enterSetup() {
    return Result::Okey;
}
void setAddress(const Address&) {}
void setNodesCount(std::uint32_t) {}
void setFrequency(std::uint8_t) {}
Result applySetup() {
    return Result::Okey;
}
}  // namespace ksl
