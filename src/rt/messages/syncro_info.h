#pragma once
/// The record that both sides exchange while the connection synchronises ("Syncronization Info"): the sender's
/// extreme-braking flags, its locomotive identity, its protocol version and coupling kind, and, once it has heard a
/// partner, the partner's identity as confirmation. 59 bits, or 89 with a confirmation, in a 12-byte body; the layout
/// is the same in every protocol version.
///
/// The identity travels cut to its fields: series 5 bits, model 10, number 13, sections 2. The sender's sections go
/// minus 1 (0 as 0) and are read plus 1; the confirmed sections go as stored and are read as sent. `wireIdentity`
/// gives an identity in the form in which a confirmation of it comes back, so that the connection compares like with
/// like. A plain value; no lock.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "integrator/train/locomotive.h"
#include "kernel/util/bitstream.h"

namespace rt {

struct CRTSyncroInfo {
    /// What the record says of its confirmed identity.
    enum Confirmation : std::int32_t {
        NoConfirmation = 0,
        Confirms = 1,
    };

    bool emcy = false;      ///< the sender brakes to a stop
    bool pst = false;       ///< the second extreme-braking flag; 0 in the own records
    LocoIdent ident;        ///< the sender's locomotive
    std::int32_t ver = 0;   ///< the sender's protocol version (5 bits)
    std::int32_t type = 0;  ///< the sender's coupling kind: 0 distributed traction, 1 virtual coupling (2 bits)
    std::int32_t cmd = NoConfirmation;  ///< 3 bits
    LocoIdent confirmed;                ///< the partner whose record this one confirms; with `Confirms` only

    void reset() { *this = {}; }
    void write(util::bitstream& stream) const;
    /// Without a confirmation the confirmed identity is not read and keeps its value.
    void read(util::bitstream& stream);
};

/// "Syncronization Info emcy=.. pst=.. <name> type=.. ver=.. cmd=<confirmation>[ <confirmed name>]".
std::ostream& operator<<(std::ostream& out, const CRTSyncroInfo& info);

/// The confirmation's text: 0 "нет", 1 "подтв", any other "неизвестная".
std::string confirmName(std::int32_t cmd);
/// The identity as a confirmation of it comes back: series & 31, model & 1023, number & 8191, sections (0 and below
/// counting as 1) & 3.
LocoIdent wireIdentity(const LocoIdent& ident);

}  // namespace rt
