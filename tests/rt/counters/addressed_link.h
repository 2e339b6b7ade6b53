/*
 * Implements the link interface with fixed answers and empty actions, so a test can attach
 * counters or a channel without any real traffic. The only state is the address record, set by the
 * constructor or setNetAddress, and one counters object handed out by reference.
 */
#pragma once
// A link that only carries an own address, for the units that ask a link nothing else: the master's links have the
// network flag, a slave's not.
#include "facades/links.h"

namespace kelvo::test {

class AddressedLink final : public CRTLink {
public:
    // Sets only the master field: true gives 1, false gives 0.
    explicit AddressedLink(bool networkFlag) { _address.master = networkFlag ? 1 : 0; }

    void start() override {}
    void stop() override {}
    os::CComPortSettings portSettings() const override { return {}; }
    void resetModem() override {}
    void reconfigure() override {}
    bool supportsDataBlocks() const override { return false; }
    void sendDataBlock(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    bool isSendingBlock() const override { return false; }
    // No block is ever in progress, so the kind is -1 here and for receiving.
    int sendingBlockKind() const override { return -1; }
    bool isReceivingBlock() const override { return false; }
    int receivingBlockKind() const override { return -1; }
    double receiveProgress() const override { return 0.0; }
    std::uint8_t messageKind() const override { return 0; }
    std::uint8_t frameStart() const override { return 0; }
    CRTLinkParams params() const override { return {}; }
    // Stays connected whatever start, stop, activate or deactivate were called, as those do
    // nothing.
    int status() const override { return kConnected; }
    double vswr() const override { return 0.0; }
    int testResult() const override { return 0; }
    int signalStrength() const override { return 0; }
    int noiseLevel() const override { return 0; }
    // Both outputs are written, so a caller's old values never survive the call.
    void lastCounters(std::uint32_t& sent, std::uint32_t& received) const override { sent = received = 0; }
    std::uint32_t sentDataCount() const override { return 0; }
    std::uint32_t receivedDataCount() const override { return 0; }
    // Replaces the whole record, including the master field chosen at construction.
    void setNetAddress(const NetAddressRecord& record) override { _address = record; }
    NetAddressRecord getNetAddress() const override { return _address; }
    void activate() override {}
    void deactivate() override {}
    void requestUrgentSend() override {}
    void markReplyReady() override {}
    double lastDataReceiveTime() const override { return 0.0; }
    bool takeEventFlag() override { return false; }
    // The reference is valid only while this link lives.
    CCounters& counters() override { return _counters; }

private:
    NetAddressRecord _address;
    CCounters _counters{"test"};
};

}  // namespace kelvo::test
