#pragma once
/// Result codes of SDO and dictionary operations, and the text failures of the CANopen stack.
/// Dictionary operations throw a `canopen_errors` by value; the driver turns it into a result code.
#include <cstdint>
#include <string>

#include "kernel/error.h"

namespace canopen {

/// One numbering shared by the SDO layer and the dictionary; some codes carry a second meaning in the dictionary,
/// given by the second name.
enum class canopen_errors : std::int32_t {
    Done = 0,
    InvalidParameter = 1,     ///< SDO: no client SDO entry for the node
    NoObject = 1,             ///< dictionary: no such object, or it has no value
    SizeDoesNotFit = 2,       ///< SDO: data does not fit the caller's buffer
    NoSubindex = 2,           ///< dictionary: the addressed sub-index object is missing or has no value
    CannotSend = 3,           ///< SDO: the frame could not be handed to the adapter
    SizeMismatch = 3,         ///< dictionary: size differs from the size of the object's type
    Timeout = 4,              ///< SDO
    WriteRefused = 4,         ///< dictionary: a read-only variable refuses the write
    ProtocolError = 5,        ///< SDO
    ReadRefused = 5,          ///< dictionary: a write-only variable refuses the read
    RemoteError = 6,          ///< SDO: a received abort
    TypeMismatch = 6,         ///< dictionary: the expected type differs from the object's type
    RemoteProtocolError = 7,  ///< SDO: a received abort
    BufferTooSmall = 7,       ///< dictionary: the caller's buffer is smaller than the value
    RemoteAccessDenied = 8,   ///< SDO: the remote dictionary does not allow this access
    Busy = 9,                 ///< SDO: the channel could not be taken in time
    ChannelCollision = 10,    ///< SDO: another node uses the same channel
    StrayRequest = 11,        ///< SDO server: a frame outside the running transfer, taken as the next request
};

constexpr std::int32_t code(canopen_errors error) {
    return static_cast<std::int32_t>(error);
}

/// A failure of the stack with a text made at run time (the dictionary reader's "invalidType:...").
class emsg : public kernel::Error {
public:
    using kernel::Error::Error;
};

}  // namespace canopen
