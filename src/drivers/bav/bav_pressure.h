#pragma once
/// The pressure units BAV of the two sections ("CBAV_Pressure_1", "CBAV_Pressure_2", three raw 16-bit channels
/// each): the raw values become Pa (12024 is 0, each 48100 more is 1 MPa, not limited above) and are assigned, by
/// the section in use and by whether the main-reservoir pressure is measured, to the brake cylinder, equalising
/// reservoir, brake line and main reservoir of the pressure sensor. The section comes from the cartridge unit's
/// identity reader: before it has answered, nothing is taken.
///
/// Threads: receptions on the CAN receive thread, the print on the screen's; the lock guards the pressures and
/// both reads, and is held while the pressure sensor is fed.
#include <array>
#include <cstdint>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/sync/mutex.h"

namespace driver {

class BavPressure final : public LayerPart, public ModuleDescriptorBase, public canopen::IPdoListener {
public:
    using Record = std::array<std::uint8_t, 6>;
    static constexpr std::uint32_t kRawMin = 12024;
    static constexpr std::uint32_t kRawMax = 60124;
    static constexpr double kFullScale = 1000000.0;  ///< Pa at kRawMax

    explicit BavPressure(canopen::ICanopen& link);
    ~BavPressure() override;

    void init() override;
    void addModules(ModuleRegistry& registry) override { registry.add(this); }

    /// Pa of a raw channel value, truncated to whole Pa.
    static double toPa(std::uint16_t raw);
    void onPdo(const canopen::CanObjAddr* address) override;

protected:
    std::string moduleName() override { return "raw BAV pressure"; }
    std::string modulePrint(const std::string& group) override;

private:
    os::CMutex _lock;
    double _pcyl = 0.0;
    double _pers = 0.0;
    double _plin = 0.0;
    double _pmrs = 0.0;
    canopen::CUserRpdo<Record> _record1;
    canopen::CUserRpdo<Record> _record2;
};

}  // namespace driver
