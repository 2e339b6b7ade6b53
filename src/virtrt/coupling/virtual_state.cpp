/*
 * Turns one train's state into the fixed bit layout of the virtual coupling and back. Data runs
 * from the equipment through `fill` into the record and through `write` into the body; on the
 * partner's side `read` rebuilds a record from those bits. `write` and `read` name no bit
 * positions, so both must handle the fields in the same order and with the same widths and steps.
 * The stream operator only prints a record.
 */
#include "virtrt/coupling/virtual_state.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "condevs/text/si_text.h"
#include "facades/brake.h"
#include "facades/condevs.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "rt/messages/bit_fields.h"
#include "sensors/sensors.h"

namespace virtrt {

namespace {

// Field widths and steps of the body.
constexpr std::uint32_t kXBits = 17, kVBits = 11, kReservedBits = 3, kCounterBits = 4, kABits = 6, kFBits = 8,
                        kKkmBits = 3, kStepBits = 6;
constexpr double kXStep = 10.0;                  // m
constexpr double kVStep = 0.1 / 3.6;             // m/s
constexpr double kFineA = 0.01;                  // m/s²
constexpr double kCoarseA = 0.05;                // m/s²
constexpr double kFineAMin = -0.32;              // m/s²: the ends of the 6-bit field at the fine scale
constexpr double kFineAMax = 0.31;               // m/s²
constexpr double kFStep = 10000.0;               // N
constexpr int kFOffset = 16;                     // steps: the field leans towards traction
constexpr double kBrakeStep = 10000.0;           // Pa
constexpr double kExtremeLine = 3.2e5;           // Pa: a brake line below this brakes to a stop
constexpr std::uint32_t kSulrBadLowByte = 0xFE;  // the SULR link's escape byte

/// floor(value + 0.5) within lo ... hi.
int nearestIn(double value, int lo, int hi) {
    // Halves go upwards for either sign: 2.5 gives 3, -2.5 gives -2. Out-of-range values stick at
    // the nearer end instead of wrapping into a false small number.
    return std::clamp(util::toInt<int>(std::floor(value + 0.5)), lo, hi);
}

/// A measured value that is not a finite number travels as 0 of its unit.
double finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// `bits` must stay below 32 for the shift; with 4 the result is 0 to 15.
std::int32_t lowBits(std::uint32_t value, std::uint32_t bits) {
    return static_cast<std::int32_t>(value & ((1u << bits) - 1));
}

bool isElectricBraking(int scheme) {
    return scheme == 1 || scheme == 2;
}

}  // namespace

void CVirtualRtState::fill() {
    x = sensors::dps::x();
    v = sensors::dps::v();
    a = sensors::dps::a();
    kkmPos = condevs::pneumoBdu::resultingPos();
    // The scheme decides first, so a braking current is reported as negative force even when it is
    // low; the low-current test only zeroes traction.
    if (isElectricBraking(sensors::current::electricSchemeCurrentState()))
        f = -sensors::recup::FCurRecup();
    else if (sensors::current::isLowCurrentForScheme())
        f = 0.0;
    else
        f = sensors::traction::FCurTraction();
    step = brake::getPzar() - sensors::pressure::Pers();
    extreme = sensors::pressure::Plin(consts::OwnSection) < kExtremeLine || sensors::misc::isEPK();
}

void CVirtualRtState::write(std::vector<std::uint8_t>& body, bool forSulr) const {
    body.assign(kVirtualStateSize, 0);
    util::bitstream stream{body.data(), static_cast<std::uint32_t>(body.size()), 0};
    using rt::bits::put;

    // The field ends at 131071 steps, 1310.71 km; a negative coordinate is sent as 0.
    auto xField = static_cast<std::uint32_t>(nearestIn(finite(x) / kXStep, 0, (1 << kXBits) - 1));
    // Streams fill from the least significant bit, so the low byte of `x` becomes body byte 0. At
    // 2540 m the field is 254 (0xFE) and goes out as 253, read as 2530 m.
    if (forSulr && (xField & 0xFF) == kSulrBadLowByte) --xField;
    put(stream, xField, kXBits);
    put(stream, static_cast<std::uint32_t>(nearestIn(finite(v) / kVStep, 0, (1 << kVBits) - 1)), kVBits);
    rt::bits::putFlag(stream, extreme);
    rt::bits::putZero(stream, kReservedBits);
    // The fields before it take 17 + 11 + 1 + 3 = 32 bits, so the command lies in whole bytes 4 to
    // 7.
    for (const std::uint8_t byte : cmd.bytes) put(stream, byte, 8);
    put(stream, static_cast<std::uint32_t>(reqCounter), kCounterBits);
    put(stream, static_cast<std::uint32_t>(ackCounter), kCounterBits);

    const double accel = finite(a);
    // -0.5 m/s² is outside the fine range and travels as -10 coarse steps; the coarse scale ends
    // at -1.6 and 1.55 m/s².
    const bool coarse = !(accel >= kFineAMin && accel <= kFineAMax);
    put(stream, static_cast<std::uint32_t>(nearestIn(accel / (coarse ? kCoarseA : kFineA), -32, 31)), kABits);
    rt::bits::putFlag(stream, coarse);
    // 150 kN is 15 steps, sent as -1; the field spans -1120 to 1430 kN.
    put(stream, static_cast<std::uint32_t>(nearestIn(finite(f) / kFStep - kFOffset, -128, 127)), kFBits);
    put(stream, static_cast<std::uint32_t>(kkmPos), kKkmBits);
    put(stream, static_cast<std::uint32_t>(nearestIn(finite(step) / kBrakeStep, -32, 31)), kStepBits);
}

void CVirtualRtState::read(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> copy(body);
    util::bitstream stream{copy.data(), static_cast<std::uint32_t>(copy.size()), 0};
    using rt::bits::take;

    // Decoding into a copy keeps the record whole if the stream throws midway, and carries over
    // `rxTime` and `ownXAtRx`, which the body lacks.
    CVirtualRtState r = *this;
    r.x = take(stream, kXBits) * kXStep;
    r.v = take(stream, kVBits) * kVStep;
    r.extreme = rt::bits::takeFlag(stream);
    rt::bits::skip(stream, kReservedBits);
    for (std::uint8_t& byte : r.cmd.bytes) byte = static_cast<std::uint8_t>(take(stream, 8));
    r.reqCounter = lowBits(take(stream, kCounterBits), kCounterBits);
    r.ackCounter = lowBits(take(stream, kCounterBits), kCounterBits);
    // Taken in a statement of its own, because the scale bit follows it in the stream and operands
    // of one product have no fixed order of evaluation.
    const std::int32_t accel = stream.readSigned(kABits);
    r.a = accel * (rt::bits::takeFlag(stream) ? kCoarseA : kFineA);
    r.f = (stream.readSigned(kFBits) + kFOffset) * kFStep;
    r.kkmPos = static_cast<sensors::kkm::Position>(take(stream, kKkmBits));
    r.step = stream.readSigned(kStepBits) * kBrakeStep;
    *this = r;
}

std::ostream& operator<<(std::ostream& out, const CVirtualRtState& s) {
    out << "Virt " << util::toInt<std::int64_t>(std::floor(s.x + 0.5)) << '/' << util::speedToString(s.v, 4, 1, false)
        << ' ' << util::floatToString(s.a, 6, 3, false) << " f=" << si::asString_kN(s.f, 3, 0, false)
        << " step=" << si::asString_atm(s.step, 4, 1, false) << " (" << static_cast<int>(s.kkmPos)
        << (s.extreme ? "!E" : "") << ')' << ' ' << s.cmd << " (r:" << s.reqCounter << ')' << " a:" << s.ackCounter;
    return out;
}

}  // namespace virtrt
