/*
 * Packs physical values into the three parameter bytes of a command id, unpacks them again, and
 * finds names for command codes. The setters scale a value to its wire step, turn it into an
 * integer, limit or cut it, and store it; the getters multiply the stored number back, so a value
 * returns as a multiple of its step. Neither side looks at byte 0, so the caller must pick the
 * setter and getter that fit the code. Naming and the traction test share one table of codes, and
 * the log output reaches it through the name.
 */
#include "rt/messages/cmd_id.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <string_view>

#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "kernel/util/translit.h"

namespace rt {

namespace {

constexpr double kKmhPerMs = 3.6;
constexpr double kMsPerKmh = 1.0 / 3.6;
constexpr double kPressureStep = 10000.0;  // Pa, 0.1 atm
constexpr double kDistanceStep = 50.0;     // m
constexpr double kVelocityStep = 0.01;     // km/h
constexpr double kAccelStep = 0.02;        // km/h per second
constexpr double kForceStep = 1000.0;      // N

/// The partner's rounding: plus 0.5, then toward zero (-48.8 gives -48).
std::int64_t rounded(double scaled) {
    // The added half also absorbs small division errors: a quotient of 3599.9999 becomes 3600.4999
    // and still yields 3600.
    return util::toInt<std::int64_t>(scaled + 0.5);
}

/// An unsigned field that must not wrap below 0: a negative value would travel as a large one.
std::int64_t roundedNotBelowZero(double scaled) {
    return std::max<std::int64_t>(0, rounded(scaled));
}

std::uint8_t lowByte(std::int64_t value) {
    // Masking a negative value keeps the low byte of its two's complement: -359 gives 0x99.
    return static_cast<std::uint8_t>(value & 0xFF);
}

void putLow16(CmdId& id, std::int64_t value) {
    id.bytes[1] = lowByte(value);
    // The right shift keeps the sign, so -359 puts 0xFE here, and `signed16` joins 0xFE99 back to
    // -359.
    id.bytes[2] = lowByte(value >> 8);
}

std::uint16_t unsigned16(const CmdId& id) {
    return static_cast<std::uint16_t>(id.bytes[1] | (id.bytes[2] << 8));
}

std::int16_t signed16(const CmdId& id) {
    return static_cast<std::int16_t>(unsigned16(id));
}

/// Bytes 1-2 of a velocity: 0.01 km/h, at most 65535, negative values as their low bits.
std::int64_t velocityField(double velocity) {
    // 10 m/s is 36 km/h, hence 3600 = 0x0E10, which `putLow16` stores as 0x10, 0x0E. Only the top
    // is limited, since negative velocities must keep their bits for the signed reading in
    // `velocity`.
    return std::min<std::int64_t>(rounded(velocity * kKmhPerMs / kVelocityStep), 0xFFFF);
}

struct CodeName {
    Cmd code;
    std::string_view name;
    bool traction = false;
};

// A code without a row here is shown by its number and does not count as a traction command. The
// flag defaults to false, so a new traction command must set it in its row.
constexpr CodeName kNames[] = {
    {Cmd::BrakeStep, "пт ступень"_cp},
    {Cmd::BrakeRelease, "пт отпуск"_cp},
    {Cmd::PresentParams, "тек парам"_cp},
    {Cmd::SyncTrain, "синх состава"_cp},
    {Cmd::SyncTrain2, "синх состава 2"_cp},
    {Cmd::SyncTrain3, "синх состава 3"_cp},
    {Cmd::SyncPneumoSettings, "синх парам.пт"_cp},
    {Cmd::SyncElectroSettings, "синх парам.эт"_cp},
    {Cmd::SyncDynVlims, "синх вр.огран"_cp},
    {Cmd::SyncDynVlims1, "синх вр.огран 1"_cp},
    {Cmd::SyncDynVlims2, "синх вр.огран 2"_cp},
    {Cmd::SyncDynVlims3, "синх вр.огран 3"_cp},
    {Cmd::SyncDynVlimsLast1, "синх вр.огран*1"_cp},
    {Cmd::SyncDynVlimsLast2, "синх вр.огран*2"_cp},
    {Cmd::SyncDynVlimsLast3, "синх вр.огран*3"_cp},
    {Cmd::TractionNone, "тяга нет"_cp, true},
    {Cmd::TractionReset, "тяга сброс"_cp, true},
    {Cmd::TractionAccel, "тяга разгон"_cp, true},
    {Cmd::TractionRepeat, "тяга повтор"_cp, true},
    {Cmd::TractionStab, "тяга стаб"_cp, true},
    {Cmd::TractionForce, "тяга F/V"_cp, true},
    {Cmd::TractionPosition, "тяга поз"_cp, true},
    {Cmd::TractionRollUp, "тяга подкат"_cp, true},
    {Cmd::TractionForcedReset, "тяга сброс!"_cp, true},
    {Cmd::DatabaseRequest, "запр базы"_cp},
    {Cmd::None, "нет команды"_cp},
    {Cmd::TractionState, "сост тяги"_cp},
    {Cmd::PresentCurrents, "тек токи"_cp},
    {Cmd::PresentPressures, "тек давл"_cp},
    {Cmd::DatabaseState, "тек ст.базы"_cp},
    {Cmd::SyncCoord, "синх координаты"_cp},
    {Cmd::SyncDate, "синх даты"_cp},
    {Cmd::SyncTime, "синх времени"_cp},
    {Cmd::SyncRoute, "синх маршрута"_cp},
    {Cmd::SyncRoute1, "синх маршрута 1"_cp},
    {Cmd::SyncRoute2, "синх маршрута 2"_cp},
    {Cmd::SyncRoute3, "синх маршрута 3"_cp},
    {Cmd::SyncRouteLast1, "синх маршрута*1"_cp},
    {Cmd::SyncRouteLast2, "синх маршрута*2"_cp},
    {Cmd::SyncRouteLast3, "синх маршрута*3"_cp},
    {Cmd::SyncWorkSection, "синх раб.участка"_cp},
    {Cmd::SyncProtocol, "синх протокола"_cp},
    {Cmd::SyncTrainNumber, "синх №поезда"_cp},
    {Cmd::SyncMaxVlim, "синх макс.скор."_cp},
    {Cmd::SyncNextVlim, "синх сл.огр."_cp},
    {Cmd::SyncRequest, "запрос синх"_cp},
    {Cmd::EmulatorXV, "эму VX"_cp},
    {Cmd::SyncVelocity, "синх скорости"_cp},
    {Cmd::SyncVelocity2, "синх скорости 2"_cp},
    {Cmd::SyncDbZero1, "синх коорд0 1"_cp},
    {Cmd::SyncDbZero2, "синх коорд0 2"_cp},
    {Cmd::SyncTrainLength, "синх дл.сост."_cp},
    {Cmd::SyncMainCounter, "синх счет.осн"_cp},
    {Cmd::SyncExtraCounter, "синх счет.доп"_cp},
    {Cmd::SyncTrainWeight, "синх веса сост"_cp},
    {Cmd::SyncCurrentSetpoints, "синх уст. тока"_cp},
    {Cmd::SyncTractionSetpoints, "синх уст. тяги"_cp},
    {Cmd::SyncElectroSetpoints, "синх уст.эл.т."_cp},
    {Cmd::SetpointChange, "изм. уставки"_cp},
    {Cmd::LocoState1, "сост. лок-ва 1"_cp},
    {Cmd::LocoState2, "сост. лок-ва 2"_cp},
};

}  // namespace

bool CmdId::setPressure(double pressure) {
    if (!std::isfinite(pressure)) return false;
    // 480000 Pa is 48 steps and is stored as 48. The limits come before the cast, so the cast to
    // one byte loses nothing.
    bytes[1] = static_cast<std::uint8_t>(std::min<std::int64_t>(roundedNotBelowZero(pressure / kPressureStep), 0xFF));
    bytes[2] = 0;
    bytes[3] = 0;
    return true;
}

double CmdId::pressure() const {
    return bytes[1] * kPressureStep;
}

bool CmdId::setVelocityAccel(double velocity, double acceleration) {
    if (!std::isfinite(velocity) || !std::isfinite(acceleration)) return false;
    putLow16(*this, velocityField(velocity));
    // The acceleration gets no added half, unlike the velocity: 0.31 m/s² is 55.8 steps and is
    // stored as 55. A value of -55 travels as 201, and `acceleration` reads it back through the
    // signed byte.
    bytes[3] = lowByte(util::toInt<std::int64_t>(acceleration * kKmhPerMs / kAccelStep));
    return true;
}

bool CmdId::setVelocity(double velocity) {
    if (!std::isfinite(velocity)) return false;
    putLow16(*this, velocityField(velocity));
    return true;
}

double CmdId::velocity() const {
    return signed16(*this) * kVelocityStep * kMsPerKmh;
}

double CmdId::acceleration() const {
    return static_cast<std::int8_t>(bytes[3]) * kAccelStep * kMsPerKmh;
}

bool CmdId::setForce(double force, double speed) {
    if (!std::isfinite(force) || !std::isfinite(speed)) return false;
    // The limit is 0x7FFF rather than 0xFFFF because `force` reads the pair as signed; a larger
    // positive number would come back negative. Braking forces stay negative: -48.8 kN becomes
    // -48, the bytes 0xD0, 0xFF.
    putLow16(*this, std::min<std::int64_t>(rounded(force / kForceStep), 0x7FFF));
    bytes[3] = static_cast<std::uint8_t>(std::min<std::int64_t>(roundedNotBelowZero(speed * kKmhPerMs), 0xFF));
    return true;
}

double CmdId::force() const {
    return signed16(*this) * kForceStep;
}

double CmdId::forceSpeed() const {
    return bytes[3] * kMsPerKmh;
}

bool CmdId::setSpeedDistance(double speed, double distance) {
    if (!std::isfinite(speed) || !std::isfinite(distance)) return false;
    // 1230 m is 24.6 steps, stored as 25 and read back as 1250 m. The speed takes byte 1 here, so
    // the distance sits one byte higher than the pair `putLow16` writes and is stored by hand.
    const std::int64_t steps = roundedNotBelowZero(distance / kDistanceStep);
    bytes[1] = lowByte(roundedNotBelowZero(speed * kKmhPerMs));
    bytes[2] = lowByte(steps);
    bytes[3] = lowByte(steps >> 8);
    return true;
}

double CmdId::speed() const {
    // Byte 1 is unsigned, so speeds of 128 to 255 km/h read back as positive values.
    return bytes[1] * kMsPerKmh;
}

double CmdId::distance() const {
    // The bytes are joined as an unsigned number, which gives a range of 0 to 65535 steps, or
    // 3276750 m.
    return static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8)) * kDistanceStep;
}

