#pragma once
// What the tests of distributed traction against a rig partner on a null-modem pair share: the settings that put
// null-modem link 1 on channel 1 and leave channel 2 to the empty link, a fixture of the system with that line, the
// state records that the partner hears and sends, and waits and counts on simulated time.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../kernel/log_capture.h"
#include "../ui/ui_fixture.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "platform/simulation.h"
#include "rig/rt_peer.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "rt/role.h"

namespace kelvo::test {

/// The counter byte of a syncro frame.
inline constexpr std::uint8_t kWithoutCounter = 0xFD;

/// Connects the two serial ports and gives channel 1 null-modem link 1 on the first of them.
inline void useNullModemPair(int computerPort, int peerPort) {
    platform::sim::connectPorts(computerPort, peerPort);
    auto& settings = kernel::mainSettings();
    settings.setInt("RT", "PrimaryChannelCOMDEV", static_cast<int>(links::LinkId::NullModem1));
    settings.setInt("RT", "PrimaryChannelCOMType", 0);
    settings.setInt("RT", "PrimaryChannelCOM", computerPort);
    settings.setInt("RT", "SecondaryChannelCOMDEV", 7);  // no link of its own
    controller::readSettings();
}

/// The system with null-modem link 1 on channel 1, the scripted partner at the other end of the pair; distributed
/// traction is stopped and switched off after each test.
class PartnerOnLineFixture : public UiFixture {
protected:
    static constexpr int kComputerPort = 41, kPeerPort = 42;

    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::Info);
        useNullModemPair(kComputerPort, kPeerPort);
    }
    void TearDown() override {
        rt::stop();
        rt::setCommunicator(nullptr);
        rt::setOff();
        UiFixture::TearDown();
    }

    LogCapture log;
};

/// The message body of a partner's state record, written as the own protocol version writes it.
template <class State>
std::vector<std::uint8_t> bodyOf(const State& state) {
    std::vector<std::uint8_t> body(rt::kMessageBodySize, 0);
    util::bitstream out{body.data(), static_cast<std::uint32_t>(body.size()), 0};
    state.write(out, rt::CRTConnection::kProtocolVersion);
    return body;
}

/// The system's counted records of one kind that the peer heard, in order.
template <class Record>
std::vector<Record> recordsHeard(const rig::NullModemPeer& peer) {
    std::vector<Record> records;
    for (const auto& frame : peer.heard()) {
        rig::Bytes body = frame.body();
        if (!frame.crcGood || frame.counter() == kWithoutCounter || body.size() != rt::kMessageBodySize) continue;
        util::bitstream in{body.data(), static_cast<std::uint32_t>(body.size()), 0};
        records.emplace_back().read(in, rt::CRTConnection::kProtocolVersion);
    }
    return records;
}

/// Waits in steps of 0.05 s until the condition holds, at most `limit` s. @return the time it took, or -1
inline double timeUntil(const std::function<bool()>& condition, double limit) {
    const double begin = os::time();
    while (os::timeSince(begin) <= limit) {
        if (condition()) return os::timeSince(begin);
        os::delay(0.05);
    }
    return -1.0;
}

/// How often `part` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace kelvo::test
