#pragma once
/// What the main and the slave controller have in common: a loop process named "Controller" that embeds the
/// controller core, listens to the sensors, the control-device connection and the device drivers, reacts to the
/// driver events that both treat alike, and logs an exception of its step before the process framework takes it.
///
/// The step runs in the process's own thread; the listener operations run in the threads of the parts that raise
/// them; the flags are atomic and the core guards its own state.
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "controller/core/controller_core.h"
#include "facades/ui.h"
#include "kernel/process/process.h"
#include "platform/thread.h"

namespace controller {

class ControllerProcess : public LoopProcess,
                          public sensors::ISensorListener,
                          public condevs::IConnectListener,
                          public driver::IDriverListener {
public:
    static constexpr std::int32_t kProcessId = 3;

    ControllerProcess(int priority, std::uint32_t stackSize, Neighbours& world);

    virtual ControllerCore& core() = 0;
    /// Starts the threads that the controller owns, then its own.
    virtual void start() = 0;
    virtual void switchOff(bool keepTraction) = 0;
    virtual void extrim_braking() = 0;
    virtual bool checkReadiness() { return core().checkReadiness(); }
    /// Stops and joins the controller's thread and the threads it owns.
    virtual void shutdown() = 0;

    /// `switchOff`, announced to the driver (sound 575) and to the ground-link modem.
    void switchOffAndAnnounce(bool keepTraction);
    /// Registers the listener faces once; `unregisterListeners` removes them.
    void registerListeners();
    void unregisterListeners();
    bool isStarted() const { return _started.load(); }

    /// "section": the cartridge deadline and the wheel of the section in use.
    void evDriverEvent(std::string name, std::string value) override;
    void evDriverCriticalError(std::int32_t code, std::string text) override;

protected:
    /// The text and sound of a critical driver error that switches automatic driving off.
    struct CriticalText {
        std::string_view text;
        ui::Sound sound = ui::Sound::None;
    };
    virtual CriticalText _criticalText(int code);
    virtual std::string_view _criticalCaption() = 0;
    virtual void _switchOffForCriticalError() = 0;

    /// Runs a step, logging an exception that leaves it before passing it on.
    template <class Step>
    void _guarded(Step step);
    void _logException(std::string_view text, bool known);

    Neighbours& _world;
    std::atomic<bool> _registered{false};
    std::atomic<bool> _started{false};
};

template <class Step>
void ControllerProcess::_guarded(Step step) {
    try {
        step();
    } catch (const char* text) {
        _logException(text, true);
        throw;
    } catch (const std::exception& error) {
        _logException(error.what(), true);
        throw;
    } catch (...) {
        platform::rethrowIfCancelled();
        _logException({}, false);
        throw;
    }
}

}  // namespace controller
