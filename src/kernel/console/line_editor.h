#pragma once
/// A small line editor for the text console: reads one command line key by key with cursor movement, insertion,
/// deletion and recall of earlier lines, echoes it, and keeps a history that can be loaded from and saved to a file.
/// The console is a raw terminal: keys arrive as bytes and escape sequences, and the echo moves the cursor with the
/// terminal's escape codes. Only characters 1 to 127 can be typed. One thread reads the console at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// The entered lines, most recent first, with a recall position for Up.
class CCmdHistory {
public:
    static constexpr std::size_t kLongestLoadedLine = 98;  // characters
    static constexpr std::size_t kSavedEntries = 12;

    /// A line that is not blank moves to the front (an equal entry is removed first); recall returns to the front.
    void add(const std::string& line);
    /// The entry at the recall position, moving towards older ones; past the oldest an empty line, and then the
    /// newest again.
    std::string next();
    /// Appends the file's lines at the older end (a line of more than 98 characters ends the loading after them; the
    /// end of the file adds one empty entry). Recall returns to the front.
    void load(std::string_view fileName);
    /// Writes the non-blank entries among the 12 newest, newest first, one a line.
    void save(std::string_view fileName) const;
    const std::deque<std::string>& entries() const { return _entries; }

private:
    std::deque<std::string> _entries;
    std::size_t _recall = 0;  ///< index into `_entries`; its size is the end
};

/// The one history of the console, built empty on first use.
CCmdHistory& theCmdHistory();

namespace os {

/// A key as the editor sees it.
struct ConsoleKey {
    enum Kind { Character, Escape, Backspace, Delete, Enter, Left, Right, Up, Down, Ignored };
    Kind kind = Ignored;
    char character = 0;
};

/// Reads one key from a byte source (wait limit in ms; nothing on time-out or end), turning the terminal's escape
/// sequences into keys: arrows, Delete, a lone Escape.
ConsoleKey readKey(const std::function<std::optional<unsigned char>(std::int64_t)>& readByte);

/// The editing of one line, with its echo written through `echo`.
class LineEditor {
public:
    LineEditor(CCmdHistory& history, std::function<void(std::string_view)> echo)
        : _history(history), _echo(std::move(echo)) {}
    /// Applies a key. @return true at Enter: the line is complete (and, when not empty, in the history)
    bool key(const ConsoleKey& key);
    const std::string& line() const { return _line; }
    std::size_t cursor() const { return _cursor; }

private:
    void _erase();
    /// Prints the line from `from` to its end and two blanks, with the cursor brought back where it was.
    void _redrawFrom(std::size_t from);

    CCmdHistory& _history;
    std::function<void(std::string_view)> _echo;
    std::string _line;
    std::size_t _cursor = 0;
};

/// Prepares the console (raw, unechoed input). @return the number of rows of the terminal
int consoleInit();
void consoleCursorLeft();
void consoleCursorRight();
/// Reads a line from the console until Enter, echoing it; a non-empty line goes into `theCmdHistory`.
/// @return false when the input ended before Enter
bool consoleReadLine(std::string& line);

}  // namespace os
