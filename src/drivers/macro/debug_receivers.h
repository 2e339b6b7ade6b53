#pragma once
/// Two small receivers of the main link. The debug command lets a test bench change the speed of the program clock
/// while the train emulator runs (record "debugCmd": code u16, value s16; code 1 sets the scale value / 1024, passed
/// on to the partner locomotive and train). The playback flag keeps the last byte of "voraPlayback".
///
/// Both run on the CAN receive thread; the playback byte is read under its lock.
#include <array>
#include <cstdint>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/sync/mutex.h"

namespace driver {

class DebugCmdReceiver final : public LayerPart, public canopen::IPdoListener {
public:
    static constexpr std::uint16_t kSetTimeScale = 1;
    static constexpr double kScaleUnit = 1024.0;

    explicit DebugCmdReceiver(canopen::ICanopen& link);
    ~DebugCmdReceiver() override;

    void init() override { start(); }
    void publish() override { setInstance(this); }
    void stop() override;

    static DebugCmdReceiver* instance();
    static void setInstance(DebugCmdReceiver* receiver);

    void start();
    void onPdo(const canopen::CanObjAddr* address) override;

private:
    canopen::CUserRpdo<std::array<std::uint8_t, 8>> _rpdo;
};

class CVORAPlayback final : public LayerPart, public ModuleDescriptorBase, public canopen::IPdoListener {
public:
    explicit CVORAPlayback(canopen::ICanopen& link);
    ~CVORAPlayback() override;

    void init() override { start(); }
    void publish() override { setInstance(this); }
    void stop() override;

    static CVORAPlayback* instance();
    static void setInstance(CVORAPlayback* playback);

    void start();
    void onPdo(const canopen::CanObjAddr* address) override;
    bool isPlaying();

protected:
    std::string moduleName() override { return "CVORAPlayback"; }
    std::string modulePrint(const std::string&) override { return {}; }

private:
    os::CMutex _lock;
    std::uint8_t _byte = 0;
    canopen::CUserRpdo<std::uint8_t> _rpdo;
};

}  // namespace driver
