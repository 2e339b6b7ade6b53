/*
 * State changes in TFrameMgr run under the manager's lock, mostly through _change, and are
 * followed by send, which packs the whole state again and writes it to the TPDO. The text frames
 * fill a blank-padded byte buffer under their own lock and hand it to their transmitter. msgFrame
 * also drives the manager: show raises the overlay and a later tick drops it, so a message times
 * out only if tick keeps being called. The manager has to be through init before a message is
 * shown, because raising the overlay sends.
 */
#include "ui/cabdisplay/frames.h"

#include <algorithm>

#include "drivers/cu600/txt_frame_transn.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/error.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "ui/core/user_interface.h"

namespace ui {
namespace {

// Holds a bare pointer and never deletes it. The lock covers only the read or write of the
// pointer, not later use of the object, so whoever registers an object must keep it alive while
// callers may still use it.
template <class T>
struct Slot {
    T* get(os::CMutex& lock) const {
        os::Lock hold(lock);
        return object;
    }
    void set(os::CMutex& lock, T* value) {
        os::Lock hold(lock);
        object = value;
    }
    T* object = nullptr;
};

os::CMutex& theManagerLock() {
    // A function-local static is built on first use, so the lock is ready even for a call made
    // during static initialization.
    static os::CMutex lock("TFrameMgr::instance");
    return lock;
}
Slot<TFrameMgr> theManager;

// The five text frames share one lock.
os::CMutex& theFramesLock() {
    static os::CMutex lock("TextFrames::instance");
    return lock;
}
Slot<msgFrame> theMessageFrame;
Slot<stringFrame> theLine38;
Slot<stringFrame> theLine42;
Slot<stringFrame> theLine39;
Slot<stringFrame> theLine40;

// Modes 0 and 1 have exactly opposite conditions, so one of them is allowed at a time. Mode 0
// needs both rt and virtrt inactive; either one active selects mode 1 instead.
bool modeAllowed(std::uint32_t value) {
    switch (value) {
        case 0:
            return rt::isOff() && !virtrt::virtrtmode();
        case 1:
            return !rt::isOff() || virtrt::virtrtmode();
        case 2:
            return true;
        case 3:
            return false;
        default:
            return true;
    }
}

}  // namespace

// ---- frame manager ----

TFrameMgr::TFrameMgr(canopen::ICanopen& link) : _tpdo(kPdoIndex, canopen::kWholePdo, "TFrameMgr", &link) {}

void TFrameMgr::setInstance(TFrameMgr* manager) {
    theManager.set(theManagerLock(), manager);
}
TFrameMgr* TFrameMgr::instance() {
    return theManager.get(theManagerLock());
}

void TFrameMgr::init() {
    _tpdo.init();
    send();
}

TFrameMgr::Record TFrameMgr::record() const {
    // The user mode is read before the lock is taken, so the user interface is not called with the
    // manager locked.
    const bool service = (UserInterface::getMode() & kServiceModeBit) != 0;
    os::Lock lock(_lock);
    Record bytes{};
    // Each field owns its own bits, so a plain OR combines them. The initial state gives 0x80 |
    // 0x08 = 0x88.
    bytes[0] = static_cast<std::uint8_t>(_message | _screen | _shunting | _brightness | _stopData);
    bytes[1] = kAlwaysByte1;
    bytes[2] = static_cast<std::uint8_t>(_pickets | _tailUnit | (service ? 4 : 0));
    // The mode goes into the high four bits and the page into the low four: mode 2 on page 1 gives
    // 0x21. Bytes 4 to 7 stay zero.
    bytes[3] = static_cast<std::uint8_t>((kModes[_modeIndex] & 0x0F) << 4 | (_page & 0x0F));
    return bytes;
}

void TFrameMgr::send() {
    const Record bytes = record();
    _tpdo.set(bytes);
}

// The callable runs with the lock held and so touches the fields directly. The lock is released
// before send, which takes it again in record. The record goes out even if the value did not
// change, and if send throws, the new value stays stored.
template <class Change>
void TFrameMgr::_change(Change change) {
    {
        os::Lock lock(_lock);
        change();
    }
    send();
}

void TFrameMgr::hideMessage() {
    _change([this] { _message = 0; });
}
void TFrameMgr::showMessage() {
    _change([this] { _message = kMessage; });
}
void TFrameMgr::showMessageAlt() {
    _change([this] { _message = kMessageAlt; });
}
bool TFrameMgr::isMessageShown() const {
    os::Lock lock(_lock);
    return _message != 0;
}

void TFrameMgr::showTextScreen() {
    _change([this] { _screen = kTextScreen; });
}
void TFrameMgr::showUnitPicture() {
    _change([this] { _screen = 0; });
}
void TFrameMgr::toggleScreen() {
    _change([this] { _screen = _screen == kTextScreen ? 0 : kTextScreen; });
}
bool TFrameMgr::isTextScreen() const {
    os::Lock lock(_lock);
    return _screen == kTextScreen;
}

void TFrameMgr::shuntingOn() {
    _change([this] { _shunting = 0; });
}
void TFrameMgr::shuntingOff() {
    _change([this] { _shunting = kShuntingOff; });
}
bool TFrameMgr::isShuntingOff() const {
    os::Lock lock(_lock);
    return _shunting == kShuntingOff;
}

void TFrameMgr::setDay() {
    _change([this] { _brightness = 0; });
}
void TFrameMgr::setNight() {
    _change([this] { _brightness = 1; });
}
bool TFrameMgr::isDay() const {
    os::Lock lock(_lock);
    return _brightness == 0;
}

void TFrameMgr::hideStopData() {
    _change([this] { _stopData = 0; });
}
void TFrameMgr::showStopData() {
    _change([this] { _stopData = kStopData; });
}
bool TFrameMgr::isStopDataShown() const {
    os::Lock lock(_lock);
    return _stopData == kStopData;
}

void TFrameMgr::setPickets(bool shown) {
    _change([this, shown] { _pickets = shown ? 1 : 0; });
}

// Comparing and storing under one lock makes the test and the change a single step; an equal flag
// returns before anything is sent.
void TFrameMgr::_setTailFlag(std::uint8_t flag) {
    {
        os::Lock lock(_lock);
        if (_tailUnit == flag) return;
        _tailUnit = flag;
    }
    send();
}
void TFrameMgr::setTailUnit() {
    _setTailFlag(kTailUnit);
}
void TFrameMgr::clearTailUnit() {
    _setTailFlag(0);
}

std::uint32_t TFrameMgr::nextPage() {
    _change([this] { _page = (_page + 1) % kPages; });
    return getPage();
}
std::uint32_t TFrameMgr::getPage() const {
    os::Lock lock(_lock);
    return _page;
}

void TFrameMgr::nextMode(bool forward) {
    const std::uint32_t n = static_cast<std::uint32_t>(kModes.size());
    _change([this, forward, n] {
        const std::uint32_t start = _modeIndex;
        std::uint32_t i = start;
        for (;;) {
            // Adding n before subtracting keeps the unsigned index from wrapping below zero: from
            // 0 backward, (0 + 4 - 1) % 4 = 3.
            i = forward ? (i + 1) % n : (i + n - 1) % n;
            // Coming back to the start ends the search, so the loop stops even if no other mode is
            // allowed. With rt and virtrt inactive, stepping forward from 0 skips 1 and lands on
            // 2; the next step skips 3 and returns to 0.
            if (i == start || modeAllowed(kModes[i])) break;
        }
        _modeIndex = i;
    });
}

// The value is not checked with modeAllowed, so mode 3, which stepping never reaches from another
// mode, can be selected here.
void TFrameMgr::setModeByValue(std::uint32_t value) {
    _change([this, value] {
        const auto found = std::find(kModes.begin(), kModes.end(), value);
        if (found != kModes.end()) _modeIndex = static_cast<std::uint32_t>(found - kModes.begin());
    });
}
std::uint32_t TFrameMgr::getModeValue() const {
    os::Lock lock(_lock);
    return kModes[_modeIndex];
}

// ---- message frame ----

msgFrame::msgFrame(driver::TxtFrameTransn& transmitter, unsigned width, unsigned rows)
    : _transmitter(transmitter),
      _width(width),
      _rows(rows),
      _size(width * rows),
      _buffer(_size, ' '),
      _mask(_size, ' ') {
    _transmitter.resize(_size);
    // Marks the first row only: 20 of 80 bytes at the default size. The minimum keeps the fill
    // inside the buffer when there are no rows.
    std::fill_n(_mask.begin(), std::min(_width, _size), '*');
}

void msgFrame::setInstance(msgFrame* frame) {
    theMessageFrame.set(theFramesLock(), frame);
}
msgFrame* msgFrame::instance() {
    return theMessageFrame.get(theFramesLock());
}

// Leaves the rest of the row as it was, so show blanks the buffer first. The result is the index
// just past the copied text: five characters in row 2 of width 20 fill 40 to 44 and give 45.
unsigned msgFrame::_putRow(unsigned row, std::string_view s) {
    if (row >= _rows) throw kernel::Error("Invalid row position");
    const std::size_t n = std::min<std::size_t>(s.size(), _width);
    std::copy_n(s.begin(), n, _buffer.begin() + row * _width);
    return static_cast<unsigned>(row * _width + n);
}

void msgFrame::show(std::string_view caption, std::string_view text, unsigned seconds, bool masked, bool alternative) {
    os::Lock lock(_lock);
    _caption = caption;
    _text = text;
    _seconds = seconds;
    _masked = masked;
    _alternative = alternative;

    std::fill(_buffer.begin(), _buffer.end(), ' ');
    _putRow(0, caption);
    const std::size_t amp = text.find('&');
    // An "&" at the very start does not split; the text then goes through the other branches with
    // the "&" kept. At a real split the "&" itself is dropped.
    if (amp != std::string_view::npos && amp > 0 && amp < text.size()) {
        _putRow(1, text.substr(0, amp));
        _putRow(2, text.substr(amp + 1));
    } else if (text.size() < _width) {
        _putRow(2, text);
    } else {
        // The last blank that lets row 1 end a word; row 2 then begins with it.
        std::size_t blank = std::string_view::npos;
        // The search starts at the width itself, since a blank there lets row 1 use all its
        // columns. Blanks before index 6 are ignored so that row 1 is not left nearly empty;
        // without a later one the text is cut at the width. With 25 characters and blanks at 4 and
        // 12, row 1 gets 0 to 11 and row 2 gets 12 to 24.
        for (std::size_t b = _width; b >= 6; --b)
            if (b < text.size() && text[b] == ' ') {
                blank = b;
                break;
            }
        const std::size_t split = blank != std::string_view::npos ? blank : _width;
        _putRow(1, text.substr(0, split));
        _putRow(2, text.substr(std::min(split, text.size())));
    }

    if (TFrameMgr* manager = TFrameMgr::instance()) {
        if (alternative)
            manager->showMessageAlt();
        else
            manager->showMessage();
    }
    _transmitter.transmit(_buffer.data(), masked ? _mask.data() : nullptr);
    _shown = true;
    // Taken after the transmission, so the display time starts there; a new message restarts it.
    _shownAt = os::time();
}

void msgFrame::tick() {
    os::Lock lock(_lock);
    // The comparison is strict: a message of 5 seconds is still shown at exactly 5. Hiding only
    // drops the overlay, so text still returns the last message.
    if (!_shown || os::time() - _shownAt <= _seconds) return;
    _shown = false;
    if (TFrameMgr* manager = TFrameMgr::instance()) manager->hideMessage();
}

bool msgFrame::isShown() const {
    os::Lock lock(_lock);
    return _shown;
}

std::string msgFrame::text() const {
    os::Lock lock(_lock);
    return {_buffer.begin(), _buffer.end()};
}

// ---- string frames ----

stringFrame::stringFrame(driver::TxtFrameTransn& transmitter, unsigned size)
    : _transmitter(transmitter), _size(size), _buffer(size, ' ') {
    _transmitter.resize(_size);
}

void stringFrame::setLine38(stringFrame* frame) {
    theLine38.set(theFramesLock(), frame);
}
stringFrame* stringFrame::line38() {
    return theLine38.get(theFramesLock());
}
void stringFrame::setLine42(stringFrame* frame) {
    theLine42.set(theFramesLock(), frame);
}
stringFrame* stringFrame::line42() {
    return theLine42.get(theFramesLock());
}
void stringFrame::setLine39(stringFrame* frame) {
    theLine39.set(theFramesLock(), frame);
}
stringFrame* stringFrame::line39() {
    return theLine39.get(theFramesLock());
}
void stringFrame::setLine40(stringFrame* frame) {
    theLine40.set(theFramesLock(), frame);
}
stringFrame* stringFrame::line40() {
    return theLine40.get(theFramesLock());
}

void stringFrame::set(std::string_view text) {
    os::Lock lock(_lock);
    // Without this the tail of a longer earlier text would stay behind a shorter one. With size 5,
    // "AB\nC" goes out as "AB C" and one blank.
    std::fill(_buffer.begin(), _buffer.end(), ' ');
    const std::size_t n = std::min<std::size_t>(text.size(), _size);
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), _buffer.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c == '\n' ? ' ' : c); });
    _transmitter.transmit(_buffer.data(), nullptr);
}

}  // namespace ui
