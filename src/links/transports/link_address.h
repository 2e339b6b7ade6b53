#pragma once
/// The address field of the frames of the serial and radio links, and the addressing rules they share: a frame
/// carries the sender's network address and kind and the kind of its destination (the destination's address is the
/// sender's: one train shares one address). No state: any thread.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "facades/links.h"

namespace rt {

/// The 3-byte field: source address low byte, high byte, then source kind (bits 7..4) and destination kind (3..0).
using PackedAddress = std::array<std::uint8_t, 3>;
PackedAddress packAddress(const NetAddress& source, const NetAddress& destination);
/// Both records get the source's address.
void unpackAddress(const PackedAddress& field, NetAddress& source, NetAddress& destination);

/// "1234.1M" on the master, "1234.2S" elsewhere.
std::string linkAddressText(const CRTLink::NetAddressRecord& record);

/// The destination kind of an outgoing message: every locomotive for a syncro message; from the master its slave
/// when the agreed protocol has counters (version 8 or more), every locomotive before; from a slave the master.
std::uint8_t destinationKind(const CRTLink::NetAddressRecord& own, bool syncroMessage, int protocolVersion);
/// A received frame is for this locomotive: it comes from the own train and names every locomotive or the own kind.
bool isForUs(const CRTLink::NetAddressRecord& own, const NetAddress& source, const NetAddress& destination);

}  // namespace rt

/// The address printer's form, a line end, then 1 or 0 for `master`.
std::ostream& operator<<(std::ostream& out, const CRTLink::NetAddressRecord& record);
