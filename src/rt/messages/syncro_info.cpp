/*
 * Packs the synchronisation record into a link message and unpacks it, in one fixed bit order that
 * write and read must both follow. The cmd field, last of the common part, decides whether the 30
 * bits of a confirmed identity follow. The identity's widths come from shared constants, and
 * wireIdentity applies the same cuts without a stream, for comparing an identity with its
 * confirmation.
 */
#include "rt/messages/syncro_info.h"

#include <ostream>

#include "kernel/util/cp1251.h"
#include "rt/messages/bit_fields.h"

namespace rt {

namespace {

using namespace bits;

constexpr std::uint32_t kSeriesBits = 5;
constexpr std::uint32_t kModelBits = 10;
constexpr std::uint32_t kNumberBits = 13;
constexpr std::uint32_t kSectionBits = 2;
/// Written after the sender's series; the partner ignores it.
constexpr std::uint32_t kSeriesMark = 7;

// The largest value that fits the width, for example 31 for 5 bits; the width must stay below 32.
constexpr std::uint32_t mask(std::uint32_t bits) {
    return (1u << bits) - 1;
}

// One to four sections become 0 to 3; five wrap to 0 and so read back as one.
std::uint32_t ownSectionsField(int sections) {
    return sections > 0 ? static_cast<std::uint32_t>(sections - 1) & mask(kSectionBits) : 0;
}

void putModelAndNumber(util::bitstream& stream, const LocoIdent& ident) {
    put(stream, static_cast<std::uint32_t>(ident.locoType), kModelBits);
    put(stream, static_cast<std::uint32_t>(ident.locoNumber), kNumberBits);
}

void takeModelAndNumber(util::bitstream& stream, LocoIdent& ident) {
    ident.locoType = static_cast<int>(take(stream, kModelBits));
    ident.locoNumber = static_cast<int>(take(stream, kNumberBits));
}

}  // namespace

void CRTSyncroInfo::write(util::bitstream& stream) const {
    putFlag(stream, emcy);
    putZero(stream, 1);
    putFlag(stream, pst);
    // Five bits complete the first byte and eight fill the second, so that the series starts at
    // bit 16; read skips the same 13.
    putZero(stream, 5 + 8);
    put(stream, ident.seriesCode, kSeriesBits);
    put(stream, kSeriesMark, 3);
    putModelAndNumber(stream, ident);
    put(stream, ownSectionsField(ident.sectionNumber), kSectionBits);
    put(stream, static_cast<std::uint32_t>(ver), 5);
    put(stream, static_cast<std::uint32_t>(type), 2);
    put(stream, static_cast<std::uint32_t>(cmd), 3);
    if (cmd != Confirms) return;
    put(stream, confirmed.seriesCode, kSeriesBits);
    putModelAndNumber(stream, confirmed);
    put(stream, static_cast<std::uint32_t>(confirmed.sectionNumber), kSectionBits);
}

void CRTSyncroInfo::read(util::bitstream& stream) {
    emcy = takeFlag(stream);
    skip(stream, 1);
    pst = takeFlag(stream);
    skip(stream, 5 + 8);
    ident.seriesCode = static_cast<std::uint8_t>(take(stream, kSeriesBits));
    skip(stream, 3);
    takeModelAndNumber(stream, ident);
    // Undoes the sender's minus 1: a field of 0 gives one section, so a count of 0 does not come
    // back as 0.
    ident.sectionNumber = static_cast<int>(take(stream, kSectionBits)) + 1;
    ver = static_cast<std::int32_t>(take(stream, 5));
    type = static_cast<std::int32_t>(take(stream, 2));
    cmd = static_cast<std::int32_t>(take(stream, 3));
    if (cmd != Confirms) return;
    confirmed.seriesCode = static_cast<std::uint8_t>(take(stream, kSeriesBits));
    takeModelAndNumber(stream, confirmed);
    // No plus 1 here: two sections are read as 2 from the sender, confirmed as 2 and match the 2
    // that wireIdentity gives.
    confirmed.sectionNumber = static_cast<int>(take(stream, kSectionBits));
}

std::ostream& operator<<(std::ostream& out, const CRTSyncroInfo& info) {
    out << "Syncronization Info emcy=" << info.emcy << " pst=" << info.pst << ' ';
    CLocomotiv::printName(out, info.ident);
    out << " type=" << info.type << " ver=" << info.ver << " cmd=" << confirmName(info.cmd);
    if (info.cmd == CRTSyncroInfo::Confirms) {
        out << ' ';
        CLocomotiv::printName(out, info.confirmed);
    }
    return out;
}

std::string confirmName(std::int32_t cmd) {
    switch (cmd) {
        case CRTSyncroInfo::NoConfirmation:
            return std::string("нет"_cp);
        case CRTSyncroInfo::Confirms:
            return std::string("подтв"_cp);
        default:
            return std::string("неизвестная"_cp);
    }
}

// Must follow a change of the identity's layout in write or read, or a correct confirmation would
// no longer match. Four sections give 0: sent as 3, read as 4, confirmed in two bits as 0.
LocoIdent wireIdentity(const LocoIdent& ident) {
    LocoIdent wire;
    wire.seriesCode = static_cast<std::uint8_t>(ident.seriesCode & mask(kSeriesBits));
    wire.locoType = static_cast<int>(static_cast<std::uint32_t>(ident.locoType) & mask(kModelBits));
    wire.locoNumber = static_cast<int>(static_cast<std::uint32_t>(ident.locoNumber) & mask(kNumberBits));
    // The sections go minus 1 (0 and below as 0), are read plus 1 and come back cut to two bits.
    wire.sectionNumber = static_cast<int>((ownSectionsField(ident.sectionNumber) + 1) & mask(kSectionBits));
    return wire;
}

}  // namespace rt
