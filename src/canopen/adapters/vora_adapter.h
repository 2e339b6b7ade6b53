#pragma once
/// The VORA adapter (adapter type "TCPVORA"): CAN frames as records on the message link to the local VORA gateway.
/// At most one exists. Received records are delivered on the link's thread; any thread sends. The link lives from
/// `open` until the adapter is destroyed.
#include <memory>

#include "canopen/adapters/tcp_vora_link.h"
#include "canopen/can/ican.h"

namespace canopen {

class VoraAdapter final : public CWorkingCanAdapter {
public:
    static constexpr std::uint16_t kGatewayPort = 2003;

    /// Throws "Cannot use two VORA adapters" while another one exists.
    explicit VoraAdapter(CCanSettings settings);
    /// Stops the link with the adapter, so that nothing is delivered afterwards.
    ~VoraAdapter() override;

    /// Creates the link (once).
    void open() override;
    void start() override {}
    void stop() override {}
    /// @return false when the link is not open or the record did not go out whole
    bool send(const CanObj& frame, int flag) override;
    void statusText(std::string& text, int level, bool reset) override;

    /// A record from the gateway: records with a length above 8 are dropped.
    void onRecord(const vora::Record& record);

private:
    std::unique_ptr<TcpVoraLink> _link;
};

}  // namespace canopen
