/*
 * Feeds the pressure sensor with four pressures whenever a usable BAV record arrives. The record's
 * index and the section in use decide which stored values it may replace; the others go out again
 * as last received, or as 0 if none has come yet. Both records report to the same listener, so
 * onPdo tells them apart by the index.
 */
#include "drivers/bav/bav_pressure.h"

#include <cmath>
#include <sstream>

#include "drivers/cartridge/cu200_monitor.h"
#include "facades/controller.h"
#include "kernel/sync/lock.h"
#include "sensors/pneumatic/pressure_sensor.h"

namespace driver {
namespace {

// Low byte first: bytes 0x34, 0x12 give 0x1234.
std::array<std::uint16_t, 3> channels(const BavPressure::Record& r) {
    return {static_cast<std::uint16_t>(r[0] | r[1] << 8), static_cast<std::uint16_t>(r[2] | r[3] << 8),
            static_cast<std::uint16_t>(r[4] | r[5] << 8)};
}

// Without a reader the answer is 0, which onPdo treats as no section and drops the record.
int sectionInUse() {
    CCu200DataReader* reader = CCu200DataReader::instance();
    return reader ? reader->getSectNumber() : 0;
}

}  // namespace

BavPressure::BavPressure(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      _record1(0x1450, canopen::kWholePdo, "CBAV_Pressure_1", &link),
      _record2(0x1451, canopen::kWholePdo, "CBAV_Pressure_2", &link) {}

BavPressure::~BavPressure() {
    _record1.listeners().remove(this);
    _record2.listeners().remove(this);
}

void BavPressure::init() {
    _record1.init(nullptr);
    _record2.init(nullptr);
    _record1.listeners().addUnique(this);
    _record2.listeners().addUnique(this);
}

double BavPressure::toPa(std::uint16_t raw) {
    // Clamped before the subtraction, which is unsigned and would wrap for a raw value below
    // 12024. 36074 gives 24050 / 48100, hence 500000 Pa; 65535 gives 1112494 Pa.
    const double above = raw > kRawMin ? static_cast<double>(raw - kRawMin) : 0.0;
    return std::trunc(above / static_cast<double>(kRawMax - kRawMin) * kFullScale);
}

// The section's own unit gives line, reservoir and its third channel; the other unit's third channel counts only
// while the main reservoir is measured (it is then the cylinder or the main reservoir of the section in use).
void BavPressure::onPdo(const canopen::CanObjAddr* address) {
    if (!address) return;
    os::Lock lock(_lock);
    const int section = sectionInUse();
    if (section != 1 && section != 2) return;
    const bool pmrs = controller::isEnabledPmrs();
    // With section 1 in use and the main reservoir measured, 0x1450 gives line, equalising
    // reservoir and main reservoir, and 0x1451 the cylinder. With section 2, 0x1451 gives line,
    // equalising reservoir and cylinder, and 0x1450 the main reservoir.
    const bool own = (address->index == 0x1450 && section == 1) || (address->index == 0x1451 && section == 2);
    const bool other = (address->index == 0x1451 && section == 1) || (address->index == 0x1450 && section == 2);
    if (!own && !other) return;
    const auto ch = channels(address->index == 0x1450 ? _record1.get() : _record2.get());
    if (own) {
        _plin = toPa(ch[0]);
        _pers = toPa(ch[1]);
        (section == 1 && pmrs ? _pmrs : _pcyl) = toPa(ch[2]);
    } else {
        // Returns before the sensor is fed, since no stored pressure has changed.
        if (!pmrs) return;
        (section == 1 ? _pcyl : _pmrs) = toPa(ch[2]);
    }
    // The sensor gets bare positions, so this order is part of the interface: cylinder, equalising
    // reservoir, line, main reservoir.
    const double values[4] = {_pcyl, _pers, _plin, _pmrs};
    sensors::thePressureSensor().setFromDriver(values);
}

std::string BavPressure::modulePrint(const std::string&) {
    std::ostringstream out;
    os::Lock lock(_lock);
    const auto one = channels(_record1.get());
    const auto two = channels(_record2.get());
    out << "     sec1\n";
    for (int i = 0; i < 3; ++i) out << "ch" << i + 1 << "  " << one[static_cast<std::size_t>(i)] << "\n";
    out << "     sec2:\n";
    for (int i = 0; i < 3; ++i) out << "ch" << i + 1 << "  " << two[static_cast<std::size_t>(i)] << "\n";
    return out.str();
}

std::unique_ptr<LayerPart> makeBavPressure(canopen::ICanopen& link) {
    return std::make_unique<BavPressure>(link);
}

}  // namespace driver
