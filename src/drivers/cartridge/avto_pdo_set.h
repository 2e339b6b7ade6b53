#pragma once
/// The automatic-driving PDO set: publishes the system's driving state to the registration unit and the other units
/// of the main link, as eight 8-byte TPDOs and four objects of the system's own dictionary that the other nodes read
/// by SDO. Stateless between calls: each operation packs what it is given in local storage and sends it; the
/// CANopen driver serialises the sends. Called by the open-system process and the registrator.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "facades/recorder.h"

namespace driver {

/// The trip's static data (object 0x2000).
struct AvtoStaticData {
    std::uint8_t format = 1;
    std::uint8_t reserved = 0;
    std::uint32_t programVersion = 0;  ///< four version numbers, most significant first
    std::uint16_t spare = 0;           ///< 0 as the kernel fills it
    std::uint16_t firstRoute = 0;
    std::uint16_t secondRoute = 0;
    std::uint16_t tableNumber = 0;  ///< the driver's
    double mass = 0.0;              ///< kg
    std::uint32_t coachCount = 0;
    std::uint8_t enableFlags = 0;  ///< bit 0 pneumatic, bit 1 electric braking enabled
    double rimDiameter = 0.0;
    std::uint32_t cogs = 0;
};

struct AvtoMotion {
    double x = 0.0;  ///< m
    std::uint32_t km = 0;
    std::uint32_t picket = 0;
    double v = 0.0;                       ///< m/s
    double targetSpeed = 0.0;             ///< m/s
    double speedLimit = 0.0;              ///< m/s at x
    double nextLimit = 0.0;               ///< m/s
    double distanceToNextLimit = 0.0;     ///< m
    double nextLimitCoordinate = 0.0;     ///< m (not sent)
    std::uint32_t gradientX100 = 0;       ///< not sent
    double tractionCurrentSetPoint = 0;   ///< A
    double dangerousCurrentSetPoint = 0;  ///< A
    double constant = 0.2;
    std::uint32_t cabSignal = 0;
};

/// The 10 control bytes: 0 traction mode, 4 brake state, 8 enable flags, 9 zero.
using AvtoControl = std::array<std::uint8_t, 10>;
/// The 24 sensor bytes: 0-2 pressures in 0.1 atm, 3-6 armature currents, 9-10 field currents, 11 maximum current,
/// 12-15 zero, 16 line voltage, 20-23 the active section.
using AvtoSensors = std::array<std::uint8_t, 24>;

struct AvtoDynLimit {
    std::uint32_t p[4] = {};
    double speed = 0.0;  ///< m/s
};
struct AvtoCoach {
    std::uint32_t type = 0;
    double grossMass = 0.0;  ///< kg
    double cargoMass = 0.0;  ///< kg
};

class CAvtoPdoSet final : public LayerPart, public ModuleDescriptorBase {
public:
    using Frame = std::array<std::uint8_t, 8>;
    using TripRecord = std::array<std::uint8_t, 32>;
    static constexpr std::uint32_t kStaticData = 0x2000;
    static constexpr std::uint32_t kMotionData = 0x2001;
    static constexpr std::uint32_t kDynamicLimits = 0x2005;
    static constexpr std::uint32_t kCoaches = 0x2006;

    explicit CAvtoPdoSet(canopen::ICanopen& link);

    /// Binds the eight TPDOs; one whose dictionary object is not 8 bytes throws "UserTpdoIndex invalid size".
    void init() override;
    void addModules(ModuleRegistry& registry) override { registry.add(this); }

    void sendStatusWord(const Frame& word);
    void writeStaticData(const AvtoStaticData& data);
    void sendMotion(const AvtoMotion& motion);
    void sendControl(const AvtoControl& control);
    void sendSensors(const AvtoSensors& sensors);
    /// Five frames: a frame number, then seven record bytes (frame 4: bytes 28-31, then bytes 5-7 of frame 3).
    void sendTripRecord(const TripRecord& record);
    void writeDynamicLimits(const std::vector<AvtoDynLimit>& limits);
    void writeCoaches(const std::vector<AvtoCoach>& coaches);

    std::string getName() const { return "cu200"; }

    // The packing, for the senders and their tests.
    static Frame point1(const AvtoMotion& motion);
    static Frame point2(const AvtoMotion& motion);
    static Frame point3(const AvtoMotion& motion);
    static Frame control(const AvtoControl& control);
    static Frame sensors1(const AvtoSensors& sensors);
    static Frame sensors2(const AvtoSensors& sensors);
    static std::array<Frame, 5> tripFrames(const TripRecord& record);
    static std::vector<std::uint8_t> dynamicLimits(const std::vector<AvtoDynLimit>& limits);
    static std::vector<std::uint8_t> coaches(const std::vector<AvtoCoach>& coaches);

protected:
    std::string moduleName() override { return getName(); }
    std::string modulePrint(const std::string& selector) override;

private:
    void _write(std::uint32_t index, std::uint32_t subIndex, const void* data, std::int32_t size,
                canopen::dict::DataType type);

    canopen::ICanopen& _link;
    canopen::CUserTpdo<Frame> _statusWord;
    canopen::CUserTpdo<Frame> _point1;
    canopen::CUserTpdo<Frame> _point2;
    canopen::CUserTpdo<Frame> _point3;
    canopen::CUserTpdo<Frame> _control;
    canopen::CUserTpdo<Frame> _sensors1;
    canopen::CUserTpdo<Frame> _sensors2;
    canopen::CUserTpdo<Frame> _trip;
};

/// Unpacks one record of the open-system process (state 8 bytes, A 44, B 100, C 10, D 24, or `count` list records
/// of 24 bytes) and sends it through the set. @return false for a record too short for its kind, and for the
/// command record, for which the set has no object
bool sendOpenSystemRecord(CAvtoPdoSet& set, cu200::OpenSystemRecord kind, const std::uint8_t* bytes, std::size_t size,
                          std::size_t count);

}  // namespace driver
