#pragma once
/// The tail unit of a test stand (kind "тренажер"): it answers every exchange at once, takes the tail's brake line
/// from the locomotive's own less 0.1 atm, and simulates a braking that ends when the line has come down to its
/// target or after 10 s. It answers nothing while it has no address.
///
/// Its exchanges run on the device's thread; the screens and the brake controller read its valve state from theirs,
/// so the simulated fields are atomic.
#include <atomic>

#include "drivers/bhv/bhv_device.h"

namespace driver::bhv {

class BhvSimulator final : public BhvDevice {
public:
    /// The simulated valve states.
    enum Valve : int { Closed = 0, Braking = 1, Emergency = 3 };

    BhvSimulator();
    ~BhvSimulator() override;

    std::string kindName() const override;
    bool isSimulator() const override { return true; }
    BhvExchangeResult requestStatus() override;
    BhvTimings getTimings() const override { return {1.0, 0.5, 0.6, 0.5, 0.6, 0.5}; }
    int valveCode() const override { return 0; }
    std::string valveTextFull() const override;
    std::string valveText() const override;
    std::string valveLetter() const override;
    bool isBraking() const override { return _valve.load() != Closed; }
    std::string voltageText() const override;
    std::string voltageBar() const override;
    void fillRecord(std::span<std::uint8_t> record) override;
    bool queryFullStatus() override;
    int getChannel() const override { return _channel.load(); }
    std::pair<int, int> getChannelRange() const override { return {1, 16}; }
    bool setChannel(int channel, bool announce) override;
    BhvExchangeResult brakeCommand(int kind, double pressure) override;

private:
    std::atomic<double> _target{0.0};  ///< Pa, the simulated braking's target
    std::atomic<bool> _braking{false};
    std::atomic<bool> _emergency{false};
    std::atomic<double> _brakeEnd{0.0};  ///< program time at which the simulated braking ends at the latest
    std::atomic<int> _valve{Closed};
    int _cycle = 4;  ///< status cycles 0..4; the first exchange reports news
    std::atomic<int> _channel{1};
};

}  // namespace driver::bhv
