#include "kernel/logs/outputs.h"

#include <iostream>
#include <streambuf>

#include "kernel/logs/log_registry.h"
#include "kernel/logs/switched_output.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "platform/files.h"

namespace logs {
namespace {

constexpr std::string_view kLogFileName = "log.log";
constexpr std::string_view kLevelsSection = "Logs";

/// A text-mode output file: line feeds are written as CR LF, as on the locomotive's computer; the text is handed to
/// the file at each flush (every log line ends with one).
class TextFileBuf : public std::streambuf {
public:
    bool open(const std::string& path) { return _file.open(path, platform::fs::File::Mode::Append); }
    bool isOpen() const { return _file.isOpen(); }
    void close() {
        sync();
        _file.close();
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
        const bool written = _file.isOpen() && _file.write(_pending);
        _pending.clear();
        return written ? 0 : -1;
    }

private:
    platform::fs::File _file;
    std::string _pending;
};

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
