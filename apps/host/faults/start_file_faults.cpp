#include "host/faults/start_file_faults.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "host/faults/screen_texts.h"
#include "kernel/settings/ini_file.h"

namespace host::faults {
namespace {

/// What the start screen shows once the start has read the settings.
constexpr const char* kStartScreen = "система автоведения";
/// The errors on which the system's start stops for a route database or a language table that it cannot use, as
/// the screen's first row shows them, cut to its width: only these tell the driver why he cannot go on.
constexpr std::string_view kStartErrors[] = {"ошибка dbdescr.dat", "ошибка CRC в БД", "старый формат БД!",
                                             "Can't open file ",   "Empty ",          "Damaged file ",
                                             "Cannot load default"};
/// Bytes of garbage that replace a start file of none.
constexpr std::size_t kLeastGarbage = 64;

bool isStartError(std::string_view row) {
    return std::ranges::any_of(kStartErrors, [row](std::string_view e) { return row.starts_with(e); });
}

}  // namespace

bool StartFileFaults::takes(const Fault& fault) const {
    return fault.kind == Kind::StartFileDamaged || fault.kind == Kind::FileReadFails;
}

void StartFileFaults::inject(const Fault& f, const TraceSample& /*s*/, double /*now*/) {
    if (f.kind == Kind::StartFileDamaged) _damage(f);
}

/// A start file cut short at a byte inside a line of its content (a cut just after a line end leaves a shorter
/// file that no reader can tell from a whole one), or replaced by as many random bytes; the power cut of the same
/// moment ends the run, and the next start reads it.
void StartFileFaults::_damage(const Fault& f) {
    const std::string path = startFilePath(f.file);
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    Random random(f.garbage);
    std::string damaged;
    // What follows the last line of a file rewritten in place, or the zero byte that ends a save, is no content.
    const std::size_t content = text.find_last_not_of(std::string(" \r\n\0", 4)) + 1;
    if (f.damage == Damage::CutShort && content > 1) {
        auto cut = static_cast<std::size_t>(random.between(1, static_cast<std::int64_t>(content) - 1));
        while (cut > 1 && (text[cut - 1] == '\n' || text[cut - 1] == '\r')) --cut;
        damaged = text.substr(0, cut);
    } else {
        damaged.resize(std::max(text.size(), kLeastGarbage));
        for (char& c : damaged) c = static_cast<char>(random.next());
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    _trip.report.line(fmt::format("seen {}: {} of {} bytes{}", f.file, damaged.size(), text.size(),
                                  text.empty() ? " (there was none: random bytes)" : ""));
}

void StartFileFaults::watch(const TraceSample& /*s*/) {
    // The copy the start read, once the start screen shows that it has, before a save moves it on (the first comes
    // 5 s after a change).
    if (!_copyAtStart && _trip.shows(kStartScreen)) {
        _copyAtStart = kernel::mainSettings().getCopy();
        _storage.startHasRead();
    }
    if (_trip.driving) return;
    if (const auto file = fileInFault(); file && _trip.shows(kDamagedFiles) && _trip.shows(*file)) _damageTold = true;
}

std::optional<std::string> StartFileFaults::fileInFault() const {
    return _trip.plan.damagedFile ? _trip.plan.damagedFile : _trip.plan.unreadableFile;
}

std::optional<std::string> StartFileFaults::endedByTheFault() const {
    const auto file = fileInFault();
    if (!file || _trip.driving || !(*file == "wd.dat" || file->starts_with("lang_"))) return std::nullopt;
    if (_damageTold)
        return fmt::format("{} {}, the driver told: \"{}\" and the file on the start screen", *file, how(),
                           kDamagedFiles);
    std::string error = _trip.cab.screen()[0];
    error.erase(error.find_last_not_of(' ') + 1);
    if (_copyAtStart || !isStartError(error)) return std::nullopt;
    return fmt::format("{} {}, the driver told: the start stopped on \"{}\"", *file, how(), error);
}

}  // namespace host::faults
