/*
 * Fits the radio network functions to the common link base: messages of 12 bytes go to the other
 * node of a master and slave pair, and received ones are fetched with a short wait. Start and stop
 * act on the processor task directly, while status and traffic go through the ksl functions. A
 * failed send or receive raises its own error counter.
 */
#include "links/ksl/ksl_link.h"

#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "links/ksl/ksl.h"
#include "links/ksl/ksl_process.h"

namespace {
constexpr std::uint32_t kMessageLength = 12;  // bytes
}  // namespace

CKslLink& CKslLink::instance() {
    static CKslLink link;
    return link;
}

CKslLink::CKslLink() : CRTLinkBase("КСЛ"_cp) {
    counters().redirect("посл. в радио"_cp, "попыток   "_cp);
    counters().redirect("прин.от радио"_cp, "получено  "_cp);
}

void CKslLink::start() {
    CKslProcess::instance().start();
}

void CKslLink::stop() {
    CKslProcess::instance().terminate();
}

os::CComPortSettings CKslLink::portSettings() const {
    constexpr std::uint8_t kNoParity = 0, kTwoStopBits = 2;
    auto settings = links::serialLinkSettings(57600, kNoParity);
    settings.inputBuffer = settings.outputBuffer = 8192;
    settings.stopBits = kTwoStopBits;
    return settings;
}

CRTLinkParams CKslLink::params() const {
    return {.aux0 = 0, .aux1 = 10, .maxData = 10, .period = 1.33, .timeout = 2.0, .auxTime = 60.0, .auxFlag = 0};
}

int CKslLink::status() const {
    // hasFreshMessage already includes readiness, so the order gives three cases: fresh, ready
    // without a fresh message, and not ready.
    if (ksl::hasFreshMessage()) return kConnected;
    return ksl::isReady() ? kConnectionLost : kNoModem;
}

// The data must hold at least 12 bytes, as no length comes with it.
int CKslLink::send(const std::uint8_t* data) {
    constexpr std::uint8_t kMasterNode = 1, kSlaveNode = 2;
    constexpr std::uint32_t kFromMaster = 1, kFromSlave = 4;
    const auto own = getNetAddress();
    // The partner is in the same network: with network 0x0010 a master sends to node 2, address
    // 0x00020010.
    const std::uint32_t destination = ksl::nodeAddress(own.net.address, own.master ? kSlaveNode : kMasterNode);
    const std::uint32_t kind = rt::isMaster() ? kFromMaster : kFromSlave;
    if (ksl::sendMessage(destination, data, kMessageLength, kind, 0) == ksl::Result::Okey) return kDone;
    counters().add("->ош.хран"_cp);
    return kNotDone;
}

int CKslLink::receive(std::vector<std::uint8_t>& data) {
    constexpr double kWait = 0.03;  // s
    std::uint32_t source = 0;
    // A plain time-out counts as an error here too, and waitMessage has then emptied the data.
    if (ksl::waitMessage(source, data, kWait) != ksl::Result::Okey) {
        counters().add("<-ош.хран"_cp);
        return kNotDone;
    }
    logs::get(logs::Rt) << logs::Info << "[KSL] wait... ok" << std::endl;
    return kDone;
}
