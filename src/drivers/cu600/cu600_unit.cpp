#include "drivers/cu600/cu600_unit.h"

#include <algorithm>
#include <cstring>

#include "drivers/layer/section_state.h"
#include "drivers/layer/sensor_bridge.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace driver {
namespace {

std::atomic<Cu600Unit*> theUnit{nullptr};

int boundedLength(const std::uint8_t* text, int limit) {
    const void* zero = std::memchr(text, 0, static_cast<std::size_t>(limit));
    return zero ? static_cast<int>(static_cast<const std::uint8_t*>(zero) - text) : limit;
}

}  // namespace

std::uint8_t recodeCabChar(std::uint8_t c) {
    if (c < 0xA0) return c;
    if (c <= 0xB5) return static_cast<std::uint8_t>(c + 0x10);
    if (c <= 0xBF) return static_cast<std::uint8_t>(c + 0x40);
    if (c <= 0xEF) return static_cast<std::uint8_t>(c - 0x40);
    return static_cast<std::uint8_t>(c - 0x10);
}

int recodeText(std::uint8_t* destination, const std::uint8_t* source, int n) {
    for (int i = 0; i < n; ++i) {
        destination[i] = recodeCabChar(source[i]);
        if (source[i] == 0) return i;
    }
    return n;
}

Cu600Unit::Cu600Unit(canopen::ICanopen& link)
    : ModuleDescriptorBase(&link),
      _display(0x1860, canopen::kWholePdo, "dispcmd", &link),
      _line(0x1821, canopen::kWholePdo, "", &link),
      _sound1(0x1862, canopen::kWholePdo, "sndcmd_1", &link),
      _sound2(0x1863, canopen::kWholePdo, "sndcmd_2", &link),
      _statusWord(0x1818, canopen::kWholePdo, "", &link),
      _keyboard1(0x1460, canopen::kWholePdo, "keybrd1", &link),
      _keyboard2(0x1461, canopen::kWholePdo, "keybrd2", &link),
      _soundState1Pdo(0x14FB, canopen::kWholePdo, "sndst1", &link),
      _soundState2Pdo(0x14FC, canopen::kWholePdo, "sndst2", &link) {}

Cu600Unit::~Cu600Unit() {
    stop();
    for (canopen::CUserRpdoBase* pdo :
         std::initializer_list<canopen::CUserRpdoBase*>{&_keyboard1, &_keyboard2, &_soundState1Pdo, &_soundState2Pdo})
        pdo->listeners().remove(this);
}

void Cu600Unit::init() {
    _display.init();
    _sound1.init();
    _sound2.init();
    _statusWord.init();
    _line.init();
    _shownText.fill(' ');
    _shownText[kCells] = 0;
    _shownLine.fill(' ');
    _shownLine[kLineLength] = 0;
    for (canopen::CUserRpdoBase* pdo :
         std::initializer_list<canopen::CUserRpdoBase*>{&_keyboard1, &_keyboard2, &_soundState1Pdo, &_soundState2Pdo}) {
        pdo->init(nullptr);
        pdo->listeners().addUnique(this);
    }
}

void Cu600Unit::publish() {
    theUnit.store(this);
}

void Cu600Unit::stop() {
    Cu600Unit* self = this;
    theUnit.compare_exchange_strong(self, nullptr);
}

Cu600Unit* Cu600Unit::instance() {
    return theUnit.load();
}

Cu600Unit::Frame Cu600Unit::_textFrame(int pos, const std::uint8_t* characters, int count) {
    Frame frame{};
    frame[0] = static_cast<std::uint8_t>(pos);
    for (int i = 0; i < count; ++i) frame[1 + i] = recodeCabChar(characters[i]);
    return frame;
}

Cu600Unit::Frame Cu600Unit::_makeRunFrame(const std::uint8_t* text, const std::uint8_t* attributes, int& pos, int end) {
    int taken = 0;
    for (int i = pos; i < end; ++i) {
        const bool blinking = attributes[i] == kBlinking;
        if (blinking == _blinkOn) {
            ++taken;
            continue;
        }
        if (taken == 0) {
            _blinkOn = blinking;
            return blinking ? kBlinkOn : kBlinkOff;
        }
        break;
    }
    const Frame frame = _textFrame(pos, text + pos, taken);
    pos += taken;
    return frame;
}

