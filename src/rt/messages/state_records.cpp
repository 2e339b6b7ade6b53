/*
 * Converts the state records exchanged by the two locomotives to and from a bit stream, and prints
 * them for the log. Each `write` has a `read` that takes the same fields in the same order and
 * widths, so the two must be changed together. The version selects between two layouts; both
 * master and slave records fill 96 bits in either one. The nested records and the small put and
 * take helpers are shared, so a change in them moves the fields that follow in the records using
 * them.
 */
#include "rt/messages/state_records.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "condevs/text/si_text.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "rt/messages/bit_fields.h"
#include "sensors/sensors.h"

namespace rt {

namespace {

using namespace bits;

constexpr double kKmhPerMs = 3.6;
constexpr double kMsPerKmh = 1.0 / 3.6;
constexpr double kPressureStep = 10000.0;  // Pa: 0.1 atm
constexpr double kForceStep = 1000.0;      // N: 1 kN

bool isOld(int version) {
    return version < kSecondGeneration;
}

/// Command counters: 4 bits below version 8, 3 bits from it on.
std::uint32_t counterBits(int version) {
    // Four bits count 0 to 15, three bits 0 to 7. Only the slave record uses this function; the
    // master record spells the same widths out.
    return isOld(version) ? 4 : 3;
}

/// An unsigned field of a double: scaled, plus 0.5, truncated; 0 for a value that is not finite or lies below 0.
std::uint32_t unsignedField(double scaled) {
    // The check precedes the conversion to an unsigned type, which cannot hold a negative value.
    // Unlike the setters of `CmdId`, a bad value is not refused but sent as 0, because the field
    // has to occupy its bits anyway.
    if (!std::isfinite(scaled) || scaled < 0.0) return 0;
    return util::toInt<std::uint32_t>(scaled + 0.5);
}

void putCmd(util::bitstream& stream, const CmdId& id) {
    // The code, byte 0, goes first; an id takes 32 bits.
    for (const std::uint8_t byte : id.bytes) put(stream, byte, 8);
}

CmdId takeCmd(util::bitstream& stream) {
    CmdId id;
    for (std::uint8_t& byte : id.bytes) byte = static_cast<std::uint8_t>(take(stream, 8));
    return id;
}

/// The speed limit byte: km/h, low 8 bits (300 km/h reads 44, as the partner reads it).
void putSpeedLimit(util::bitstream& stream, double vlim) {
    // 22.5 m/s is 81 km/h, stored as 81 and read back as 22.5 m/s. An infinite or undefined limit
    // travels as 0 km/h.
    put(stream, unsignedField(vlim * kKmhPerMs), 8);
}

double takeSpeedLimit(util::bitstream& stream) {
    return take(stream, 8) * kMsPerKmh;
}

/// A pressure in 0.1 atm, low 7 bits (0 to 12.7 atm).
void putPressure(util::bitstream& stream, double pressure) {
    // 480000 Pa is 48 steps and returns as 480000 Pa.
    put(stream, unsignedField(pressure / kPressureStep), 7);
}

double takePressure(util::bitstream& stream) {
    return take(stream, 7) * kPressureStep;
}

void putPneumo(util::bitstream& stream, const condevs::IPneumoBrk::State& pneumo) {
    // Only the `state` member travels, as a number from 0 to 7; reading leaves the rest of the
    // structure as it was.
    put(stream, static_cast<std::uint32_t>(pneumo.state), 3);
}

void takePneumo(util::bitstream& stream, condevs::IPneumoBrk::State& pneumo) {
    pneumo.state = static_cast<condevs::PneumoBrkState>(take(stream, 3));
}

}  // namespace

void CRTMainStates::write(util::bitstream& stream, int version) const {
    putFlag(stream, emcy);
    putFlag(stream, a);
    putFlag(stream, pst);
    // The older layout has seven flags, the newer six. The bit saved here gives the newer records
    // room for high bits in their first byte.
    if (isOld(version)) putFlag(stream, circ);
    putFlag(stream, brk);
    putFlag(stream, trac);
    putFlag(stream, wslp);
}

void CRTMainStates::read(util::bitstream& stream, int version) {
    emcy = takeFlag(stream);
    a = takeFlag(stream);
    pst = takeFlag(stream);
    // With the newer layout `circ` keeps the value it had before the call.
    if (isOld(version)) circ = takeFlag(stream);
    brk = takeFlag(stream);
    trac = takeFlag(stream);
    wslp = takeFlag(stream);
}

void CRTTractBrakeInfo::write(util::bitstream& stream) const {
    putPneumo(stream, pneumo);
    put(stream, static_cast<std::uint32_t>(scheme), 5);
    putZero(stream, 8);
    // The sign travels as a separate flag, so the magnitude must be made positive first. It is
    // truncated, not rounded: -48800 N is sent as 48 with the flag set and read back as -48000 N.
    // A force that is not finite becomes 0 without the flag.
    const double magnitude = std::isfinite(tractn) ? std::fabs(tractn) / kForceStep : 0.0;
    put(stream, util::toInt<std::uint32_t>(magnitude), 11);
    putFlag(stream, std::isfinite(tractn) && tractn < 0.0);
}

void CRTTractBrakeInfo::read(util::bitstream& stream) {
    takePneumo(stream, pneumo);
    scheme = static_cast<std::int32_t>(take(stream, 5));
    skip(stream, 8);
    const double magnitude = take(stream, 11) * kForceStep;
    // The flag follows the magnitude in the stream, so the magnitude has to be taken in an earlier
    // statement.
    tractn = takeFlag(stream) ? -magnitude : magnitude;
}

void CRTMasterState::write(util::bitstream& stream, int version) const {
    const auto lightCode = static_cast<std::uint32_t>(light);
    if (isOld(version)) {
        main.write(stream, version);
        putFlag(stream, manual);
        putCmd(stream, cmd[0]);
        put(stream, r[0], 4);
        put(stream, a, 4);
        tb.write(stream);
        put(stream, lightCode, 4);
        putSpeedLimit(stream, vlim);
        // Padding that completes the 96 bits; `read` skips the same eight.
        putZero(stream, 8);
        return;
    }
    // The newer layout makes room for the second slot by splitting the counter and the light around the bytes.
    main.write(stream, version);
    // The top bit of the three-bit counter goes here and its low two bits follow after the
    // command: 6 is sent as 1 and then 2, and `read` joins them as 4 + 2.
    put(stream, r[1] >> 2, 1);
    // The light code is split in the same way: 9 is sent as 1 here and as 1 in the three-bit field
    // below, and joined as 8 + 1.
    put(stream, lightCode >> 3, 1);
    putCmd(stream, cmd[0]);
    put(stream, r[0], 3);
    put(stream, a, 3);
    put(stream, r[1], 2);
    putPneumo(stream, tb.pneumo);
    // Two bits instead of the five of the older layout, so schemes 0 to 3 fit. The traction force
    // and the `manual` flag are not sent in this layout.
    put(stream, static_cast<std::uint32_t>(tb.scheme), 2);
    put(stream, lightCode, 3);
    putSpeedLimit(stream, vlim);
    putCmd(stream, cmd[1]);
}

void CRTMasterState::read(util::bitstream& stream, int version) {
    // The older layout carries one command slot, so `cmd[1]` and `r[1]` keep their previous
    // contents.
    if (isOld(version)) {
        main.read(stream, version);
        manual = takeFlag(stream);
        cmd[0] = takeCmd(stream);
        r[0] = take(stream, 4);
        a = take(stream, 4);
        tb.read(stream);
        light = static_cast<sensors::alsn::Light>(take(stream, 4));
        vlim = takeSpeedLimit(stream);
        skip(stream, 8);
        return;
    }
    // `manual` and `tb.tractn` are not in this layout and keep their previous values, which
    // matters when a record is reused.
    main.read(stream, version);
    const std::uint32_t r1High = take(stream, 1);
    const std::uint32_t lightHigh = take(stream, 1);
    cmd[0] = takeCmd(stream);
    r[0] = take(stream, 3);
    a = take(stream, 3);
    r[1] = (r1High << 2) | take(stream, 2);
    takePneumo(stream, tb.pneumo);
    tb.scheme = static_cast<std::int32_t>(take(stream, 2));
    light = static_cast<sensors::alsn::Light>((lightHigh << 3) | take(stream, 3));
    vlim = takeSpeedLimit(stream);
    cmd[1] = takeCmd(stream);
}

void CRTSlaveState::write(util::bitstream& stream, int version) const {
    const std::uint32_t bits = counterBits(version);
    main.write(stream, version);
    if (!isOld(version)) put(stream, a[1] >> 2, 1);
    // The fifth bit of the cause; the low four follow after the traction and brake data. A cause
    // of 19 is sent as 1 and then 3, and joined as 16 + 3.
    put(stream, cause >> 4, 1);
    putCmd(stream, cmd);
    put(stream, r, bits);
    put(stream, a[0], bits);
    if (!isOld(version)) put(stream, a[1], 2);
    tb.write(stream);
    put(stream, cause, 4);
    putPressure(stream, Pers);
    if (isOld(version))
        putZero(stream, 1);
    else
        putFlag(stream, pcyl);
    putPressure(stream, Plin);
    putZero(stream, 1);
}

void CRTSlaveState::read(util::bitstream& stream, int version) {
    const std::uint32_t bits = counterBits(version);
    main.read(stream, version);
    // The bit exists only in the newer layout; taking it from an older record would shift all
    // later fields by one.
    const std::uint32_t a1High = isOld(version) ? 0 : take(stream, 1);
    const std::uint32_t causeHigh = take(stream, 1);
    cmd = takeCmd(stream);
    r = take(stream, bits);
    a[0] = take(stream, bits);
    // For an older record `a[1]` is left alone, as is `pcyl` below.
    if (!isOld(version)) a[1] = (a1High << 2) | take(stream, 2);
    tb.read(stream);
    cause = (causeHigh << 4) | take(stream, 4);
    Pers = takePressure(stream);
    if (isOld(version))
        skip(stream, 1);
    else
        pcyl = takeFlag(stream);
    Plin = takePressure(stream);
    skip(stream, 1);
}

std::ostream& operator<<(std::ostream& out, const CRTMainStates& s) {
    return out << "Main states info a=" << s.a << " emcy=" << s.emcy << " pst=" << s.pst << " brk=" << s.brk
               << " circ=" << s.circ << " trac=" << s.trac << " wslp=" << s.wslp;
}

std::ostream& operator<<(std::ostream& out, const CRTTractBrakeInfo& info) {
    return out << "Traction/braking Info pneumo=" << static_cast<std::int32_t>(info.pneumo.state)
               << " tractn=" << si::asString_kN(info.tractn, 3, 0, false);
}

std::ostream& operator<<(std::ostream& out, const CRTMasterState& s) {
    out << "MtoS " << s.main << ' ' << s.tb << " tl=" << sensors::alsn::lightAsText(s.light)
        << " v=" << util::speedToString(s.vlim, 4, 1, false);
    // Both slots are printed whatever the version, so after reading an older record the second
    // shows what the object held before.
    for (std::size_t slot = 0; slot < s.cmd.size(); ++slot) out << ' ' << s.cmd[slot] << " (r:" << s.r[slot] << ')';
    return out << " a:" << s.a;
}

// The labels differ from the member names: `Pur` shows `Pers` and `Ptm` shows `Plin`. The cause
// and `pcyl` are not printed.
std::ostream& operator<<(std::ostream& out, const CRTSlaveState& s) {
    return out << "StoM " << s.main << ' ' << s.tb << ' ' << s.cmd << " (r:" << s.r << ')' << " a:" << s.a[0] << ','
               << s.a[1] << " Pur=" << si::asString_atm(s.Pers, 4, 1, false)
               << " Ptm=" << si::asString_atm(s.Plin, 4, 1, false);
}

}  // namespace rt
