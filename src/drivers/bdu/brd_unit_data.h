#pragma once
/// The status records of the two sections' brake units ("RBduData_11_1", "RBduData_11_2"): the record of the section
/// in use becomes the state of the pneumatic brake device (state code of byte 2, flags of byte 0 unless its bit 3
/// says the record is not to be taken), its byte 1 bit 1 the BDU signal; a rising equalising-reservoir pressure in
/// lap warns the driver. Ignored while the train emulator runs.
///
/// Threads: receptions on the CAN receive thread, which alone writes the fields.
#include <array>
#include <atomic>
#include <cstdint>

#include "canopen/pdo/user_pdo.h"
#include "facades/condevs.h"
#include "facades/drivers.h"

namespace driver {

class BrdUnitData final : public LayerPart, public canopen::IPdoListener {
public:
    static constexpr double kLapCheckPeriod = 1.0;     ///< s
    static constexpr double kLapWarningPeriod = 9.0;   ///< s
    static constexpr double kLapPressureRise = 10000;  ///< Pa above the charging pressure

    explicit BrdUnitData(canopen::ICanopen& link);
    ~BrdUnitData() override;

    void init() override;
    void publish() override;
    void stop() override;
    static BrdUnitData* instance();

    /// The record of section 1 or 2. @return false for any other section, with nothing read
    bool readData(int section, std::array<std::uint8_t, 8>& record);
    void onPdo(const canopen::CanObjAddr* address) override;

    condevs::PneumoBrkState state() const { return _state; }
    /// The pre-trip test flag.
    void setTestMode(bool on) { _testMode.store(on); }
    bool isTestMode() const { return _testMode.load(); }

private:
    void _lapCheck();

    canopen::ICanopen& _canopen;
    canopen::CUserRpdo<std::array<std::uint8_t, 8>> _record1;
    canopen::CUserRpdo<std::array<std::uint8_t, 8>> _record2;
    condevs::PneumoBrkState _state = condevs::PneumoBrkState::Running;
    std::uint8_t _flags[3] = {0, 0, 0};
    double _lastLapCheck = 0.0;
    double _lastLapWarning = 0.0;
    std::atomic<bool> _testMode{false};
};

}  // namespace driver
