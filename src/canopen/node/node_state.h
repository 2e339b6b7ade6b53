#pragma once
/// The vocabulary of one CANopen node of the system: its network states, its configuration switches and identity,
/// and the texts of the stack's result codes. Plain values: no lock.
#include <cstdint>
#include <string_view>

#include "canopen/errors.h"

namespace canopen {

/// A node's network state. The numbers travel in the node lists of the service screens and in the node table.
enum class CanOpenState : std::uint32_t {
    Bootup = 0,
    Initializing = 1,
    Disconnected = 2,
    Connecting = 3,
    Preparing = 4,
    Stopped = 5,
    Operational = 6,
    PreOperational = 7,
    NoCommonState = 8,  ///< "??": no common state, and the state of a monitored node not heard yet
    Undefined = 9,      ///< "undef": a node that is not monitored
};

constexpr std::uint32_t stateNumber(CanOpenState state) {
    return static_cast<std::uint32_t>(state);
}

/// The lower-case name used in lists ("pre_operational"); "undef" for any number above 9.
std::string_view stateName(std::uint32_t state);
/// The text of the log line written when the node's own state changes ("Pre-operational"); empty for 8 and above.
std::string_view stateLogText(std::uint32_t state);

/// The state code of a heartbeat or guard answer: 4 stopped, 5 operational, 0x7F pre-operational, else none (-1).
std::int32_t errorControlCode(std::uint32_t state);

/// What a node does on its link. The driver layer gives its four configuration words; `fromWords` lays them out.
struct NodeConfig {
    bool heartbeatProducer = false;
    bool guardSlave = false;
    bool guardMaster = false;
    bool nmtSlave = false;
    bool autoOperational = false;
    bool bootMaster = false;
    bool monitorNodes = false;
    std::uint8_t spare = 0;
    std::uint32_t syncMode = 0;  ///< 1 SYNC producer, 2 SYNC consumer, other values no SYNC
    std::uint32_t nodeId = 0;    ///< replaced by dictionary object 0x1004 when the stack is constructed

    static constexpr std::uint32_t kSyncProducer = 1;
    static constexpr std::uint32_t kSyncConsumer = 2;

    /// The four words: the flag bytes lowest first (heartbeat producer, guard slave, guard master, NMT slave;
    /// auto-operational, boot master, monitor nodes, spare), the SYNC mode, the node number.
    static NodeConfig fromWords(std::uint32_t flags0, std::uint32_t flags1, std::uint32_t syncMode,
                                std::uint32_t nodeId);
};

/// The node's identity for the layer setting services.
struct NodeIdentity {
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::uint32_t revision = 0;
    std::uint32_t serial = 0;
};

/// The text of an SDO result code: 0 "no", 1 "invalid parameter", 3 "cannot send to CAN", ...; "INVALID ERROR CODE"
/// for the codes without one.
std::string_view errorText(std::int32_t code);
inline std::string_view errorText(canopen_errors error) {
    return errorText(canopen::code(error));
}

/// Reports a dictionary failure met while the stack reads its own parameters, on the standard error stream.
void criticalError(canopen_errors error);

}  // namespace canopen
