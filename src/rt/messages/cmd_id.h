#pragma once
/// The command id between locomotives: four bytes that name a command, a request or a synchronised parameter (byte 0,
/// the code) and carry up to three bytes of its value. Traction, brake, force and roll-up commands, requests and every
/// value that the synchronisation units keep equal on both sides travel as command ids, inside the cyclic state
/// messages and the command channel.
///
/// The codes and their byte encodings are wire values shared with the partner locomotive and stay as they are.
/// Multi-byte fields are little-endian. A value in the system's units (m/s, N, Pa, m) is rounded as the partner
/// rounds it: the scaled value plus 0.5, truncated toward zero. A plain value copied by value; no lock.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace rt {

/// The code catalogue (byte 0 of a command id). T marks the traction commands of `isTractionCmd`.
enum class Cmd : std::uint8_t {
    BrakeStep = 8,                ///< pneumatic brake step (byte 1: pressure)
    BrakeRelease = 16,            ///< pneumatic brake release (byte 1: pressure)
    PresentParams = 49,           ///< present parameters
    SyncTrain = 50,               ///< synchronised train composition
    SyncTrain2 = 51,              ///< its part 2
    SyncTrain3 = 52,              ///< its part 3
    SyncPneumoSettings = 53,      ///< synchronised pneumatic-brake settings
    SyncElectroSettings = 54,     ///< synchronised electric-brake settings
    SyncDynVlims = 55,            ///< synchronised temporary speed limits
    SyncDynVlims1 = 56,           ///< their part 1
    SyncDynVlims2 = 57,           ///< part 2
    SyncDynVlims3 = 58,           ///< part 3
    SyncDynVlimsLast1 = 59,       ///< alternate part 1, the last of its sequence
    SyncDynVlimsLast2 = 60,       ///< alternate part 2, the last
    SyncDynVlimsLast3 = 61,       ///< alternate part 3, the last
    TractionNone = 88,            ///< T: no traction command
    TractionReset = 96,           ///< T: traction reset (no parameters)
    TractionAccel = 104,          ///< T: acceleration
    TractionRepeat = 112,         ///< T: repeat
    TractionStab = 120,           ///< T: speed stabilisation (byte 1: target speed)
    TractionForce = 128,          ///< T: force and speed (bytes 1-2 force, byte 3 speed)
    TractionPosition = 129,       ///< T: controller position
    TractionRollUp = 130,         ///< T: roll-up to a point (byte 1 speed, bytes 2-3 distance)
    TractionForcedReset = 131,    ///< T: forced traction reset
    DatabaseRequest = 132,        ///< request of the route database
    None = 144,                   ///< no command: the empty command
    TractionState = 145,          ///< traction state
    PresentCurrents = 146,        ///< present currents
    PresentPressures = 147,       ///< present pressures
    DatabaseState = 148,          ///< present state of the database
    SyncCoord = 152,              ///< synchronised coordinate (bytes 1-2 coordinate, byte 3 tag)
    SyncDate = 160,               ///< synchronised date
    SyncTime = 168,               ///< synchronised time
    SyncRoute = 176,              ///< synchronised route
    SyncRoute1 = 177,             ///< its part 1
    SyncRoute2 = 178,             ///< part 2
    SyncRoute3 = 179,             ///< part 3
    SyncRouteLast1 = 180,         ///< alternate part 1, the last of its sequence
    SyncRouteLast2 = 181,         ///< alternate part 2, the last
    SyncRouteLast3 = 182,         ///< alternate part 3, the last
    SyncWorkSection = 184,        ///< synchronised working section
    SyncProtocol = 192,           ///< synchronised protocol
    SyncTrainNumber = 200,        ///< synchronised train number
    SyncMaxVlim = 208,            ///< synchronised maximum speed limit
    SyncNextVlim = 210,           ///< synchronised next speed limit (byte 1 speed, bytes 2-3 distance)
    SyncRequest = 212,            ///< synchronisation request
    EmulatorXV = 213,             ///< emulator position and speed
    SyncVelocity = 214,           ///< synchronised velocity (bytes 1-2 velocity, byte 3 acceleration)
    SyncVelocity2 = 215,          ///< synchronised velocity, second form
    SyncDbZero1 = 216,            ///< zero coordinate of the SAUT database, part 1 (bytes 1-2 coordinate, byte 3 tag)
    SyncDbZero2 = 217,            ///< its part 2 (bytes 1-3 a 24-bit number)
    SyncTrainLength = 218,        ///< synchronised train length
    SyncMainCounter = 219,        ///< synchronised main message counter
    SyncExtraCounter = 220,       ///< synchronised additional message counter
    SyncTrainWeight = 224,        ///< synchronised train weight
    SyncCurrentSetpoints = 225,   ///< synchronised current set-points
    SyncTractionSetpoints = 226,  ///< synchronised traction set-points
    SyncElectroSetpoints = 227,   ///< synchronised electric-brake set-points
    SetpointChange = 228,         ///< change of a set-point
    LocoState1 = 229,             ///< locomotive state (failures), part 1
    LocoState2 = 230,             ///< its part 2
};

