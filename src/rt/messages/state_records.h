#pragma once
/// The cyclic state messages of distributed traction: the master's state for its slaves (`CRTMasterState`, "MtoS")
/// and the slave's state for its master (`CRTSlaveState`, "StoM"), with the two parts they share (the main states
/// and the traction/braking part). Each packs bit by bit into the 12-byte body of a link message.
///
/// The layouts are the partner's, in two protocol generations: below version 8 one master command slot, 4-bit
/// command counters and the force inside the state; from version 8 on two master command slots, 3-bit counters and
/// no force. The caller passes the protocol version in use with the partner to every write and read. Fields are
/// written least significant bit first (`util::bitstream`); a field that the layout of a version does not carry keeps,
/// on the reading side, the value it had. A body shorter than 12 bytes throws the bit stream's "length!".
///
/// Values that are not finite numbers travel as 0, and the unsigned pressure and speed fields do not wrap below 0;
/// an overflow above a "low bits" field keeps the low bits, as the partner reads them.
///
/// Plain values, copied by value; `fill` reads the own equipment through the owners' locking getters. The
/// communicators keep their records under their own locks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "facades/condevs.h"
#include "facades/sensors.h"
#include "kernel/util/bitstream.h"
#include "rt/messages/cmd_id.h"

namespace rt {

/// The body of every link message, bytes.
inline constexpr std::size_t kMessageBodySize = 12;
/// The first protocol version of the second generation of layouts.
inline constexpr int kSecondGeneration = 8;

/// The speed limit at the own coordinate, not above the route's maximum limit, m/s.
double ownVLimHere();
/// The own traction force, N: minus the electric-brake force in electric braking (scheme state 1 or 2), 0 while the
/// currents are too low for the scheme, else the traction force of the mean armature current and the field stage.
double ownTractForce();

/// The seven flags that both sides report about themselves.
struct CRTMainStates {
    bool a = false;     ///< automatic driving is on
    bool emcy = false;  ///< braking to a stop is under way
    bool pst = false;   ///< always 0 in the own messages; kept as received
    bool brk = false;   ///< the train is braking
    bool circ = false;  ///< the locomotive control devices do not answer (carried below version 8 only)
    bool trac = false;  ///< the traction device is not activated for automatic control
    bool wslp = false;  ///< the armature currents spread (wheel slip)

    void fill();
    void reset() { *this = {}; }
    /// emcy, a, pst, circ below version 8, brk, trac, wslp: 7 or 6 bits.
    void write(util::bitstream& stream, int version) const;
    void read(util::bitstream& stream, int version);
};

/// The traction and braking part. 28 bits: the brake unit's state (low 3 bits), the electric scheme state (5 bits),
/// 8 zero bits, the force's magnitude in kN (11 bits) and its sign.
struct CRTTractBrakeInfo {
    /// The brake unit's extended state; only the state code travels (its low 3 bits).
    condevs::IPneumoBrk::State pneumo{condevs::PneumoBrkState::Running};
    std::int32_t scheme = 3;               ///< electric scheme state: 0 traction, 1 or 2 electric braking
    std::array<std::uint8_t, 3> status{};  ///< the traction device's status record; not transmitted
    double tractn = 0.0;                   ///< N, negative in electric braking

    void fill();
    void reset() { *this = {}; }
    void write(util::bitstream& stream) const;
    void read(util::bitstream& stream);
};

/// The master's state for its slaves.
struct CRTMasterState {
    sensors::alsn::Light light = sensors::alsn::NoCode;  ///< the master's cab-signal light
    double vlim = 0.0;                                   ///< m/s, the speed limit at the master's coordinate
    bool manual = false;                                 ///< automatic driving is off (carried below version 8)
    std::array<CmdId, 2> cmd{kNoCommand, kNoCommand};    ///< the command slots (the second from version 8)
    std::array<std::uint32_t, 2> r{};                    ///< the counter of the command in each slot
    std::uint32_t a = 0;  ///< acknowledgement: the counter of the slave's command last accepted
    CRTMainStates main;
    CRTTractBrakeInfo tb;

    /// The master's own part from its equipment; slots, counters and acknowledgement are the command channel's.
    void fill();
    void reset() { *this = {}; }
    void write(util::bitstream& stream, int version) const;
    void read(util::bitstream& stream, int version);
};

/// The slave's state for its master.
struct CRTSlaveState {
    std::uint32_t cause = 0;  ///< the switch-off cause of the locomotive control system while recent (5 bits)
    double Pers = 0.0;        ///< Pa, equalising reservoir
    double Plin = 0.0;        ///< Pa, brake line of the own section
    bool pcyl = false;        ///< the brake cylinder of the own section is above 0.5 atm (carried from version 8)
    CmdId cmd = kNoCommand;   ///< the slave's command slot
    std::uint32_t r = 0;      ///< its counter
    std::array<std::uint32_t, 2> a{};  ///< acknowledgements of the master's two slots (the second from version 8)
    CRTMainStates main;
    CRTTractBrakeInfo tb;

    /// The slave's own part from its equipment; slot, counter and acknowledgements are the command channel's.
    void fill();
    void reset() { *this = {}; }
    void write(util::bitstream& stream, int version) const;
    void read(util::bitstream& stream, int version);
};

/// "Main states info a=.. emcy=.. pst=.. brk=.. circ=.. trac=.. wslp=..".
std::ostream& operator<<(std::ostream& out, const CRTMainStates& states);
/// "Traction/braking Info pneumo=<state code> tractn=<kN, width 3>".
std::ostream& operator<<(std::ostream& out, const CRTTractBrakeInfo& info);
/// "MtoS <main> <traction/braking> tl=<light> v=<km/h> <cmd 0> (r:..) <cmd 1> (r:..) a:..".
std::ostream& operator<<(std::ostream& out, const CRTMasterState& state);
/// "StoM <main> <traction/braking> <cmd> (r:..) a:..,.. Pur=<atm> Ptm=<atm>".
std::ostream& operator<<(std::ostream& out, const CRTSlaveState& state);

}  // namespace rt
