#pragma once
/// The screens of the cab display: every picture is a screen object with a 20 x 8 character buffer and one attribute
/// per character, a title, a place in the screen tree and a key handler. From these classes derive all screens,
/// menus, list items and windows:
///   CUIScreenBuffer  the buffer
///   CUIScreen        tree links, title, kind, user-mode mask, key references, cursor, the standard list painter
///   CUIList          a list whose opening fills it and whose enter applies it
///   CUIMenu          a list whose digit keys choose and open an item
///   CUIAction        a menu line that calls a function
///   CUISwitchItem    a menu line that switches something and shows its state
/// Screens are used by the user-interface task only, under its lock "UI_proc_sync" (ui_process.h).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "facades/ui.h"
#include "ui/core/display.h"

namespace ui {

class UserInterface;

/// User-mode masks: a screen exists for the user while its mask and the mode have a bit in common.
constexpr std::uint8_t kDriverMode = 128;    ///< the normal mode
constexpr std::uint8_t kExtendedMode = 192;  ///< driver plus bit 64
constexpr std::uint8_t kServiceMode = 255;   ///< every bit
constexpr std::uint8_t kExtendedBit = 64;

enum class ScreenKind : int {
    Screen = 0,
    ListWindow = 1,
    TextWindow = 2,
    Action = 3,  ///< opening it runs it; it never becomes the current screen
    List = 4,
    Menu = 5,
};

/// What the last key did in a list.
enum class LastAction : int {
    None = 0,
    Back = -1,
    Accept = 1,
    Second = 2,
};

/// The glyphs of the digit keys 0 ... 9 on the display (also the numbers of menu lines).
constexpr char kDigitGlyph0 = '\xA0';
/// A filled cell: scroll thumb, value and progress bars.
constexpr char kFilledCell = '\x7F';

class CUIScreenBuffer {
public:
    using Cells = std::array<char, kCells>;

    CUIScreenBuffer();
    virtual ~CUIScreenBuffer() = default;
    CUIScreenBuffer(const CUIScreenBuffer&) = delete;
    CUIScreenBuffer& operator=(const CUIScreenBuffer&) = delete;

    /// Text := all ' '.
    void clear();
    /// Attributes := all plain.
    void resetAttributes();
    /// Copies at most 20 characters to the start of a row (the rest keeps what it had); then every NUL byte of the
    /// text shows as '$'. Throws "Invalid row position" outside rows 0 ... 7.
    void writeRow(int row, std::string_view text);
    /// Marks the columns from ... to-1 of a row.
    void markRow(int row, int from, int to);
    /// Writes text[r] into row r of a column, for the rows the text has.
    void writeColumn(int column, std::string_view text);
    /// One cell; nothing outside the screen.
    void setCell(int row, int column, char c);
    void setAttribute(int row, int column, char attribute);

    const Cells& text() const { return _text; }
    const Cells& attributes() const { return _attributes; }
    /// The 20 characters of a row.
    std::string rowText(int row) const;
    std::string rowAttributes(int row) const;

private:
    Cells _text;
    Cells _attributes;
};

class CUIScreen : public CUIScreenBuffer {
public:
    explicit CUIScreen(std::string_view title, std::uint16_t id = 0, std::uint8_t mask = kDriverMode);
    ~CUIScreen() override;

    /// The standard handler: the cursor keys (except in menus), then `UserInterface::defaultKey`. @return true
    virtual bool MsgKey(UserInterface& ui, Key key);
    /// The standard list painter: the title, then up to 7 visible items numbered with the digit glyphs, the
    /// selected one marked with ">".
    virtual void paint();
    /// Refreshes what the screen shows from its sources; screens call it themselves.
    virtual void update() {}
    virtual std::string getTitle();
    virtual ScreenKind getKind() const { return ScreenKind::Screen; }
    /// Called when the screen is opened.
    virtual void execute() {}
    /// A screen that passes the focus on is skipped when opened: its child takes its place.
    virtual bool passesFocus() const { return false; }
    /// Called on each item just before its parent paints the item's line.
    virtual void onLine() {}

    CUIScreen* getParent() const { return _parent; }
    CUIScreen* getChild() const { return _child; }
    void setParent(CUIScreen* parent) { _parent = parent; }
    /// @param setParent  the child's parent becomes this screen too
    void setChild(CUIScreen* child, bool setParent);
    /// Appends an item (owned) and makes this screen its parent. @return the item
    template <class T>
    T* addChild(std::unique_ptr<T> item) {
        T* raw = item.get();
        _addChild(std::move(item));
        return raw;
    }
    /// Binds a screen (owned) to a digit key; its parent becomes this screen. Throws "Illegal reference key" for
    /// any other key.
    void setKeyReference(std::unique_ptr<CUIScreen> screen, Key key);
    /// The screen bound to a digit key; null for an empty entry or another key.
    CUIScreen* getKeyReference(Key key) const;
    /// Deletes all items (recursively) and empties the list.
    void deleteChildren();

