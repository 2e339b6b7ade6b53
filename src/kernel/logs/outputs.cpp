#include "kernel/logs/outputs.h"

#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "kernel/logs/log_registry.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/logs/switched_output.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "platform/files.h"

namespace logs {
namespace {

constexpr std::string_view kLogFileName = "log.log";
constexpr std::string_view kLevelsSection = "Logs";
constexpr int kStandardOutput = 1;  // descriptor numbers
constexpr int kStandardError = 2;

/// A text-mode output file: line feeds are written as CR LF, as on the locomotive's computer; the text is handed to
/// the file at each flush (every log line ends with one). A file that an earlier run left ending within a line gets
/// a line end before the first text that it takes. A file deleted while open (the service menu's log deletion) is
/// begun anew under its name at the next flush, so that the log does not go on into a file no one can read.
class TextFileBuf : public std::streambuf {
public:
    bool open(const std::string& path) {
        _lineEndDue = endsWithinLine(path);
        if (!_file.open(path, platform::fs::File::Mode::Append)) return false;
        _path = path;
        return true;
    }
    /// From its opening to its closing, also while its file is being begun anew.
    bool isOpen() const { return !_path.empty(); }
    void close() {
        sync();
        _file.close();
        _path.clear();
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (traits_type::to_char_type(c) == '\n') _pending.push_back('\r');
        _pending.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
        return n;
    }
    int sync() override {
        if (_pending.empty()) return 0;
        // Deleted while open, or not to be begun anew at the last try: opened again under its name, a new file
        // that no earlier run left within a line.
        if (!_path.empty() && (!_file.isOpen() || _file.isRemoved())) {
            _lineEndDue = false;
            (void)_file.open(_path, platform::fs::File::Mode::Append);
        }
        if (_lineEndDue) _pending.insert(0, "\r\n");
        const Written written = _file.isOpen() ? writeTold(_file, _pending) : Written::Nothing;
        if (written != Written::Nothing) _lineEndDue = false;
        _pending.clear();
        return written == Written::All ? 0 : -1;
    }

private:
    platform::fs::File _file;
    std::string _path;
    std::string _pending;
    bool _lineEndDue = false;  ///< the file was found ending within a line
};

/// The standard output or error as the system writes them: a write that fails (a full disk under the hosts'
/// console.txt) costs its text, counted, and never the stream, which would otherwise fall silent for the rest of the
/// run; the first text written again is preceded by the count of the lines lost. A console file that an earlier run
/// left ending within a line (cut by a full disk, the process ended before the disk took lines again) gets its first
/// line on a line of its own. Passes the text on at each line end and at each flush. Any thread: `_lock` guards the
/// text and the count.
class KeptLinesBuf final : public std::streambuf {
public:
    /// @param stream  the descriptor number of the standard stream that `target` writes to
    KeptLinesBuf(std::streambuf* target, int stream) : _target(target), _stream(stream) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        os::Lock lock(_lock);
        _pending.append(s, static_cast<std::size_t>(n));
        if (const std::size_t end = _pending.rfind('\n'); end != std::string::npos) {
            _pass(std::string_view(_pending).substr(0, end + 1));
            _pending.erase(0, end + 1);
        }
        return n;
    }
    int sync() override {
        os::Lock lock(_lock);
        if (!_pending.empty()) _pass(_pending);
        _pending.clear();
        return 0;
    }

private:
    void _pass(std::string_view text) {
        // Looked at again while a line end is due: the other standard stream, on the same file, may have ended the
        // line since.
        if (!_looked || _lost.lineEndDue()) {
            _looked = true;
            const std::optional<char> last = platform::fs::lastByteOfStandardStream(_stream);
            _lost.fileFound(last && *last != '\n');
        }
        _lost.write(
            text, [this](std::string_view part) { return putInto(_target, part); },
            [](std::size_t lost) { return lostLinesWarning(lost); }, lineCount(text));
    }

    std::streambuf* _target;
    int _stream;
    platform::Mutex _lock{"logs.console"};
    std::string _pending;  ///< the text since the last line end
    LostLines _lost;
    bool _looked = false;  ///< the stream's file was looked at for a line left open
};

/// The stream's text goes through a `KeptLinesBuf` from now on (once). @param number  its descriptor number
void keepLines(std::ostream& stream, int number) {
    if (dynamic_cast<KeptLinesBuf*>(stream.rdbuf()) != nullptr) return;
    // Never destroyed: static objects write to the standard streams until the program ends. Each is held here as
    // well, so that one whose stream has been given its own buffer back stays reachable rather than leaked.
    static auto* kept = new std::vector<KeptLinesBuf*>;
    kept->push_back(new KeptLinesBuf(stream.rdbuf(), number));
    stream.rdbuf(kept->back());
}

/// The file output: its buffer and stream live for the whole run; `_lock` guards switching it.
struct FileOutput {
    platform::Mutex lock{"logs.file"};
    TextFileBuf buffer;
    std::ostream stream{&buffer};
};

FileOutput& fileOutput() {
    static auto* output = new FileOutput;
    return *output;
}

}  // namespace

void attachConsole() {
    keepLines(std::cout, kStandardOutput);
    keepLines(std::cerr, kStandardError);
    CLogRegistry::instance().addSink(std::cout, false);
}

void setFileOutput(bool on) {
    FileOutput& out = fileOutput();
    switchOutput(
        out.lock, out.stream, on, false, [&] { return out.buffer.isOpen(); },
        [&] { return out.buffer.open(kernel::getPath(kernel::kPathLogs).append(kLogFileName)); },
        [&] { out.buffer.close(); });
}

bool isFileOutputOn() {
    return CLogRegistry::instance().hasSink(fileOutput().stream);
}

void readLevels() {
    const CIniFile& settings = kernel::mainSettings();
    for (int c = 0; c < kCategoryCount; ++c) {
        if (auto level = parseLevel(settings.getString(kLevelsSection, categoryName(c), "")))
            get(c).setThreshold(*level);
    }
}

void writeLevels() {
    CIniFile& settings = kernel::mainSettings();
    for (int c = 0; c < kCategoryCount; ++c)
        settings.setString(kLevelsSection, categoryName(c), levelName(get(c).getThreshold()));
}

}  // namespace logs