std::vector<Cu600Unit::Frame> Cu600Unit::encodeScreen(const std::uint8_t* text, const std::uint8_t* attributes,
                                                      bool incremental) {
    const int m = boundedLength(text, kCells);
    std::vector<Frame> frames{kBlinkOff};
    _blinkOn = false;
    int pos = 0;
    while (pos < m) {
        if (incremental) {
            int sameText = 0;
            while (pos + sameText < m && text[pos + sameText] == _shownText[pos + sameText]) ++sameText;
            int sameAttributes = 0;
            while (pos + sameAttributes < m &&
                   attributes[pos + sameAttributes] == _shownAttributes[pos + sameAttributes])
                ++sameAttributes;
            pos += std::min(sameText, sameAttributes);
            if (pos >= m) break;
        }
        frames.push_back(_makeRunFrame(text, attributes, pos, std::min(m, pos + kRunLength)));
    }
    std::copy(text, text + m, _shownText.begin());
    std::copy(attributes, attributes + m, _shownAttributes.begin());
    return frames;
}

void Cu600Unit::showScreen(const std::uint8_t* text, const std::uint8_t* attributes) {
    os::Lock lock(_screenLock);
    const int n = boundedLength(_shownText.data(), kCells);
    const bool forced = os::elapsed(_screenRefreshTime) > kScreenRefresh;
    if (forced) _screenRefreshTime = os::time();
    if (!forced && std::equal(text, text + n, _shownText.begin()) &&
        std::equal(attributes, attributes + n, _shownAttributes.begin()))
        return;
    const std::vector<Frame> frames = encodeScreen(text, attributes, !forced);
    _display.set(kBeginScreen);
    _display.set(kFramesFollow);
    for (const Frame& frame : frames) _display.set(frame);
    _display.set(kFramesEnd);
}

void Cu600Unit::setTextLine(std::string_view text) {
    const bool forced = os::elapsed(_lineRefreshTime) > kLineRefresh;
    if (forced) _lineRefreshTime = os::time();
    const std::size_t k = std::min<std::size_t>(text.size(), kLineLength + 1);
    const std::size_t shown = std::strlen(_shownLine.data());
    if (!forced && k == shown &&
        std::equal(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(k), _shownLine.begin()))
        return;
    _shownLine.fill(' ');
    std::copy_n(text.begin(), std::min<std::size_t>(k, kLineLength), _shownLine.begin());
    _shownLine[kLineLength] = 0;
    for (int p = 0; p < kLineLength; p += kRunLength) {
        const int count = std::min(kRunLength, kLineLength - p);
        _line.set(_textFrame(p, reinterpret_cast<const std::uint8_t*>(_shownLine.data()) + p, count));
    }
}

void Cu600Unit::sendStatusWord(std::uint8_t first, std::uint8_t second) {
    _statusWord.set({first, second});
}

bool Cu600Unit::isSoundFree() {
    if (os::elapsed(_lastReceptionTime.load()) > kSoundBusyHold) return false;
    const bool busy1 = (_soundState1.load() & 0x01) != 0;
    const bool busy2 = (_soundState2.load() & 0x01) != 0;
    switch (getActiveSection()) {
        case 1:
            return !busy1;
        case 2:
            return !busy2;
        default:
            return !(busy1 && busy2);
    }
}

void Cu600Unit::playSound(std::uint16_t number, std::uint8_t volume) {
    // The controller, the monitors and the screens all play sounds: the busy gate and its stamp are one step.
    os::Lock lock(_soundLock);
    if (!isSoundFree() && os::elapsed(_lastSoundTime) < kSoundBusyHold) return;
    _lastSoundTime = os::time();
    const Sound command{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8), volume, 0};
    const int section = getActiveSection();
    if (section != 2) _sound1.set(command);
    if (section != 1) _sound2.set(command);
}

void Cu600Unit::onPdo(const canopen::CanObjAddr* address) {
    if (address == nullptr) return;
    const int section = SectionState::instance().getSection();
    switch (address->index) {
        case 0x1460:
            if (section != 2) {
                const char key = static_cast<char>(_keyboard1.get());
                postCabKey(&key);
            }
            break;
        case 0x1461:
            if (section != 1) {
                const char key = static_cast<char>(_keyboard2.get());
                postCabKey(&key);
            }
            break;
        case 0x14FB:
            _soundState1.store(_soundState1Pdo.get());
            break;
        case 0x14FC:
            _soundState2.store(_soundState2Pdo.get());
            break;
        default:
            break;
    }
    _lastReceptionTime.store(os::time());
}

}  // namespace driver
