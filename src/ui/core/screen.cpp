/*
 * Keeps the character cells of a screen, its place in the screen tree and the standard list
 * behaviour. A key first moves the cursor, in menus may also apply the list, and then goes to the
 * user interface's default processing. The cursor and the top line count visible items, not
 * positions in the item vector, and painting, selection and cursor movement must all keep to that
 * counting. The user mode decides what is visible, so a cursor can fall outside the list between
 * paints; the painter puts it back to the start.
 */
#include "ui/core/screen.h"

#include <algorithm>

#include "kernel/error.h"
#include "ui/core/keys.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {
constexpr int kListRows = kRows - 1;  // item rows below the title
constexpr int kDigitKeyCount = 10;

// Cells lie row by row: row 2, column 3 is 43. No range is checked here, so that is left to the
// callers.
std::size_t cellOf(int row, int column) {
    return static_cast<std::size_t>(row * kColumns + column);
}
}  // namespace

// ---- CUIScreenBuffer ----

CUIScreenBuffer::CUIScreenBuffer() {
    _text.fill(' ');
    _attributes.fill(kPlainAttribute);
}

// Marks stay: a screen that also wants plain attributes calls resetAttributes as well.
void CUIScreenBuffer::clear() {
    _text.fill(' ');
}

void CUIScreenBuffer::resetAttributes() {
    _attributes.fill(kPlainAttribute);
}

void CUIScreenBuffer::writeRow(int row, std::string_view text) {
    if (row < 0 || row >= kRows) throw kernel::Error("Invalid row position");
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), kColumns), _text.begin() + cellOf(row, 0));
    // The display would end the frame at a NUL byte: it shows as '$'.
    std::replace(_text.begin(), _text.end(), '\0', '$');
}

// Columns are clipped to the screen, and a row outside it marks nothing, whereas writeRow throws
// for one.
void CUIScreenBuffer::markRow(int row, int from, int to) {
    for (int c = std::max(from, 0); c < std::min(to, kColumns); ++c) setAttribute(row, c, kMarkedAttribute);
}

void CUIScreenBuffer::writeColumn(int column, std::string_view text) {
    for (int r = 0; r < kRows && r < static_cast<int>(text.size()); ++r) setCell(r, column, text[r]);
}

void CUIScreenBuffer::setCell(int row, int column, char c) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
    _text[cellOf(row, column)] = c;
}

void CUIScreenBuffer::setAttribute(int row, int column, char attribute) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
    _attributes[cellOf(row, column)] = attribute;
}

std::string CUIScreenBuffer::rowText(int row) const {
    return std::string(_text.begin() + cellOf(row, 0), _text.begin() + cellOf(row + 1, 0));
}

std::string CUIScreenBuffer::rowAttributes(int row) const {
    return std::string(_attributes.begin() + cellOf(row, 0), _attributes.begin() + cellOf(row + 1, 0));
}

// ---- CUIScreen ----

CUIScreen::CUIScreen(std::string_view title, std::uint16_t id, std::uint8_t mask)
    : _title(title), _id(id), _mask(mask) {}

// The body runs before the members are destroyed; the owned items and key references then go
// through this destructor themselves, so each is forgotten in turn.
CUIScreen::~CUIScreen() {
    // A list that rebuilds its lines, or a dialog with a member screen, deletes screens that the interface may still
    // name as the current or return screen or as a key reference.
    if (const auto task = UIProcess::running()) task->ui().forget(this);
}

std::string CUIScreen::getTitle() {
    return _title;
}

// The child is only pointed to, not owned, unlike the items and key references. Passing null
// unlinks it.
void CUIScreen::setChild(CUIScreen* child, bool setParent) {
    _child = child;
    if (setParent && child != nullptr) child->_parent = this;
}

void CUIScreen::_addChild(std::unique_ptr<CUIScreen> item) {
    item->_parent = this;
    _items.push_back(std::move(item));
}

void CUIScreen::setKeyReference(std::unique_ptr<CUIScreen> screen, Key key) {
    // Must precede the store, because the digit is the index into the ten entries. Binding again
    // deletes the screen bound before, and null empties the entry.
    if (!isDigit(key)) throw kernel::Error("Illegal reference key");
    if (screen) screen->_parent = this;
    _keyReferences[static_cast<std::size_t>(digitOf(key))] = std::move(screen);
}

CUIScreen* CUIScreen::getKeyReference(Key key) const {
    return isDigit(key) ? _keyReferences[static_cast<std::size_t>(digitOf(key))].get() : nullptr;
}

// Pointers to items obtained earlier are dangling after this. The cursor is left alone; the
// painter resets it if it lies beyond the new list.
void CUIScreen::deleteChildren() {
    _items.clear();
}

// A screen with mask 64 shows in extended mode (192 & 64 is 64) but not in driver mode (128 & 64
// is 0).
bool CUIScreen::isVisible() const {
    return (_mask & UserInterface::getMode()) != 0;
}

int CUIScreen::getVisibleCount() const {
    // No mask test is needed: the service mode has every bit, so any nonzero mask matches it.
    if (UserInterface::getMode() == kServiceMode) return static_cast<int>(_items.size());
    return static_cast<int>(std::count_if(_items.begin(), _items.end(), [](const auto& i) { return i->isVisible(); }));
}

