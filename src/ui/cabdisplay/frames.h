#pragma once
/// The cab display unit's control record and the texts it shows inside its own picture.
///
/// `TFrameMgr` keeps which picture the unit shows, the message overlay, brightness, shunting, the optional data of
/// the picture and its page and mode, and sends them all as one 8-byte TPDO whenever one changes. `msgFrame` shows
/// popup messages in four rows of 20 characters while the unit shows its own picture; the four `stringFrame`s carry
/// the text supplier's lines. The driver layer builds one of each on the main link and registers them; before that
/// the accessors answer null.
///
/// Threads: the frame manager's fields are guarded by its lock, held only while they are read or written, so `send`
/// packs under it and writes outside it. A frame holds its own mutex while it calls the frame manager and its
/// transmitter (lock order: frame, frame manager, transmitter).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "kernel/sync/mutex.h"

namespace canopen {
class ICanopen;
}
namespace driver {
class TxtFrameTransn;
}

namespace ui {

class TFrameMgr {
public:
    using Record = std::array<std::uint8_t, 8>;
    static constexpr std::uint32_t kPdoIndex = 0x18A5;
    static constexpr std::uint8_t kTextScreen = 0x80;
    static constexpr std::uint8_t kMessage = 0x20;
    static constexpr std::uint8_t kMessageAlt = 0x40;
    static constexpr std::uint8_t kShuntingOff = 0x08;
    static constexpr std::uint8_t kStopData = 0x10;
    static constexpr std::uint8_t kTailUnit = 0x02;
    static constexpr std::uint8_t kAlwaysByte1 = 0x32;
    static constexpr std::uint8_t kServiceModeBit = 64;  ///< of the user mode
    static constexpr std::uint32_t kPages = 3;
    /// The picture's modes; each entry's index equals its value: 0 single locomotive, 1 distributed traction or
    /// virtual coupling, 2 always, 3 never.
    static constexpr std::array<std::uint32_t, 4> kModes{0, 1, 2, 3};

    explicit TFrameMgr(canopen::ICanopen& link);

    static void setInstance(TFrameMgr* manager);
    static TFrameMgr* instance();

    /// Binds the control TPDO (8 bytes in the dictionary), then sends.
    void init();
    /// Packs and writes the control record; throws "CUserPdo not initialized!" before `init`.
    void send();
    /// The control record as `send` writes it.
    Record record() const;

    void hideMessage();
    void showMessage();
    void showMessageAlt();
    bool isMessageShown() const;

    void showTextScreen();
    void showUnitPicture();
    void toggleScreen();
    bool isTextScreen() const;

    void shuntingOn();
    void shuntingOff();
    bool isShuntingOff() const;

    void setDay();
    void setNight();
    bool isDay() const;

    void hideStopData();
    void showStopData();
    bool isStopDataShown() const;

    void setPickets(bool shown);
    /// Send only when the flag changes.
    void setTailUnit();
    void clearTailUnit();

    /// Page 0 -> 1 -> 2 -> 0; sends. @return the new page
    std::uint32_t nextPage();
    std::uint32_t getPage() const;
    /// Steps to the next mode that the present traction allows (3 never, 2 always); sends.
    void nextMode(bool forward);
    /// Selects the first mode of that value; unchanged when there is none; sends either way.
    void setModeByValue(std::uint32_t value);
    std::uint32_t getModeValue() const;

private:
    template <class Change>
    void _change(Change change);
    void _setTailFlag(std::uint8_t flag);

    std::uint8_t _message = 0;
    std::uint8_t _screen = kTextScreen;
    std::uint8_t _shunting = kShuntingOff;
    std::uint8_t _brightness = 0;
    std::uint8_t _stopData = 0;
    std::uint8_t _pickets = 1;
    std::uint8_t _tailUnit = 0;
    std::uint32_t _page = 0;
    std::uint32_t _modeIndex = 0;
    canopen::CUserTpdo<Record> _tpdo;
    mutable os::CMutex _lock{"TFrameMgr"};
};

class msgFrame {
public:
    static constexpr unsigned kWidth = 20;
    static constexpr unsigned kRows = 4;

    msgFrame(driver::TxtFrameTransn& transmitter, unsigned width = kWidth, unsigned rows = kRows);
    virtual ~msgFrame() = default;

    static void setInstance(msgFrame* frame);
    static msgFrame* instance();

    /// Lays the message out (caption in row 0, the text in rows 1 and 2, split at "&" or the last blank that fits),
    /// shows it on the unit for `seconds` and sends it, the caption row highlighted when `masked`.
    void show(std::string_view caption, std::string_view text, unsigned seconds, bool masked, bool alternative);
    /// Hides a shown message whose time has passed; once per step of the user-interface task.
    void tick();
    bool isShown() const;
    /// The laid-out text, row after row.
    std::string text() const;

private:
    /// Copies at most a row's width of `s` into the row; throws "Invalid row position" for a row beyond the frame.
    unsigned _putRow(unsigned row, std::string_view s);

    std::string _caption;
    std::string _text;
    unsigned _seconds = 0;
    bool _masked = false;
    bool _alternative = false;
    bool _shown = false;
    double _shownAt = 0.0;
    driver::TxtFrameTransn& _transmitter;
    unsigned _width;
    unsigned _rows;
    unsigned _size;
    std::vector<std::uint8_t> _buffer;
    std::vector<std::uint8_t> _mask;
    mutable os::CMutex _lock{"msgFrame::mxSynchro"};
};

class stringFrame {
public:
    stringFrame(driver::TxtFrameTransn& transmitter, unsigned size);
    virtual ~stringFrame() = default;

    static void setLine38(stringFrame* frame);
    static stringFrame* line38();
    static void setLine42(stringFrame* frame);
    static stringFrame* line42();
    static void setLine39(stringFrame* frame);
    static stringFrame* line39();
    static void setLine40(stringFrame* frame);
    static stringFrame* line40();

    /// Sends the text padded with blanks and cut to the frame's size, each "\n" as a blank.
    void set(std::string_view text);

private:
    driver::TxtFrameTransn& _transmitter;
    unsigned _size;
    std::vector<std::uint8_t> _buffer;
    os::CMutex _lock{"stringFrame::mxSynchro"};
};

}  // namespace ui
