#pragma once
/// The state of the locomotive control system as its "voraState" PDO reports it: the driver's controller position,
/// the electric-brake scheme, the switched-off traction motors, the current limit and a set of flags. Ten flags go
/// on to the discrete-input sensor. While the train emulator is active most getters give fixed values.
///
/// Threads: `onPdo` on the main link's receive thread, the getters on their callers'; `_lock` guards the fields.
#include <array>
#include <cstdint>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/sync/mutex.h"

namespace driver {

class VORAState final : public LayerPart, public ModuleDescriptorBase, public canopen::IPdoListener {
public:
    using Record = std::array<std::uint8_t, 8>;
    static constexpr std::uint32_t kPdo = 0x14F8;
    static constexpr double kDebounce = 0.5;                ///< s a protection bit must stay set
    static constexpr double kFreshLimit = 3.0;              ///< s
    static constexpr double kEmulatedCurrentLimit = 700.0;  ///< A

    explicit VORAState(canopen::ICanopen& link);
    ~VORAState() override;

    void init() override { start(); }
    void publish() override;
    void stop() override;
    void start();

    static VORAState* instance();

    void onPdo(const canopen::CanObjAddr* address) override;
    /// Decodes one received record at the present program time (what `onPdo` does with the PDO's bytes).
    void receive(const Record& record);

    int getControllerPosition();
    int getBits67Code();
    int getElectroBrakeScheme();
    bool isZeroSpeed();
    bool isMaxTraction();
    bool isAutoRegulationOn();
    std::uint8_t getTdOffMask();
    std::uint8_t getVipOffMask();
    double getArmatureCurrentLimit();  ///< A
    bool isFieldWeakening();
    bool isBuAuto();
    bool isFieldCurrentLimited();
    bool isGV();
    bool isGeneralProtection();
    bool isDataFresh();
    void setSchemeReport(bool on);

    /// The scheme that the emulation gives for the command exchange's last command kind.
    static int emulatedScheme(int lastCommandKind);

protected:
    std::string moduleName() override { return "VORAState"; }
    std::string modulePrint(const std::string&) override { return {}; }

private:
    struct Debounced {
        bool on = false;
        double since = 0.0;  // program time the bit was first seen set; 0 while clear
        void feed(bool bit, double now);
    };
    void _postSignals();

    canopen::CUserRpdo<Record> _pdo;
    os::CMutex _lock{"VORAState::accessSync"};
    int _controllerPosition = 0;
    int _bits67Code = 0;
    int _electroBrakeScheme = 0;
    bool _zeroSpeed = false;
    bool _maxTraction = false;
    std::uint8_t _tdOffMask = 0;
    std::uint8_t _armatureLimitRaw = 0;
    Debounced _gv;
    Debounced _protection;
    bool _wheelspin = false, _tc = false, _autoRegulation = false, _fieldWeakening = false, _buAuto = false,
         _fieldCurrentLimited = false;
    std::uint8_t _vipOff = 0;
    double _lastRxTime;
    bool _reportScheme = false;
};

}  // namespace driver
