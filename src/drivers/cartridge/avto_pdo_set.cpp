#include "drivers/cartridge/avto_pdo_set.h"

#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"

namespace driver {
namespace {

using canopen::dict::DataType;

constexpr double kHalfKmh = 7.2;   ///< m/s to units of 0.5 km/h
constexpr double kKmh = 3.6;       ///< m/s to km/h
constexpr double kFiveAmps = 0.2;  ///< A to units of 5 A
constexpr double kFiftyMetres = 0.02;

/// The low 8 bits of a value truncated toward zero.
std::uint8_t lowByte(double value) {
    return static_cast<std::uint8_t>(util::toInt<std::int64_t>(value));
}
std::uint16_t lowWord(double value) {
    return static_cast<std::uint16_t>(util::toInt<std::int64_t>(value));
}
void putU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
void putU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

CAvtoPdoSet::CAvtoPdoSet(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      _link(link),
      _statusWord(0x1810, canopen::kWholePdo, "avtoStatusWord", &link),
      _point1(0x1811, canopen::kWholePdo, "avtoDrvPoint1", &link),
      _point2(0x1812, canopen::kWholePdo, "avtoDrvPoint2", &link),
      _point3(0x1817, canopen::kWholePdo, "avtoDrvPoint3", &link),
      _control(0x1813, canopen::kWholePdo, "avtoDrvUpravlenie", &link),
      _sensors1(0x1814, canopen::kWholePdo, "avtoTovuSensors1", &link),
      _sensors2(0x1815, canopen::kWholePdo, "avtoTovuSensors2", &link),
      _trip(0x1816, canopen::kWholePdo, "avtoMPdo_29B", &link) {}

void CAvtoPdoSet::init() {
    for (canopen::CUserTpdo<Frame>* pdo :
         {&_statusWord, &_point1, &_point2, &_point3, &_control, &_sensors1, &_sensors2, &_trip})
        pdo->init();
}

std::string CAvtoPdoSet::modulePrint(const std::string&) {
    return std::string("блок системеый:"_cp) + "\n================\n";
}

void CAvtoPdoSet::_write(std::uint32_t index, std::uint32_t subIndex, const void* data, std::int32_t size,
                         DataType type) {
    _link.writeEntry(index, subIndex, data, size, type);
}

void CAvtoPdoSet::sendStatusWord(const Frame& word) {
    _statusWord.set(word);
}

// The table number keeps sub-index 6; the spare word of the record (always 0) is not written over it.
void CAvtoPdoSet::writeStaticData(const AvtoStaticData& data) {
    _write(kStaticData, 1, &data.format, 1, DataType::U8);
    _write(kStaticData, 2, &data.reserved, 1, DataType::U8);
    _write(kStaticData, 3, &data.programVersion, 4, DataType::U32);
    _write(kStaticData, 4, &data.firstRoute, 2, DataType::U16);
    _write(kStaticData, 5, &data.secondRoute, 2, DataType::U16);
    _write(kStaticData, 6, &data.tableNumber, 2, DataType::U16);
}

CAvtoPdoSet::Frame CAvtoPdoSet::point1(const AvtoMotion& m) {
    Frame f{};
    putU32(f.data(), static_cast<std::uint32_t>(util::toInt<std::int32_t>(m.x)));
    putU16(f.data() + 4, static_cast<std::uint16_t>(m.km));
    f[6] = static_cast<std::uint8_t>(m.picket);
    return f;
}

CAvtoPdoSet::Frame CAvtoPdoSet::point2(const AvtoMotion& m) {
    const std::uint8_t cab = static_cast<std::uint8_t>(m.cabSignal);
    return {lowByte(m.v * kHalfKmh),
            lowByte(m.targetSpeed * kHalfKmh),
            lowByte(m.speedLimit * kHalfKmh),
            lowByte(m.tractionCurrentSetPoint * kFiveAmps),
            lowByte(m.dangerousCurrentSetPoint * kFiveAmps),
            lowByte(m.constant * 100.0),
            cab,
            cab};
}

CAvtoPdoSet::Frame CAvtoPdoSet::point3(const AvtoMotion& m) {
    Frame f{};
    f[0] = lowByte(m.nextLimit * kHalfKmh);
    const std::int64_t metres = static_cast<std::int64_t>(m.km) * 1000 + static_cast<std::int64_t>(m.picket) * 100 +
                                util::toInt<std::int64_t>(m.distanceToNextLimit);
    putU16(f.data() + 1, static_cast<std::uint16_t>(metres / 1000));
    putU16(f.data() + 5, lowWord(m.distanceToNextLimit * kFiftyMetres));
    return f;
}

void CAvtoPdoSet::sendMotion(const AvtoMotion& m) {
    _point1.set(point1(m));
    _point2.set(point2(m));
    _point3.set(point3(m));
    const std::uint8_t limit = lowByte(m.speedLimit * kHalfKmh);
    const std::uint8_t next = lowByte(m.nextLimit * kHalfKmh);
    // The distance fills each field: a u16 and a u32 of whole metres.
    const std::uint16_t distance16 = lowWord(m.distanceToNextLimit);
    const auto distance32 = static_cast<std::uint32_t>(util::toInt<std::int64_t>(m.distanceToNextLimit));
    _write(kMotionData, 1, &limit, 1, DataType::U8);
    _write(kMotionData, 2, &next, 1, DataType::U8);
    _write(kMotionData, 3, &distance16, 2, DataType::U16);
    _write(kMotionData, 4, &distance32, 4, DataType::U32);
}

CAvtoPdoSet::Frame CAvtoPdoSet::control(const AvtoControl& c) {
    return {c[0], c[2], c[3], c[4], c[6], c[7], c[8], c[9]};
}

void CAvtoPdoSet::sendControl(const AvtoControl& c) {
    _control.set(control(c));
}

CAvtoPdoSet::Frame CAvtoPdoSet::sensors1(const AvtoSensors& s) {
    return {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[16]};
}

CAvtoPdoSet::Frame CAvtoPdoSet::sensors2(const AvtoSensors& s) {
    return {s[9], s[10], 0, 0, 0, s[20], s[12], s[13]};
}

void CAvtoPdoSet::sendSensors(const AvtoSensors& s) {
    _sensors1.set(sensors1(s));
    _sensors2.set(sensors2(s));
}

std::array<CAvtoPdoSet::Frame, 5> CAvtoPdoSet::tripFrames(const TripRecord& record) {
    std::array<Frame, 5> frames{};
    for (std::size_t n = 0; n < 4; ++n) {
        frames[n][0] = static_cast<std::uint8_t>(n);
        for (std::size_t i = 0; i < 7; ++i) frames[n][1 + i] = record[7 * n + i];
    }
    frames[4][0] = 4;
    for (std::size_t i = 0; i < 4; ++i) frames[4][1 + i] = record[28 + i];
    // Kept for the receivers: the tail of the last frame repeats that of the one before.
    for (std::size_t i = 5; i < 8; ++i) frames[4][i] = frames[3][i];
    return frames;
}

void CAvtoPdoSet::sendTripRecord(const TripRecord& record) {
    for (const Frame& frame : tripFrames(record)) _trip.set(frame);
}

std::vector<std::uint8_t> CAvtoPdoSet::dynamicLimits(const std::vector<AvtoDynLimit>& limits) {
    std::vector<std::uint8_t> bytes(2 + 7 * limits.size());
    putU16(bytes.data(), static_cast<std::uint16_t>(limits.size()));
    std::uint8_t* at = bytes.data() + 2;
    for (const AvtoDynLimit& limit : limits) {
        const std::uint8_t record[7] = {static_cast<std::uint8_t>(limit.p[0]),
                                        0,
                                        static_cast<std::uint8_t>(limit.p[1]),
                                        0,
                                        static_cast<std::uint8_t>(limit.p[2]),
                                        static_cast<std::uint8_t>(limit.p[3]),
                                        lowByte(limit.speed * kKmh)};
        at = std::copy(std::begin(record), std::end(record), at);
    }
    return bytes;
}

std::vector<std::uint8_t> CAvtoPdoSet::coaches(const std::vector<AvtoCoach>& coaches) {
    std::vector<std::uint8_t> bytes(2 + 3 * coaches.size());
    putU16(bytes.data(), static_cast<std::uint16_t>(coaches.size()));
    std::uint8_t* at = bytes.data() + 2;
    for (const AvtoCoach& coach : coaches) {
        *at++ = static_cast<std::uint8_t>(coach.type);
        *at++ = lowByte(coach.cargoMass * 0.001);
        *at++ = lowByte(coach.grossMass * 0.001);
    }
    return bytes;
}

void CAvtoPdoSet::writeDynamicLimits(const std::vector<AvtoDynLimit>& limits) {
    const auto bytes = dynamicLimits(limits);
    _write(kDynamicLimits, 1, bytes.data(), static_cast<std::int32_t>(bytes.size()), DataType::DMN);
}

void CAvtoPdoSet::writeCoaches(const std::vector<AvtoCoach>& list) {
    const auto bytes = coaches(list);
    _write(kCoaches, 1, bytes.data(), static_cast<std::int32_t>(bytes.size()), DataType::DMN);
}

}  // namespace driver