CUIScreen* CUIScreen::getSelected() const {
    if (_items.empty() || _cursor < 0) return nullptr;
    if (UserInterface::getMode() == kServiceMode)
        return _cursor < static_cast<int>(_items.size()) ? _items[static_cast<std::size_t>(_cursor)].get() : nullptr;
    int k = 0;
    for (const auto& item : _items) {
        if (!item->isVisible()) continue;
        // Hidden items do not advance the count. In driver mode, with masks 128, 64 and 128,
        // cursor 1 selects the third item.
        if (k++ == _cursor) return item.get();
    }
    return nullptr;
}

void CUIScreen::moveCursor(Key key) {
    const int n = getVisibleCount();
    // These keys only record what was asked for and leave the cursor where it is.
    switch (key) {
        case Key::Function:
        case Key::Back:
        case Key::Back2:
            _lastAction = LastAction::Back;
            return;
        case Key::Enter:
        case Key::Enter2:
            _lastAction = LastAction::Accept;
            return;
        case Key::List:
            _lastAction = LastAction::Second;
            return;
        default:
            break;
    }
    if (isUp(key)) {
        if (_cursor >= 1) {
            // The window scrolls up only when the cursor is already on its first line.
            if (_cursor == _top && _top >= 1) --_top;
            --_cursor;
        }
    } else if (isDown(key)) {
        // In an empty list n - 1 is -1, so the cursor stays at 0.
        if (_cursor < n - 1) {
            ++_cursor;
            // Keeps the cursor on the last of the 7 item rows: moving from 6 to 7 with top 0 makes
            // top 1.
            if (_cursor - _top > kListRows - 1) _top = _cursor - (kListRows - 1);
        }
    } else if (isDigit(key) && key != Key::Digit0) {
        const int index = digitOf(key) - 1;
        // A digit beyond the visible items leaves the cursor unchanged.
        if (index < n) _cursor = index;
        // A jump shows the chosen item no lower than the third item row: digit 8 from top 0 gives
        // cursor 7 and top 5.
        if (_cursor - _top > 2)
            _top = _cursor - 2;
        else if (_cursor < _top)
            _top = _cursor;
        _lastAction = LastAction::Accept;
    }
}

bool CUIScreen::MsgKey(UserInterface& ui, Key key) {
    // Menus move the cursor in their own handler; doing it here too would move it twice if such a
    // handler called this one.
    if (getKind() != ScreenKind::Menu) moveCursor(key);
    ui.defaultKey(this, key);
    return true;
}

// The clamp holds the result to three glyphs and keeps a minus sign out of the glyph arithmetic.
// 12 becomes the bytes A1 A2.
std::string lineNumber(int k) {
    std::string digits = std::to_string(std::clamp(k, 0, 999));
    for (char& c : digits) c = static_cast<char>(kDigitGlyph0 + (c - '0'));
    return digits;
}

void CUIScreen::paint() {
    clear();
    resetAttributes();
    writeRow(0, getTitle() + ": ");
    const int n = getVisibleCount();
    // The visible count may have shrunk since the last key, by a change of mode or of items. Both
    // values are reset together so that the cursor stays inside the window.
    if (_cursor >= n || _top >= n) _cursor = _top = 0;
    if (n == 0) return;
    int k = 0;
    for (const auto& item : _items) {
        if (k >= _top + kListRows) break;
        if (!item->isVisible()) continue;
        // From here k is the item's number from 1 among the visible ones. With top 1, item 1 is
        // skipped and items 2 to 8 go to rows 1 to 7.
        ++k;
        if (k - 1 < _top) continue;
        // Must come before getTitle, so that an item can refresh its title for this very paint.
        item->onLine();
        std::string line = (k - 1 == _cursor ? ">" : " ") + lineNumber(k) + " " + item->getTitle();
        if (line.size() > static_cast<std::size_t>(kColumns)) line.resize(kColumns);
        writeRow(k - _top, line);
    }
}

// ---- lists, menus, actions ----

CUIList::CUIList(std::string_view title, std::uint16_t id, std::uint8_t mask) : CUIScreen(title, id, mask) {}

CUIMenu::CUIMenu(std::string_view title, std::uint16_t id, std::uint8_t mask) : CUIList(title, id, mask) {}

bool CUIMenu::MsgKey(UserInterface& ui, Key key) {
    moveCursor(key);
    // Runs after the cursor has moved, so a digit applies the list with its own item selected, and
    // before the default processing. Digit 0 skips it.
    if (key == Key::Enter || key == Key::Enter2 || (isDigit(key) && key != Key::Digit0)) accept();
    ui.defaultKey(this, key);
    return true;
}

CUIAction::CUIAction(std::string_view title, Callback callback, std::int32_t argument, std::uint8_t mask)
    : CUIScreen(title, 0, mask), _callback(std::move(callback)), _argument(argument) {}

// A line without a callback does nothing when chosen.
void CUIAction::execute() {
    if (_callback) _callback(0, _argument);
}

CUISwitchItem::CUISwitchItem(std::string_view label, StateFunction state, std::string_view onText,
                             std::string_view offText, std::uint8_t mask)
    : CUIAction("??", nullptr, 0, mask), _state(std::move(state)), _label(label), _onText(onText), _offText(offText) {}

// Asks for the state each time, so a painted line follows changes made elsewhere. Without a state
// function the line shows its off text.
std::string CUISwitchItem::getTitle() {
    setTitle(line(_state && _state(false)));
    return storedTitle();
}

void CUISwitchItem::execute() {
    // Passing true makes the state function switch, so one call is one switch; the title is built
    // from the state it returns.
    setTitle(line(_state && _state(true)));
}

}  // namespace ui
