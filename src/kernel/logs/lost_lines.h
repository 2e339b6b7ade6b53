#pragma once
/// The lines of one log that could not be written, so that a log falls silent only while its writes fail.
///
/// A log goes on trying with every line while its file or device refuses them (a full disk); the first line that
/// goes through again is preceded by one that says how many were lost meanwhile. Each log frames that notice in its
/// own line form. A log that goes on in a file whose last line an earlier run left open (cut by a full disk, the
/// process ended before the disk took lines again) begins on a line of its own, so that two runs never read as one.
/// Not locked: the log's owner writes from one thread or under its own lock.
#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace logs {

/// The number of line ends in a text, for the lines of a block written at once.
std::size_t lineCount(std::string_view text);

/// What became of one write.
enum class Written {
    All,
    Nothing,
    Part,  ///< the start of it may have reached the log: a line cut short
};

class LostLines {
public:
    /// @param lineEnd the log's line end
    explicit LostLines(std::string_view lineEnd = "\n") : _lineEnd(lineEnd) {}

    /// Writes `text` (`lines` whole lines of the log) through `put`, which tells what became of it; after a loss, the
    /// notice that `frame` makes of the count goes first, on a line of its own. A text that fails, or whose notice
    /// fails, is counted as lost, the part of a line at its end as one line more. @return whether `text` was written
    template <class Put, class Frame>
    bool write(std::string_view text, Put&& put, Frame&& frame, std::size_t lines = 1) {
        if (_count > 0) {
            // A line left open, by a text without its end, a failed write that cut it short or an earlier run, is
            // ended first.
            const std::string notice = (_midLine || _lineEndDue ? _lineEnd : std::string()) + frame(_count);
            if (!_took(notice, put(std::string_view(notice)))) return _lose(text, lines);
            _count = 0;
            _openLineLost = false;
        } else if (_lineEndDue) {
            const std::string ended = _lineEnd + std::string(text);
            return _took(ended, put(std::string_view(ended))) || _lose(text, lines);
        }
        return _took(text, put(text)) || _lose(text, lines);
    }
    /// The log goes on in a file as it found it, `endsWithinLine` when its last byte is no line end. A line left
    /// open that this log did not leave so itself (an earlier run's, cut short) is ended before the log's next line.
    void fileFound(bool endsWithinLine) { _lineEndDue = endsWithinLine && !_midLine; }
    /// `fileFound` for the file at `path`, the first time the log writes there: again only after it wrote elsewhere.
    void lookAt(std::string_view path);
    /// Whether the log's next write begins with a line end for a line that it found open.
    bool lineEndDue() const { return _lineEndDue; }
    /// Counts whole lines that never came to be written (a file that did not open).
    void lose(std::size_t lines = 1) { _count += lines; }
    /// Counts a text that never came to be written as a failed write counts it.
    void lose(std::string_view text) { _lose(text, lineCount(text)); }
    /// The log goes on in a file begun anew (new or emptied): no line of it is left open.
    void fileBegunAnew() {
        _midLine = false;
        _lineEndDue = false;
    }
    /// Lines lost since the last line written.
    std::size_t count() const { return _count; }

private:
    bool _took(std::string_view text, Written written) {
        // Whatever part of it went through began with the line end that was due.
        if (written != Written::Nothing) _lineEndDue = false;
        if (written == Written::Part) _midLine = true;
        if (written != Written::All) return false;
        if (!text.empty()) _midLine = !text.ends_with('\n');
        return true;
    }
    /// A part of a line lost costs that line once, however many of its parts are lost before a notice tells of it.
    bool _lose(std::string_view text, std::size_t lines) {
        if (!text.empty()) {
            const bool continuesLostLine = _openLineLost;
            _openLineLost = !text.ends_with('\n');
            if (_openLineLost) ++lines;
            if (continuesLostLine && lines > 0) --lines;
        }
        _count += lines;
        return false;
    }

    std::string _lineEnd;
    std::size_t _count = 0;
    bool _midLine = false;       ///< the log may end within a line: a text without its end, or a failed write's start
    bool _openLineLost = false;  ///< the text lost last ended within a line, which is counted already
    bool _lineEndDue = false;    ///< the file was found ending within a line that this log did not leave open
    std::string _lookedAt;       ///< the file that `lookAt` looked at last
};

/// Whether the file at `path` ends within a line: its last byte is there and is no line feed.
bool endsWithinLine(std::string_view path);

/// Writes text to an open file and tells what became of it: on a failure, whether the file grew by part of it.
Written writeTold(platform::fs::File& file, std::string_view text);
/// Writes text to a stream's buffer and flushes it, and tells what became of it: a flush that fails may have left
/// part of it.
Written putInto(std::streambuf* buffer, std::string_view text);
inline Written putInto(std::ostream& out, std::string_view text) {
    return putInto(out.rdbuf(), text);
}

/// Appends text to a diagnostic log's open file, after lost lines their notice first, as a line of its own, and on a
/// line of its own where the file was found ending within a line; with `toDisk` each write is flushed to the disk.
/// Each write's outcome goes to `kernel::noteLogWrite` under `path`.
/// @return whether the text was written
bool appendLogText(platform::fs::File& file, std::string_view path, std::string_view text, LostLines& lost,
                   bool toDisk = false);

/// As above, for a log whose file is opened anew for each write or run of writes: the count is kept by the path for
/// the whole run. Any thread.
bool appendLogText(platform::fs::File& file, std::string_view path, std::string_view text);
/// Opens the log for appending, appends the text and closes it, as above; a file that does not open loses the text's
/// lines. Any thread. @return whether the text was written
bool appendToLog(std::string_view path, std::string_view text);
/// As above, for a log that moves on from file to file (rotated to a new name): its caller keeps the count, which
/// goes with the log to its next file, and calls from one thread at a time.
bool appendToLog(std::string_view path, std::string_view text, LostLines& lost);
/// Forgets the counts kept by path and the files they looked at (a new system in the same process, in new files).
void forgetLogsByPath();

/// The notice's words: "12 lines lost while the log could not be written" ("1 line lost ...").
std::string lostLinesText(std::size_t count);

}  // namespace logs
