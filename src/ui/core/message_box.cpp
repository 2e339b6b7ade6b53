/*
 * Redraws a popup on each paint: caption, text on rows 1 and 2, elapsed seconds on row 3. The
 * paint then counts itself against one of the limits and raises the over flag once that limit is
 * passed. The language variant changes only the two strings, through the virtual getters that the
 * paint calls.
 */
#include "ui/core/message_box.h"

#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"
#include "ui/core/lang.h"

namespace ui {

namespace {
constexpr int kSecondsLastColumn = 17;
constexpr int kMarkFrom = 1;
constexpr int kMarkTo = 18;               // columns 1 ... 17
constexpr std::size_t kBreakSearch = 15;  // blanks looked for at columns 20 down to 6
}  // namespace

CUIMessageBox::CUIMessageBox(std::string_view caption, std::string_view text, int life, bool markCaption)
    : CUIMessageWindow(kId, text), _caption(caption), _startTime(os::time()), _life(life), _markCaption(markCaption) {}

void CUIMessageBox::paint() {
    clear();
    writeRow(0, getCaption() + " !");
    const std::string text = getText();
    // The search starts at 1, so a leading '&' is plain text and row 1 is never empty after a
    // split. Only the first match divides the text: "ab&cd&e" gives "ab" and "cd&e".
    const std::size_t amp = text.size() > 1 ? text.find('&', 1) : std::string::npos;
    if (amp != std::string::npos) {
        writeRow(1, text.substr(0, amp));
        writeRow(2, text.substr(amp + 1));
    } else if (text.size() >= static_cast<std::size_t>(kColumns)) {
        // Break at the last blank of the first 21 characters, looking back at most 14 places.
        std::size_t split = kColumns;
        // The blank found stays as the first character of row 2. With none found the split is at
        // 20, where substr is still valid for a text of exactly 20 characters and gives an empty
        // row 2.
        for (std::size_t i = 0; i < kBreakSearch; ++i) {
            const std::size_t at = kColumns - i;
            if (at < text.size() && text[at] == ' ') {
                split = at;
                break;
            }
        }
        writeRow(1, text.substr(0, split));
        writeRow(2, text.substr(split));
    } else {
        writeRow(2, text);
    }
    const std::string seconds = std::to_string(util::toInt<long long>(os::time() - _startTime));
    // Right-aligned on column 17: "125" starts at 18 - 3 = 15 and grows to the left.
    const int column = kSecondsLastColumn + 1 - static_cast<int>(seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i) setCell(3, column + static_cast<int>(i), seconds[i]);
    ++_paintCount;
    if (_markCaption) markRow(0, kMarkFrom, kMarkTo);
    if (!isLimitedWhileRunning()) {
        // With a life of 5 the sixth paint sets the flag.
        if (_life >= 1 && _paintCount > _life) _over = true;
    } else if (!_clockMovedSinceLastPaint()) {
        // A host that stops the program clock pauses the system: the paints meanwhile would end the notice in no
        // program time at all.
    } else if (_trainRuns) {
        if (++_runningPaints > _runningLife) _over = true;
    } else if (++_standingPaints > _life && _life >= 1) {
        _over = true;
    }
}

// Call it once per paint: it stores the time, so a second call in the same paint would report no
// movement. The first paint counts as moved. A clock set back counts as not moved but becomes the
// new reference.
bool CUIMessageBox::_clockMovedSinceLastPaint() {
    const double now = os::time();
    const bool moved = !_paintedAt || now > *_paintedAt;
    _paintedAt = now;
    return moved;
}

CUILangMessageBox::CUILangMessageBox(std::string_view caption, std::uint32_t captionId, std::string_view text,
                                     std::uint32_t textId, int life, bool markCaption)
    : CUIMessageBox(caption, text, life, markCaption), _captionId(captionId), _textId(textId) {}

std::string CUILangMessageBox::getText() {
    return lang::textOr(_textId, literalText());
}

std::string CUILangMessageBox::getCaption() {
    return lang::textOr(_captionId, literalCaption());
}

}  // namespace ui
