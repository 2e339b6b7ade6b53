/*
 * Turns a text template with embedded fields into screen cells. One walker parses the grammar and
 * reports fields and characters to callbacks; painting writes cells from these reports, while
 * locating a field only notes a position, so both follow the same layout. Field texts and widths
 * come from virtual functions that derived classes supply. The text window's keys change only the
 * scroll line, which the next paint turns into a starting offset.
 */
#include "ui/core/painter.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>

#include "kernel/logs/log_stream.h"
#include "platform/thread.h"
#include "ui/core/keys.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {

/// Walks a template from an offset by its grammar, for at most `rows` lines, and reports each field (id, row,
/// column, cells) and each plain character (row, column, character). `widthOf` gives a field's own width.
template <class WidthOf, class OnField, class OnChar>
void walkTemplate(const std::string& text, std::size_t from, int rows, bool scrollBar, WidthOf widthOf, OnField onField,
                  OnChar onChar) {
    // The first non-digit ends an id or a width without being consumed, so Plain reads it again.
    // In "@1^4$* " the '^' ends id 1, the '$' ends width 4, '*' becomes the fill, and the blank
    // first writes the field and then itself.
    enum class State { Plain, Id, Width, Fill };
    State state = State::Plain;
    int row = 0;
    int column = 0;
    std::string digits;
    // The field waiting to be written: it is written before the next plain character or line break.
    bool pending = false;
    int fieldId = 0;
    int width = 1;
    std::optional<char> fill;

    // Writing is delayed because the width and fill follow the id. The width is cut at the row's
    // end: 8 cells asked for at column 15 become 5. It then returns to 1 for the next field.
    auto emit = [&] {
        if (!pending) return;
        pending = false;
        const int n = std::max(0, std::min(width, kColumns - column));
        onField(fieldId, row, column, n, fill);
        column = std::min(column + n, scrollBar ? kColumns - 1 : kColumns);
        width = 1;
    };
    auto endId = [&] {
        // Nine digits at most keep stoi within the range of int; further digits are read but
        // ignored. A bare "@" is field 0.
        fieldId = digits.empty() ? 0 : std::stoi(digits.substr(0, 9));
        const int own = widthOf(fieldId);
        // This width holds unless a "^" follows, whose number then replaces it.
        width = own == 0 ? 1 : own;
        pending = true;
    };
    auto endWidth = [&] { width = digits.empty() ? 1 : std::stoi(digits.substr(0, 4)); };

    std::size_t i = from;
    while (i < text.size() && row < rows) {
        const char c = text[i];
        switch (state) {
            case State::Plain:
                ++i;
                if (c == '\n' || c == '\r') {
                    // The waiting field belongs to the row that ends here, so it must go out
                    // before the row and column change.
                    emit();
                    ++row;
                    column = 0;
                } else if (c == '@') {
                    emit();
                    state = State::Id;
                    digits.clear();
                    fill.reset();
                } else if (c == '^') {
                    state = State::Width;
                    digits.clear();
                } else if (c == '$') {
                    state = State::Fill;
                } else if (column < kColumns) {
                    emit();
                    // Checked again because the field just written may have filled the row; the
                    // character is then dropped.
                    if (column < kColumns) {
                        onChar(row, column, c == '\t' ? ' ' : c);
                        ++column;
                    }
                }
                break;
            case State::Id:
                if (std::isdigit(static_cast<unsigned char>(c))) {
                    digits += c;
                    ++i;
                } else {
                    endId();
                    state = State::Plain;
                }
                break;
            case State::Width:
                if (std::isdigit(static_cast<unsigned char>(c))) {
                    digits += c;
                    ++i;
                } else {
                    endWidth();
                    state = State::Plain;
                }
                break;
            case State::Fill:
                fill = c;
                ++i;
                state = State::Plain;
                break;
        }
    }
    // A field at the very end of the template still shows.
    if (state == State::Id)
        endId();
    else if (state == State::Width)
        endWidth();
    // Rows from the limit on are not reported, so the callbacks see only rows 0 to rows - 1.
    if (row < rows) emit();
}

/// The offset after the first `lines` line breaks of a text.
std::size_t afterLines(const std::string& text, int lines) {
    std::size_t at = 0;
    for (int n = 0; n < lines; ++n) {
        const std::size_t next = text.find('\n', at);
        // With fewer breaks than asked for, the walk starts at the end and paints nothing.
        if (next == std::string::npos) return text.size();
        at = next + 1;
    }
    return at;
}

}  // namespace

std::string CUIPaintWM::getFieldText(int) {
    return {};
}

