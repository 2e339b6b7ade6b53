// The open-system records and the trip records of the system reach the cartridge unit's automatic-driving PDO set:
// each record is unpacked field by field (little-endian, doubles in SI) and sent by the set. Without the set (the
// driver layer not built) a record goes nowhere.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/cartridge/avto_pdo_set.h"
#include "drivers/layer/driver_layer.h"
#include "facades/recorder.h"

namespace driver {
namespace {

constexpr std::size_t kStateSize = 8;
constexpr std::size_t kRecordASize = 44;
constexpr std::size_t kRecordBSize = 100;
constexpr std::size_t kRecordCSize = 10;
constexpr std::size_t kRecordDSize = 24;
constexpr std::size_t kListRecordSize = 24;

class Reader {
public:
    explicit Reader(const std::uint8_t* bytes) : _bytes(bytes) {}
    std::uint8_t u8(std::size_t at) const { return _bytes[at]; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(_bytes[at] | _bytes[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(u64(at, 4)); }
    double real(std::size_t at) const { return std::bit_cast<double>(u64(at, 8)); }

private:
    std::uint64_t u64(std::size_t at, std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = size; i-- > 0;) value = value << 8 | _bytes[at + i];
        return value;
    }
    const std::uint8_t* _bytes;
};

CAvtoPdoSet* pdoSet() {
    return dynamic_cast<CAvtoPdoSet*>(DriverLayer::instance().part(LayerSlot::AvtoPdoSet));
}

AvtoStaticData staticData(const Reader& r) {
    AvtoStaticData d;
    d.format = r.u8(0);
    d.reserved = r.u8(1);
    d.programVersion = r.u32(4);
    d.spare = r.u16(8);
    d.firstRoute = r.u16(10);
    d.secondRoute = r.u16(12);
    d.tableNumber = r.u16(14);
    d.mass = r.real(16);
    d.coachCount = r.u32(24);
    d.enableFlags = r.u8(28);
    d.rimDiameter = r.real(32);
    d.cogs = r.u32(40);
    return d;
}

AvtoMotion motion(const Reader& r) {
    AvtoMotion m;
    m.x = r.real(0);
    m.km = r.u32(8);
    m.picket = r.u32(12);
    m.v = r.real(16);
    m.targetSpeed = r.real(24);
    m.speedLimit = r.real(32);
    m.nextLimit = r.real(40);
    m.distanceToNextLimit = r.real(48);
    m.nextLimitCoordinate = r.real(56);
    m.gradientX100 = r.u32(64);
    m.tractionCurrentSetPoint = r.real(72);
    m.dangerousCurrentSetPoint = r.real(80);
    m.constant = r.real(88);
    m.cabSignal = r.u32(96);
    return m;
}

template <std::size_t N>
std::array<std::uint8_t, N> bytesOf(const std::uint8_t* bytes) {
    std::array<std::uint8_t, N> out{};
    std::memcpy(out.data(), bytes, N);
    return out;
}

}  // namespace

/// Unpacks one record of the open-system process for the PDO set. @return false for a record too short for its kind
bool sendOpenSystemRecord(CAvtoPdoSet& set, cu200::OpenSystemRecord kind, const std::uint8_t* bytes, std::size_t size,
                          std::size_t count) {
    using Kind = cu200::OpenSystemRecord;
    const Reader r(bytes);
    switch (kind) {
        case Kind::State:
            if (size < kStateSize) return false;
            set.sendStatusWord(bytesOf<8>(bytes));
            return true;
        case Kind::A:
            if (size < kRecordASize) return false;
            set.writeStaticData(staticData(r));
            return true;
        case Kind::B:
            if (size < kRecordBSize) return false;
            set.sendMotion(motion(r));
            return true;
        case Kind::C:
            if (size < kRecordCSize) return false;
            set.sendControl(bytesOf<10>(bytes));
            return true;
        case Kind::D:
            if (size < kRecordDSize) return false;
            set.sendSensors(bytesOf<24>(bytes));
            return true;
        case Kind::DynVlims: {
            if (count > size / kListRecordSize) return false;
            std::vector<AvtoDynLimit> limits(count);
            for (std::size_t i = 0; i < count; ++i) {
                const Reader record(bytes + i * kListRecordSize);
                limits[i] = {{record.u32(0), record.u32(4), record.u32(8), record.u32(12)}, record.real(16)};
            }
            set.writeDynamicLimits(limits);
            return true;
        }
        case Kind::Coaches: {
            if (count > size / kListRecordSize) return false;
            std::vector<AvtoCoach> coaches(count);
            for (std::size_t i = 0; i < count; ++i) {
                const Reader record(bytes + i * kListRecordSize);
                coaches[i] = {record.u32(0), record.real(8), record.real(16)};
            }
            set.writeCoaches(coaches);
            return true;
        }
        case Kind::Command:
            // The PDO set has no object for the command record: the cartridge unit takes none.
            return false;
    }
    return false;
}

}  // namespace driver

namespace cu200 {

void writeBlock(const std::array<std::uint8_t, 32>& block) {
    if (driver::CAvtoPdoSet* set = driver::pdoSet()) set->sendTripRecord(block);
}

void sendOpenSystemRecord(OpenSystemRecord kind, const std::uint8_t* bytes, std::size_t size, std::size_t count) {
    if (bytes == nullptr) return;
    if (driver::CAvtoPdoSet* set = driver::pdoSet()) driver::sendOpenSystemRecord(*set, kind, bytes, size, count);
}

// The PDO set carries no texts.
void sendOpenSystemText(std::string_view, std::string_view) {}

}  // namespace cu200