    std::uint16_t getId() const { return _id; }
    std::uint8_t getMask() const { return _mask; }
    /// The screen exists in the present user mode.
    bool isVisible() const;

    /// The digit key that the screen's own handler kept for the standard processing; `Key::None` when none.
    Key pendingKey() const { return _pendingKey; }
    void setPendingKey(Key key) { _pendingKey = key; }

    const std::vector<std::unique_ptr<CUIScreen>>& items() const { return _items; }
    /// The items visible in the user mode; in full service mode simply all.
    int getVisibleCount() const;
    /// The selected item: null for an empty list; in full service mode the item at the cursor, else the
    /// cursor-th visible item (null beyond them).
    CUIScreen* getSelected() const;
    /// The list's cursor keys: up and down within the visible items, digits 1 ... 9 choose; records the last action.
    void moveCursor(Key key);

    int cursor() const { return _cursor; }
    int top() const { return _top; }
    void setCursor(int cursor, int top) {
        _cursor = cursor;
        _top = top;
    }
    LastAction lastAction() const { return _lastAction; }
    void setLastAction(LastAction action) { _lastAction = action; }

protected:
    void setTitle(std::string_view title) { _title = title; }
    const std::string& storedTitle() const { return _title; }

private:
    void _addChild(std::unique_ptr<CUIScreen> item);

    std::string _title;
    CUIScreen* _parent = nullptr;
    CUIScreen* _child = nullptr;
    std::uint16_t _id;
    Key _pendingKey = Key::None;
    std::uint8_t _mask;
    std::vector<std::unique_ptr<CUIScreen>> _items;
    std::array<std::unique_ptr<CUIScreen>, 10> _keyReferences;
    int _cursor = 0;
    int _top = 0;
    LastAction _lastAction = LastAction::None;
};

class CUIList : public CUIScreen {
public:
    explicit CUIList(std::string_view title, std::uint16_t id = 0, std::uint8_t mask = kDriverMode);

    ScreenKind getKind() const override { return ScreenKind::List; }
    /// Opening a list fills it.
    void execute() override { open(); }
    /// Fills the list (value dialogs create their fields here).
    virtual void open() {}
    /// Applies the list (value dialogs read and store their fields here).
    virtual void accept() {}

    bool isClosed() const { return _closed; }
    void setClosed(bool closed) { _closed = closed; }

private:
    bool _closed = false;
};

/// A digit selects the item with that number and opens it; '0' opens the item under the cursor.
class CUIMenu : public CUIList {
public:
    explicit CUIMenu(std::string_view title, std::uint16_t id = 0, std::uint8_t mask = kDriverMode);

    ScreenKind getKind() const override { return ScreenKind::Menu; }
    bool MsgKey(UserInterface& ui, Key key) override;
};

class CUIAction : public CUIScreen {
public:
    /// @param operation  0 when the line is chosen
    using Callback = std::function<int(int operation, std::int32_t argument)>;

    CUIAction(std::string_view title, Callback callback, std::int32_t argument = 0, std::uint8_t mask = kDriverMode);

    ScreenKind getKind() const override { return ScreenKind::Action; }
    /// callback(0, argument).
    void execute() override;

protected:
    std::int32_t argument() const { return _argument; }
    const Callback& callback() const { return _callback; }

private:
    Callback _callback;
    std::int32_t _argument;
};

/// A line "label:on-text" or "label:off-text" after a state function: called with false it reports the state, with
/// true it switches and reports the new state.
class CUISwitchItem : public CUIAction {
public:
    using StateFunction = std::function<bool(bool toggle)>;

    CUISwitchItem(std::string_view label, StateFunction state, std::string_view onText, std::string_view offText,
                  std::uint8_t mask = kDriverMode);

    std::string getTitle() override;
    void execute() override;

protected:
    std::string line(bool on) const { return _label + ":" + (on ? _onText : _offText); }
    const std::string& label() const { return _label; }
    const std::string& onText() const { return _onText; }
    const std::string& offText() const { return _offText; }
    void updateTitle(std::string_view title) { setTitle(title); }

private:
    StateFunction _state;
    std::string _label;
    std::string _onText;
    std::string _offText;
};

/// The number of a menu line in the digit glyphs: one, two or three of them.
std::string lineNumber(int k);

}  // namespace ui