bool CmdId::setCoordinate(double coordinate, std::uint8_t tag) {
    if (!std::isfinite(coordinate)) return false;
    // Unsigned like the distance, but placed in bytes 1-2, because byte 3 is reserved for the tag.
    putLow16(*this, roundedNotBelowZero(coordinate / kDistanceStep));
    bytes[3] = tag;
    return true;
}

double CmdId::coordinate() const {
    return unsigned16(*this) * kDistanceStep;
}

void CmdId::setValue24(std::uint32_t value) {
    bytes[1] = static_cast<std::uint8_t>(value);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    // The cast drops bits 24 to 31: 0x12345678 is stored as 0x78, 0x56, 0x34 and reads back as
    // 0x345678.
    bytes[3] = static_cast<std::uint8_t>(value >> 16);
}

std::uint32_t CmdId::value24() const {
    return bytes[1] | (bytes[2] << 8) | (static_cast<std::uint32_t>(bytes[3]) << 16);
}

void CmdId::setValue16(std::uint16_t value) {
    bytes[1] = static_cast<std::uint8_t>(value);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    // Clearing byte 3 keeps a leftover of an earlier value out of the id, which would otherwise
    // make two ids with the same number compare unequal.
    bytes[3] = 0;
}

std::uint16_t CmdId::value16() const {
    return unsigned16(*this);
}

