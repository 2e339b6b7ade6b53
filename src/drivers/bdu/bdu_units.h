#pragma once
/// The two CAN modules of the brake unit BDU of the section in use. The input module "R300_39_input" reports 24
/// discrete inputs, the relay group's power and states and the read-back of the 12 outputs; "R300_39_diagnostic"
/// its diagnostic power. The output module takes the 12 digital outputs ("T300_123_DigOut") and the relay output
/// ("T300_123_Rele3", 0xFF on).
///
/// The relay group counts as closed while all six relays are closed; its flag starts true, so the first report with
/// them closed raises nothing. The relay output is switched on when relay and diagnostic power are present and the
/// BDU key is sound, off when either power is missing.
///
/// Threads: receptions on the CAN receive thread; relay writes also from the driver facade's callers under the
/// output module's lock; the input process requests the diagnostic record at each SYNC, at most every 2 s.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "drivers/bdu/bdu_input_state.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

namespace driver {

class BduOut final : public LayerPart, public ModuleDescriptorBase {
public:
    static constexpr std::uint8_t kNoRoll = 12;

    explicit BduOut(canopen::ICanopen& link);
    ~BduOut() override;

    void init() override;
    void addModules(ModuleRegistry& registry) override { registry.add(this); }
    void publish() override;
    void stop() override;
    static BduOut* instance();

    void relayOn();
    void relayOff();
    void toggle();
    /// 1 next output, 201 add it to the mask, 251 none, 252 all, 255 write the pattern; others nothing.
    void rollingTest(int value);

    /// Under the BDU input state's lock.
    std::uint16_t outputsReadback() const { return _outputsReadback; }
    void setOutputsReadback(std::uint16_t value) { _outputsReadback = value; }
    std::uint16_t rollPattern() const { return static_cast<std::uint16_t>((1u << _rollIndex) | _testMask); }

protected:
    std::string moduleName() override { return "BduOut"; }
    std::string modulePrint(const std::string& group) override;

private:
    void _setRelay(std::uint8_t value);

    std::uint8_t _rollIndex = kNoRoll;
    std::uint16_t _outputsReadback = 0;
    std::uint16_t _testMask = 0;
    canopen::CUserTpdo<std::uint16_t> _digOut;
    canopen::CUserTpdo<std::uint8_t> _relay;
    int _toggle = 0;
    os::CMutex _lock;
};

/// The input side of a BDU: its relay groups (one on this locomotive) and the process that polls the diagnostic
/// power. The step of the module is its own.
class BduIn : public DiscrProcess, public ModuleDescriptorBase {
public:
    static constexpr double kPeriod = 2.0;     ///< s
    static constexpr double kSyncSlice = 0.5;  ///< s: the wait for the next SYNC looks at the stop request so often

    BduIn(canopen::ICanopen& link, int groups);
    ~BduIn() override = default;

    /// The relay group is closed (all six relays), as last evaluated.
    bool isRelayGroupClosed() const { return _relayFlag.load(); }

protected:
    void _evaluateRelays();
    std::string moduleName() override { return "BduIn"; }

    canopen::ICanopen& _canopen;
    BduOut* _out = nullptr;
    std::atomic<bool> _relayFlag{true};
    std::vector<char> _relayPower;
    std::vector<char> _relayClosed;
    std::vector<char> _diagPower;
};

class R300Input final : public LayerPart, public BduIn, public canopen::IPdoListener {
public:
    explicit R300Input(canopen::ICanopen& link);
    ~R300Input() override;

    /// Binds the records, takes the output module of the layer and starts the process.
    void init() override;
    void addModules(ModuleRegistry& registry) override { registry.add(this); }
    void publish() override;
    void run() override;
    void stop() override;
    static R300Input* instance();

    /// For a layer without its own output module; before `init`.
    void setOutput(BduOut* out) { _out = out; }
    std::uint16_t outputsReadback();
    void onPdo(const canopen::CanObjAddr* address) override;

protected:
    void code() override;
    std::string modulePrint(const std::string& group) override;

private:
    canopen::CUserRpdo<std::array<std::uint8_t, 7>> _input;
    canopen::CUserRpdo<std::uint8_t> _diagnostic;
    R300InputMap _map;
};

}  // namespace driver
