#pragma once
/// The transport over the KSL radio network. No channel identifier selects it, so no communicator sends or
/// receives through it; its counters serve the KSL interface. Its process is the KSL processor's task.
#include <cstdint>
#include <vector>

#include "links/transports/link_base.h"

class CKslLink final : public CRTLinkBase {
public:
    static CKslLink& instance();

    enum Result : int { kDone = 0, kNotDone = 3 };

    void start() override;
    void stop() override;
    os::CComPortSettings portSettings() const override;
    CRTLinkParams params() const override;
    /// Connected while messages are fresh; lost while the network is only ready; else no modem.
    int status() const override;

    /// Queues a 12-byte message for the partner node (2 from the master, 1 from a slave).
    int send(const std::uint8_t* data);
    /// Waits 0.03 s for a message from the network.
    int receive(std::vector<std::uint8_t>& data);

private:
    CKslLink();
};
