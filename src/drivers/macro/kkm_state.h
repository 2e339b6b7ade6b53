#pragma once
/// The pneumatic brake device of the control-device layer on the real locomotive: brake commands become macro
/// commands of the brake unit BDU, the BDU's reported state is kept and passed to the pneumatic brake controller,
/// and the BDU state and the driver's brake valve give the resulting brake position.
///
/// Threads: the BDU data arrive on the CAN receive thread, the valve's events on the sensor setter's, the operations
/// on the control-device layer's callers. `_lock` guards every field for one operation; the brake controller is told
/// after it is released.
#include <cstdint>

#include "facades/condevs.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "kernel/sync/mutex.h"

namespace driver {

/// The equipment's code of a pressure, Pa: 12024 at 0 atm and 4810 more per atm, truncated and held at 65535.
std::uint16_t pressureCode(double pressure);

class KkmState final : public LayerPart, public condevs::IPneumoBrk, public sensors::ISensorListener {
public:
    KkmState() = default;
    ~KkmState() override;

    void init() override { start(); }
    void publish() override;
    void stop() override;

    static KkmState* instance();
    static void setInstance(KkmState* state);

    /// Listens to the driver's brake valve.
    void start();
    /// The BDU's report of the section in use: state 1 braking, 2 lap, 3 release, 4 running.
    void setBduState(condevs::PneumoBrkState state, std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3);

    condevs::PneumoBrkState state() override;
    State stateEX() override;
    sensors::kkm::Position resultingPos() override;
    int resultingPosSource() override;
    /// Queues the command's macro command; kinds 3, 4 and unknown kinds send nothing.
    void operate(const condevs::PneumoCmd& command) override;
    /// Sends the charging pressure, Pa.
    void setPzar(double pressure) override;
    condevs::PneumoCmd getCurrentCommand() override;

    void onSensorEvent(int code) override;

private:
    /// Under `_lock`.
    void _recompute();

    os::CMutex _lock;
    condevs::PneumoBrkState _bduState = condevs::PneumoBrkState::Running;
    std::uint8_t _flags[3] = {0, 0, 0};
    condevs::PneumoCmd _lastCommand{};
    sensors::kkm::Position _resultPos = sensors::kkm::Running;
    int _resultSource = 1;
    bool _listening = false;
};

}  // namespace driver
