#pragma once
/// The client download: writes the caller's bytes into one object of another node's dictionary, expedited,
/// segmented or by block. Lives for one call in the caller's thread, as the upload does.
#include <cstdint>

#include "canopen/sdo/sdo_block.h"

namespace canopen {

class CSDOd final : public CSdoBlock {
public:
    /// @param txCobId, rxCobId  of the node's client entry: client to server, server to client
    CSDOd(CCanoSdo& sdo, std::uint32_t node, CanId txCobId, CanId rxCobId)
        : CSdoBlock(sdo, "CSDOd", node, txCobId, rxCobId) {}

    /// @param size     bytes, at least 1; at most 4 for an expedited download
    /// @param timeout  s the server may take for its first answer, beyond the protocol's 0.3 s
    /// @return Done, CannotSend, Timeout, ProtocolError, a received abort's result or ChannelCollision
    canopen_errors download(std::uint32_t index, std::uint32_t subIndex, const void* data, std::int32_t size,
                            sdo::TransferKind kind, double timeout);

private:
    canopen_errors _initiate(const std::uint8_t* data, std::int32_t size, bool expedited);
    canopen_errors _segmented(const std::uint8_t* data, std::int32_t size);
    canopen_errors _block(const std::uint8_t* data, std::int32_t size);
};

}  // namespace canopen
