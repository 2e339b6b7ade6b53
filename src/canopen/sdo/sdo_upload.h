#pragma once
/// The client upload: reads one object of another node's dictionary into the caller's buffer, expedited, segmented
/// or by block. Lives for one call in the caller's thread: the driver holds the node's busy lock, makes the endpoint,
/// calls `upload` once and destroys it, so that late answers meet no endpoint.
#include <cstdint>

#include "canopen/sdo/sdo_block.h"

namespace canopen {

class CSDOu final : public CSdoBlock {
public:
    /// @param txCobId, rxCobId  of the node's client entry: client to server, server to client
    CSDOu(CCanoSdo& sdo, std::uint32_t node, CanId txCobId, CanId rxCobId)
        : CSdoBlock(sdo, "CSDOu", node, txCobId, rxCobId) {}

    /// @param outSize  receives the size uploaded; on a buffer too small the size the server announced (-1 for
    ///                 none). Null: the size must equal `bufferSize`, else SizeDoesNotFit
    /// @param timeout  s the server may take for its first answer, beyond the protocol's 0.3 s
    /// @return Done, SizeDoesNotFit, CannotSend, Timeout, ProtocolError, a received abort's result or ChannelCollision
    canopen_errors upload(std::uint32_t index, std::uint32_t subIndex, void* buffer, std::int32_t bufferSize,
                          std::int32_t* outSize, sdo::TransferKind kind, double timeout);

private:
    canopen_errors _initiate(std::uint8_t* buffer, std::int32_t bufferSize, std::int32_t* outSize);
    canopen_errors _block(std::uint8_t* buffer, std::int32_t bufferSize, std::int32_t* outSize);
    /// The rest of a normal upload once the server's initiate response is in `answer`.
    canopen_errors _answered(const CanObj& answer, std::uint8_t* buffer, std::int32_t bufferSize,
                             std::int32_t* outSize);
    canopen_errors _segments(std::int64_t dataSize, std::uint8_t* buffer, std::int32_t bufferSize,
                             std::int32_t* outSize);
};

}  // namespace canopen