int CUIPaintWM::getFieldWidth(int) {
    return 0;
}

// An empty template counts as one line, and a trailing line break adds an empty last line.
int CUIPaintWM::getLineCount() {
    const std::string text = getText();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

void CUIPaintWM::SpecPaint() {
    try {
        _paint();
    } catch (const std::exception& e) {
        logs::get(logs::App) << logs::Fatal << e.what() << std::endl;
        // The message is cut to 20 characters. The other cells keep what they held when the
        // failure came, because nothing is cleared here.
        _screen.writeRow(0, e.what());
    } catch (...) {
        // Must come before the logging, so that a cancellation caught here is passed on instead of
        // being shown as an error.
        platform::rethrowIfCancelled();
        logs::get(logs::App) << logs::Fatal << "CUIPaintWM.SpecPaint" << std::endl;
        _screen.writeRow(0, "CUIPaintWM.SpecPaint");
    }
}

void CUIPaintWM::_paint() {
    // One copy serves the offset, the walk and the line count, so they agree even if getText
    // builds its text anew on each call.
    const std::string text = getText();
    _screen.clear();
    walkTemplate(
        text, afterLines(text, _scrollLine), kRows, _scrollBar, [this](int id) { return getFieldWidth(id); },
        [&](int id, int row, int column, int n, std::optional<char> fill) {
            const std::string fieldText = getFieldText(id);
            for (int i = 0; i < n; ++i) {
                // The fill replaces only characters that exist: a two-character value in "^4$*"
                // shows two stars and two blanks. A value longer than the field is cut.
                const bool inText = i < static_cast<int>(fieldText.size());
                _screen.setCell(row, column + i, inText ? fill.value_or(fieldText[static_cast<std::size_t>(i)]) : ' ');
            }
        },
        [&](int row, int column, char c) { _screen.setCell(row, column, c); });
    // The bar is drawn after the walk because it takes over column 19, where the template may have
    // written.
    const int lineCount = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (_scrollBar && lineCount > kRows) _paintScrollBar(lineCount);
}

void CUIPaintWM::_paintScrollBar(int lineCount) {
    // The thumb shrinks as the text grows: 20 lines give q = 2 and a thumb of 8 / 3 = 2 rows.
    const int q = lineCount / kRows;
    const int r = lineCount % kRows;
    int bar = kRows / (q + 1);
    // From 64 lines on the division gives 0, and the thumb would vanish.
    if (bar == 0) bar = 1;
    if (bar == kRows && r != 0) bar = kRows - 1;
    // At least 1, since the caller asks for a bar only when the lines exceed the rows; the
    // division below depends on it.
    const int range = lineCount - kRows;
    int position = 0;
    if (_scrollLine == 0)
        position = 0;
    else if (_scrollLine == range)
        position = kRows - bar;
    else {
        position = (kRows - bar) * _scrollLine / range + 1;
        if (position >= kRows - bar) position = kRows - bar - 1;
    }
    for (int row = 0; row < kRows; ++row)
        _screen.setCell(row, kColumns - 1, row >= position && row < position + bar ? kFilledCell : '.');
}

std::pair<int, int> CUIPaintWM::locateField(int id) {
    std::pair<int, int> found{0, 0};
    // Walks the whole template from its start, whatever the scroll line, so the result is a
    // template line and not a screen row. A line of 0 also serves as "not found yet", hence the
    // first of several equal ids wins.
    walkTemplate(
        getText(), 0, 1 << 30, _scrollBar, [this](int field) { return getFieldWidth(field); },
        [&](int field, int row, int column, int, std::optional<char>) {
            if (field == id && found.first == 0) found = {row + 1, column};
        },
        [](int, int, char) {});
    return found;
}

// The painter draws into the window's own buffer. CUIScreen is the first base, so that buffer is
// already built when the painter takes its reference.
CUITextWindow::CUITextWindow(std::string_view title, std::string_view text, bool scrollBar, std::uint8_t mask,
                             std::uint16_t id)
    : CUIScreen(title, id, mask), CUIPaintWM(*this, scrollBar), _text(text) {}

bool CUITextWindow::MsgKey(UserInterface& ui, Key key) {
    if (isUp(key)) {
        if (scrollLine() >= 1) setScrollLine(scrollLine() - 1);
    } else if (isDown(key)) {
        if (getLineCount() - scrollLine() > kRows) setScrollLine(scrollLine() + 1);
    }
    // The key goes on to the standard processing even when it has scrolled the text.
    ui.defaultKey(this, key);
    return true;
}

}  // namespace ui