void setBytes24(CmdId& id, std::uint32_t value) {
    id.setValue24(value);
}

std::uint32_t getBytes24(const CmdId& id) {
    return id.value24();
}

namespace {

const CodeName* entryOf(std::uint8_t code) {
    // A byte outside the catalogue may be cast to `Cmd` because the enumeration has a fixed
    // underlying type; the search then finds nothing and the result is null. A found pointer
    // refers to the constant table and stays valid.
    const auto* entry = std::ranges::find(kNames, static_cast<Cmd>(code), &CodeName::code);
    return entry == std::end(kNames) ? nullptr : entry;
}

}  // namespace

std::string cmdName(std::uint8_t code) {
    if (const CodeName* entry = entryOf(code)) return std::string(entry->name);
    return std::string("к"_cp) + std::to_string(code);
}

bool isTractionCmd(std::uint8_t code) {
    const CodeName* entry = entryOf(code);
    // The flag decides, not the numeric range: 100 lies between two traction codes but has no row,
    // so the answer is false.
    return entry && entry->traction;
}

std::string loadKindName(int kind) {
    constexpr int kRouteLoad = 1;
    return std::string(kind == kRouteLoad ? "загр маршрута"_cp : "неизвестная"_cp);
}

// The bytes are widened to int because a stream would print an 8-bit value as a character.
std::ostream& operator<<(std::ostream& out, const CmdId& id) {
    return out << "RT Command Info cmd=" << util::translit(cmdName(id.code())) << " params={" << int{id.bytes[1]} << ','
               << int{id.bytes[2]} << ',' << int{id.bytes[3]} << '}';
}

}  // namespace rt
