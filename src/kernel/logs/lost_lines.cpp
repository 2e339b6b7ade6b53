#include "kernel/logs/lost_lines.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <optional>

#include "kernel/files/file_faults.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/lock.h"

namespace logs {
namespace {

/// The lost lines of the logs that are opened anew for each write, by path; `lock` is held while one of them writes.
struct LogsByPath {
    os::CCriticalSection lock;
    std::map<std::string, LostLines, std::less<>> lost;
};

LogsByPath& logsByPath() {
    // Never destroyed: writers on any thread may log until the program ends.
    static auto* logs = new LogsByPath;
    return *logs;
}

LostLines& lostOf(LogsByPath& logs, std::string_view path) {
    const auto it = logs.lost.find(path);
    return it != logs.lost.end() ? it->second : logs.lost[std::string(path)];
}

}  // namespace

bool endsWithinLine(std::string_view path) {
    const std::optional<char> last = platform::fs::lastByte(path);
    return last && *last != '\n';
}

void LostLines::lookAt(std::string_view path) {
    if (path == _lookedAt) return;
    _lookedAt = std::string(path);
    fileFound(endsWithinLine(path));
}

std::string lostLinesText(std::size_t count) {
    return fmt::format("{} {} lost while the log could not be written", count, count == 1 ? "line" : "lines");
}

Written writeTold(platform::fs::File& file, std::string_view text) {
    const std::optional<std::uint64_t> before = file.size();
    if (file.write(text)) return Written::All;
    const std::optional<std::uint64_t> after = file.size();
    return before && after && *after == *before ? Written::Nothing : Written::Part;
}

Written putInto(std::streambuf* buffer, std::string_view text) {
    if (buffer == nullptr) return Written::Nothing;
    const auto size = static_cast<std::streamsize>(text.size());
    const std::streamsize taken = buffer->sputn(text.data(), size);
    const bool flushed = buffer->pubsync() == 0;
    if (taken == size && flushed) return Written::All;
    return taken == 0 && flushed ? Written::Nothing : Written::Part;
}

bool appendLogText(platform::fs::File& file, std::string_view path, std::string_view text, LostLines& lost,
                   bool toDisk) {
    const auto put = [&](std::string_view part) {
        Written written = writeTold(file, part);
        // Written whole but not flushed: the file ends at a line end all the same.
        if (written == Written::All && toDisk && !file.sync()) written = Written::Nothing;
        kernel::noteLogWrite(path, written == Written::All);
        return written;
    };
    lost.lookAt(path);
    // A notice or a line end is due: an empty file (the log moved on to it, or the old one removed since) has no line
    // left open.
    if ((lost.count() > 0 || lost.lineEndDue()) && file.size() == std::uint64_t{0}) lost.fileBegunAnew();
    return lost.write(
        text, put, [](std::size_t count) { return lostLinesText(count) + "\n"; }, lineCount(text));
}

bool appendLogText(platform::fs::File& file, std::string_view path, std::string_view text) {
    LogsByPath& logs = logsByPath();
    os::Lock lock(logs.lock);
    return appendLogText(file, path, text, lostOf(logs, path));
}

bool appendToLog(std::string_view path, std::string_view text) {
    LogsByPath& logs = logsByPath();
    os::Lock lock(logs.lock);
    return appendToLog(path, text, lostOf(logs, path));
}

bool appendToLog(std::string_view path, std::string_view text, LostLines& lost) {
    platform::fs::File file;
    if (!file.open(path, platform::fs::File::Mode::Append)) {
        kernel::noteLogWrite(path, false);
        lost.lose(text);
        return false;
    }
    const bool written = appendLogText(file, path, text, lost);
    if (file.close()) return written;
    // Closing is where some file systems tell of a failed write: the text counts as lost.
    kernel::noteLogWrite(path, false);
    if (written) lost.lose(text);
    return false;
}

void forgetLogsByPath() {
    LogsByPath& logs = logsByPath();
    os::Lock lock(logs.lock);
    logs.lost.clear();
}

std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

}  // namespace logs