struct CmdId {
    std::array<std::uint8_t, 4> bytes{};

    constexpr std::uint8_t code() const { return bytes[0]; }
    constexpr bool operator==(const CmdId&) const = default;

    // Parameter encodings. A setter refuses an argument that is not a finite number: it then returns false and leaves
    // the id as it was, so that the caller sends nothing rather than a limit the partner would act on. A field with
    // an upper limit stores the limit above it; the unsigned fields of pressure, one-byte speed, 50 m distance and
    // coordinate store 0 below 0; the other fields keep the low bits of the integer.

    /// Byte 1 in steps of 10000 Pa (0.1 atm), at most 255; bytes 2 and 3 become 0. @param pressure  Pa
    bool setPressure(double pressure);
    double pressure() const;  ///< Pa
    /// Bytes 1-2 the velocity in 0.01 km/h, at most 65535; byte 3 the acceleration in 0.02 km/h per second,
    /// truncated, low 8 bits. @param velocity  m/s  @param acceleration  m/s²
    bool setVelocityAccel(double velocity, double acceleration);
    /// Bytes 1-2 as `setVelocityAccel`; byte 3 untouched. @param velocity  m/s
    bool setVelocity(double velocity);
    /// Bytes 1-2 read as a signed number: what was written as 0 .. 327.67 km/h comes back. m/s
    double velocity() const;
    double acceleration() const;  ///< m/s², byte 3 read as a signed byte
    /// Bytes 1-2 the force in kN, at most 32767, as a signed 16-bit number; byte 3 the speed in km/h, 0 to 255.
    /// @param force  N  @param speed  m/s
    bool setForce(double force, double speed);
    double force() const;       ///< N
    double forceSpeed() const;  ///< m/s
    /// Byte 1 the speed in km/h (low 8 bits); bytes 2-3 the distance in steps of 50 m (low 16 bits).
    /// @param speed  m/s  @param distance  m
    bool setSpeedDistance(double speed, double distance);
    double speed() const;     ///< m/s
    double distance() const;  ///< m
    /// Bytes 1-2 the coordinate in steps of 50 m (low 16 bits); byte 3 the tag. @param coordinate  m
    bool setCoordinate(double coordinate, std::uint8_t tag);
    double coordinate() const;  ///< m
    constexpr std::uint8_t tag() const { return bytes[3]; }
    /// Bytes 1-3 an unsigned 24-bit number, byte 1 the lowest (the higher bits of `value` are dropped).
    void setValue24(std::uint32_t value);
    std::uint32_t value24() const;
    /// Bytes 1-2 an unsigned 16-bit number; byte 3 becomes 0.
    void setValue16(std::uint16_t value);
    std::uint16_t value16() const;
};

constexpr CmdId makeCmdId(std::uint8_t code, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return CmdId{{code, b1, b2, b3}};
}
constexpr CmdId makeCmdId(Cmd code, std::uint8_t b1 = 0, std::uint8_t b2 = 0, std::uint8_t b3 = 0) {
    return makeCmdId(static_cast<std::uint8_t>(code), b1, b2, b3);
}
/// The empty command: what every command slot holds when it holds nothing.
inline constexpr CmdId kNoCommand = makeCmdId(Cmd::None);

/// The 24-bit form of `CmdId::setValue24` and `value24`, as the synchronisation units name it.
void setBytes24(CmdId& id, std::uint32_t value);
std::uint32_t getBytes24(const CmdId& id);

/// The name of a code (code page 1251); a code outside the catalogue is "к" and its number ("к7").
std::string cmdName(std::uint8_t code);
/// The codes 88 to 131 of the catalogue: the traction commands.
bool isTractionCmd(std::uint8_t code);
/// The load kind shown with the partner's state: 1 "загр маршрута", any other "неизвестная".
std::string loadKindName(int kind);

/// "RT Command Info cmd=<name in Latin letters> params={b1,b2,b3}".
std::ostream& operator<<(std::ostream& out, const CmdId& id);

}  // namespace rt
