#include "kernel/console/line_editor.h"

#include <algorithm>
#include <charconv>

#include "kernel/util/text.h"
#include "platform/files.h"
#include "platform/misc.h"

namespace {

// The terminal's cursor controls.
constexpr std::string_view kCursorLeft = "\x1b[D";
constexpr std::string_view kCursorRight = "\x1b[C";
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
constexpr std::int64_t kSequenceGap = 50;  // ms: an Escape not followed this soon is the Escape key
constexpr int kDefaultRows = 24;

}  // namespace

void CCmdHistory::add(const std::string& line) {
    if (util::stripBlanks(line).empty()) return;
    if (const auto it = std::find(_entries.begin(), _entries.end(), line); it != _entries.end()) _entries.erase(it);
    _entries.push_front(line);
    _recall = 0;
}

std::string CCmdHistory::next() {
    if (_recall >= _entries.size()) {
        _recall = 0;
        return {};
    }
    return _entries[_recall++];
}

void CCmdHistory::load(std::string_view fileName) {
    const auto text = platform::fs::readFile(fileName);
    if (!text) return;
    std::string_view rest = *text;
    for (;;) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kLongestLoadedLine) {  // the read that cuts a long line is the last
            _entries.emplace_back(line.substr(0, kLongestLoadedLine));
            break;
        }
        if (end == std::string_view::npos) {
            if (!line.empty()) _entries.emplace_back(line);
            _entries.emplace_back();  // the read that meets the end of the file adds its empty line too
            break;
        }
        _entries.emplace_back(line);
        rest.remove_prefix(end + 1);
    }
    _recall = 0;
}

void CCmdHistory::save(std::string_view fileName) const {
    std::string text;
    const std::size_t looked = std::min(_entries.size(), kSavedEntries);
    for (std::size_t i = 0; i < looked; ++i)
        if (!util::isBlank(_entries[i])) text += _entries[i] + "\n";
    platform::fs::writeFileAtomic(fileName, text);
}

CCmdHistory& theCmdHistory() {
    static CCmdHistory history;
    return history;
}

namespace os {

ConsoleKey readKey(const std::function<std::optional<unsigned char>(std::int64_t)>& readByte) {
    const auto first = readByte(-1);
    if (!first) return {ConsoleKey::Enter};  // the input ended: the line is what it is
    const unsigned char c = *first;
    if (c == '\r' || c == '\n') return {ConsoleKey::Enter};
    if (c == 8 || c == 0x7F) return {ConsoleKey::Backspace};
    if (c != 27) return c >= 1 && c <= 127 ? ConsoleKey{ConsoleKey::Character, static_cast<char>(c)} : ConsoleKey{};
    const auto second = readByte(kSequenceGap);
    if (!second) return {ConsoleKey::Escape};
    if (*second != '[' && *second != 'O') return {};
    const auto third = readByte(kSequenceGap);
    if (!third) return {};
    switch (*third) {
        case 'A':
            return {ConsoleKey::Up};
        case 'B':
            return {ConsoleKey::Down};
        case 'C':
            return {ConsoleKey::Right};
        case 'D':
            return {ConsoleKey::Left};
        case '3':
            return readByte(kSequenceGap) == '~' ? ConsoleKey{ConsoleKey::Delete} : ConsoleKey{};
        default:
            // Other sequences end in a byte from '@' to '~'; skip to it.
            for (auto b = third; b && (*b < '@' || *b > '~');) b = readByte(kSequenceGap);
            return {};
    }
}

void LineEditor::_erase() {
    _echo(std::string(_line.size() - _cursor, ' '));
    for (std::size_t i = 0; i < _line.size(); ++i) _echo("\b \b");
    _line.clear();
    _cursor = 0;
}

void LineEditor::_redrawFrom(std::size_t from) {
    _echo(kSaveCursor);
    _echo(std::string_view(_line).substr(from));
    _echo("  ");
    _echo(kRestoreCursor);
}

bool LineEditor::key(const ConsoleKey& key) {
    switch (key.kind) {
        case ConsoleKey::Escape:
        case ConsoleKey::Down:
            _erase();
            break;
        case ConsoleKey::Backspace:
            if (_cursor == 0) break;
            _line.erase(--_cursor, 1);
            _echo("\b");
            _redrawFrom(_cursor);
            break;
        case ConsoleKey::Delete:
            if (_cursor >= _line.size()) break;
            _line.erase(_cursor, 1);
            _redrawFrom(_cursor);
            break;
        case ConsoleKey::Enter:
            _echo("\n");
            if (!_line.empty()) _history.add(_line);
            return true;
        case ConsoleKey::Left:
            if (_cursor == 0) break;
            _echo(kCursorLeft);
            --_cursor;
            break;
        case ConsoleKey::Right:
            if (_cursor >= _line.size()) break;
            _echo(kCursorRight);
            ++_cursor;
            break;
        case ConsoleKey::Up:
            _erase();
            _line = _history.next();
            _echo(_line);
            _cursor = _line.size();
            break;
        case ConsoleKey::Character:
            _line.insert(_cursor, 1, key.character);
            _redrawFrom(_cursor);
            _echo(kCursorRight);
            ++_cursor;
            break;
        case ConsoleKey::Ignored:
            break;
    }
    return false;
}

int consoleInit() {
    platform::console::enterRaw();
    // The terminal's height as the shell exports it; a terminal that says nothing has the usual 24 rows.
    if (const auto lines = platform::environment("LINES")) {
        int rows = 0;
        const auto [end, error] = std::from_chars(lines->data(), lines->data() + lines->size(), rows);
        if (error == std::errc() && rows > 0) return rows;
    }
    return kDefaultRows;
}

void consoleCursorLeft() {
    platform::console::write(kCursorLeft);
}
void consoleCursorRight() {
    platform::console::write(kCursorRight);
}

bool consoleReadLine(std::string& line) {
    LineEditor editor(theCmdHistory(), [](std::string_view text) { platform::console::write(text); });
    bool ended = false;
    const auto readByte = [&](std::int64_t timeoutMs) {
        const auto b = platform::console::readByte(timeoutMs);
        if (!b && timeoutMs < 0) ended = true;
        return b;
    };
    while (!editor.key(readKey(readByte))) {
    }
    line = editor.line();
    return !ended;
}

}  // namespace os
