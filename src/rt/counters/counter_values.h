#pragma once
/// What the sent and the receive message counters of a link share: the range of the counter byte, the mark of a
/// message without counter, and the two synchronised parameters through which each side tells the other its counter,
/// one per RT channel.
#include <cstdint>
#include <optional>

#include "rt/messages/cmd_id.h"

class CRTLink;

namespace rt {

/// A counter byte runs 0..247; after 247 comes 0. Differences between counter values are taken modulo 248.
inline constexpr int kCounterValues = 248;
inline constexpr std::uint8_t kLastCounter = kCounterValues - 1;
/// Stands in the counter's place in a message without counter: a syncro message, or any message of a partner that
/// does not count. Every other byte of 248 or more is invalid.
inline constexpr std::uint8_t kWithoutCounter = 0xFD;

/// The counter synchronisation message is offered with these priorities (the command channel ranks by them).
inline constexpr int kCounterSyncPriority = 45;
inline constexpr int kCounterSyncPendingPriority = 60;

/// The counter parameter of the RT channel that the link serves for the current communicator (219 on channel 1, 220
/// on channel 2); none when the link serves no channel.
std::optional<std::uint8_t> counterParamOf(const CRTLink* link);

/// Registers both counter parameters with the managers of synchronised parameters: with the send manager (`send`) or
/// the receive manager.
void registerCounterParams(bool send);

}  // namespace rt
