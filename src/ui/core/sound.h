#pragma once
/// The numbered sound messages: each number is both a command to the cab display unit, which plays its own sound,
/// and the wave file "<number>.wav" of the sound folder, played on this computer. `CSound` keeps the volume and the
/// on/off switch. Many tasks play; the fields are atomic (of two simultaneous plays either code may remain last).
#include <atomic>
#include <cstdint>
#include <string>

namespace ui {

class CSound {
public:
    static constexpr std::uint16_t kNone = 65535;
    static constexpr int kMenuSoundCount = 34;

    static CSound& instance();

    /// Plays a message when sound is on, without waiting: the unit's command and the sound file (a missing file is
    /// silent). @return the last code played; 65535 at once for `kNone`
    std::uint16_t play(std::uint16_t code);

    std::uint8_t getVolume() const { return _volume.load(std::memory_order_relaxed); }
    void setVolume(std::uint8_t volume) { _volume.store(volume, std::memory_order_relaxed); }
    std::uint16_t getLastCode() const { return _lastCode.load(std::memory_order_relaxed); }
    void resetLastCode() { _lastCode.store(kNone, std::memory_order_relaxed); }
    bool isOn() const { return _on.load(std::memory_order_relaxed); }
    void setOn(bool on) { _on.store(on, std::memory_order_relaxed); }

    /// The message's name ("Красный"); empty for a code without one.
    static std::string soundName(std::uint16_t code);
    /// The code of the sound test menu's line i (0 ... 33); 65535 for any other i.
    static std::uint16_t menuSoundCode(int i);

private:
    std::atomic<std::uint8_t> _volume{0};
    std::atomic<std::uint16_t> _lastCode{0};
    std::atomic<bool> _on{true};
};

/// Reads section "interface" of the main settings: the display brightness, the volume and the sound switch.
/// (Declared for the system process in facades/ui.h.)
void loadInterfaceSettings();

}  // namespace ui
