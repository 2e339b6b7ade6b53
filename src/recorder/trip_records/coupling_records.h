#pragma once
/// The records of the radio-linked operation: the distributed-traction state (kind 16, every second while
/// distributed traction is on), the virtual-coupling state (kind 25, every second while only virtual coupling is on)
/// and the radio-link record (kind 24, every 300 s and when the connection enters its synchronisation mode).
/// Builders over values that the registrator read; they run in its thread.
#include <array>
#include <cstdint>

#include "facades/recorder.h"
#include "recorder/trip_records/trip_record.h"

namespace recorder {

/// A logged distributed-traction command: its identifier and, for a received one, whether it came on channel 2.
struct RtCmdEntry {
    RtCommandId id{0x90, 0, 0, 0};  ///< the empty identifier fills a slot without a command
    std::uint8_t channel2 = 0;
};

/// A locomotive of the connection's list; all 0 for an empty slot.
struct LocoIdentity {
    std::uint32_t series = 0, type = 0, number = 0, section = 0;
};

/// What one RT channel's link tells the records.
struct ChannelDiagnostics {
    std::uint32_t sentMessages = 0, receivedMessages = 0;
    std::uint32_t pairFirst = 0, pairSecond = 0;
    bool eventFlag = false, stateFlag1 = false, stateFlag2 = false;
    int signal = 0, noise = 0;
};

/// The command numbers of the communicator: current and acknowledged of each command channel, and of each receive
/// slot; 0 where it has fewer.
struct CommandNumbers {
    std::array<int, 2> current{}, acknowledged{}, received{};
};

/// The synchronisation state values that the records name.
constexpr int kSyncroForced = 2;
/// The connection's list or the command block: the list while the locomotives listed are not fit (3 or 4).
constexpr bool isLocoBlock(int syncro) {
    return syncro == 3 || syncro == 4;
}

struct DistributedTractionValues {
    bool master = false;
    bool partnerAuto = false;
    int syncro = 0;
    std::array<LocoIdentity, 3> locos{};  ///< when `isLocoBlock`
    /// The command block: two of the master's queue, one of the slave's (on the master the sent and the received
    /// queue, on a slave the other way round).
    std::array<RtCmdEntry, 2> masterCommands{};
    RtCmdEntry slaveCommand{};
    bool masterQueueLeft = false, slaveQueueLeft = false;
    std::int32_t sentCount = 0, receivedCount = 0;
    CommandNumbers numbers;
    int partnerPneumo = 0, partnerScheme = 0;
    double partnerForce = 0.0;  ///< N
    std::uint32_t routeState = 0;
    bool switchOffCause = false;
    bool routeEqual = false;
    double correctionDeviation = 0.0;
    std::array<ChannelDiagnostics, 2> channels{};
};
void buildDistributedTraction(RegRecord& record, const DistributedTractionValues& values);

struct CouplingStateValues {
    bool follows = false;
    int syncro = 0;
    std::array<LocoIdentity, 2> locos{};
    RtCmdEntry sent{}, received{};
    bool sentQueueLeft = false, receivedQueueLeft = false;
    std::int32_t sentCount = 0, receivedCount = 0;
    CommandNumbers numbers;
    double partnerX = 0.0, partnerV = 0.0, partnerLength = 0.0;  ///< m, m/s, m
    int partnerKkm = 0, partnerMode = 0;
    double partnerForce = 0.0;  ///< N
    int partnerLight = 0;       ///< `sensors::alsn::Light`
    bool routeEqual = false;
    double partnerBrakeStep = 0.0;  ///< Pa
    std::array<ChannelDiagnostics, 2> channels{};
};
void buildCouplingState(RegRecord& record, const CouplingStateValues& values);

struct RadioLinkValues {
    std::uint16_t addressWord = 0;
    std::uint8_t addressByte = 0;
    std::uint32_t partnerSeries = 0;
    int protocolVersion = 0;
    double swr = 0.0;  ///< 0: not measured
    bool adaptive = false;
    bool channel1ModemOn = false;
    bool channel2HasLink = false, channel2ModemOn = false;
    int testResult = 0;
};
void buildRadioLink(RegRecord& record, const RadioLinkValues& values);
/// The standing-wave ratio as kind 24 keeps it: (R - 1) / 0.1 rounded, R at most 7.2; 63 when not measured.
std::uint64_t swrCode(double ratio);
/// A radio level as the records keep it: (level + 2) / 5.
int levelCode(int level);

}  // namespace recorder
