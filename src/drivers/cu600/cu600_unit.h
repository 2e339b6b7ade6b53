#pragma once
/// The cab display and keyboard unit: shows the driver's 20 x 8 screen on the unit's display, sending only what
/// changed (and the whole screen at least every 4.5 s), sends the text line and the status word, plays sounds on the
/// unit of the section in use, and posts the keys of both cab keyboards as the host's key entry does.
///
/// Threads: `showScreen` from the cab display's thread under `_screenLock`; `setTextLine` and `sendStatusWord` from
/// the kernel's; `playSound` from whichever thread plays a sound, under `_soundLock`; receptions on the CAN receive
/// thread. The sound states and the reception time are atomic.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/sync/mutex.h"

namespace driver {

/// A code page 1251 character in the cab unit's character code.
std::uint8_t recodeCabChar(std::uint8_t c);
/// Copies at most n characters through `recodeCabChar`, the terminating zero included, and stops after it; without a
/// zero among the n characters no terminator is written. @return the characters copied before the zero
int recodeText(std::uint8_t* destination, const std::uint8_t* source, int n);

class Cu600Unit final : public LayerPart, public ModuleDescriptorBase, public canopen::IPdoListener {
public:
    using Frame = std::array<std::uint8_t, 8>;
    using Sound = std::array<std::uint8_t, 4>;
    static constexpr int kCells = 160;
    static constexpr int kLineLength = 59;
    static constexpr int kRunLength = 7;
    static constexpr double kScreenRefresh = 4.5;  ///< s between two whole screens
    static constexpr double kLineRefresh = 5.0;    ///< s
    static constexpr double kSoundBusyHold = 3.0;  ///< s
    static constexpr std::uint8_t kBlinking = 0x2A;

    static constexpr Frame kBeginScreen{0xA4, 0x01, 0x02};
    static constexpr Frame kFramesFollow{0xA9, 0x01};
    static constexpr Frame kFramesEnd{0xA9, 0x00};
    static constexpr Frame kBlinkOn{0xA6, 0x01, 0x01};
    static constexpr Frame kBlinkOff{0xA6, 0x00};

    explicit Cu600Unit(canopen::ICanopen& link);
    ~Cu600Unit() override;

    void init() override;
    void addModules(ModuleRegistry& registry) override { registry.add(this); }
    void publish() override;
    void stop() override;

    static Cu600Unit* instance();

    void showScreen(const std::uint8_t* text, const std::uint8_t* attributes);
    void playSound(std::uint16_t number, std::uint8_t volume);
    void setTextLine(std::string_view text);
    void sendStatusWord(std::uint8_t first, std::uint8_t second);
    bool isSoundFree();

    void onPdo(const canopen::CanObjAddr* address) override;

    /// The display frames of a screen after the shown one, updating the shown screen. Under `_screenLock`.
    std::vector<Frame> encodeScreen(const std::uint8_t* text, const std::uint8_t* attributes, bool incremental);

protected:
    std::string moduleName() override { return "cu600"; }
    std::string modulePrint(const std::string&) override { return "cu600 info:\n"; }

private:
    /// The next frame of a run from `pos` up to `end`: a change of blinking, or up to seven characters.
    Frame _makeRunFrame(const std::uint8_t* text, const std::uint8_t* attributes, int& pos, int end);
    static Frame _textFrame(int pos, const std::uint8_t* characters, int count);

    canopen::CUserTpdo<Frame> _display;
    canopen::CUserTpdo<Frame> _line;
    canopen::CUserTpdo<Sound> _sound1;
    canopen::CUserTpdo<Sound> _sound2;
    canopen::CUserTpdo<std::array<std::uint8_t, 2>> _statusWord;
    canopen::CUserRpdo<std::uint8_t> _keyboard1;
    canopen::CUserRpdo<std::uint8_t> _keyboard2;
    canopen::CUserRpdo<std::uint8_t> _soundState1Pdo;
    canopen::CUserRpdo<std::uint8_t> _soundState2Pdo;

    os::CMutex _screenLock{"Cu600Unit::screen"};
    std::array<std::uint8_t, kCells + 1> _shownText{};
    std::array<std::uint8_t, kCells> _shownAttributes{};
    bool _blinkOn = false;
    double _screenRefreshTime = 0.0;
    std::array<char, kLineLength + 1> _shownLine{};
    double _lineRefreshTime = 0.0;
    os::CMutex _soundLock;
    double _lastSoundTime = 0.0;  // under _soundLock
    std::atomic<double> _lastReceptionTime{0.0};
    std::atomic<std::uint8_t> _soundState1{0};
    std::atomic<std::uint8_t> _soundState2{0};
};

}  // namespace driver
