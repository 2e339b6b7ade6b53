#include "host/faults/writes_judge.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>

#include "host/faults/screen_texts.h"

namespace host::faults {
namespace {

/// The system's diagnostic logs, as the platform names them (lower case), but for the numbered ones below. A log
/// missing here is judged as a kept file: its failing writes, untold, break the invariant until it is added.
constexpr std::array<std::string_view, 14> kDiagnosticLogs = {
    "log.log",     "log.csv",      "jou.txt", "jou2.txt",  "r_calc.log", "correct.log", "gpscorr.txt",
    "coord_c.log", "sync_vel.log", "rbr.txt", "listf.txt", "seef.txt",   "tproc.log",   "schedeos.txt"};

/// Whether a name is a prefix, a number and a suffix: the simulation-data logs "rasp0000.log" on, which move on to
/// the next number, and the journal's files "j12.txt" moved aside.
bool isNumbered(std::string_view file, std::string_view prefix, std::string_view suffix) {
    if (file.size() <= prefix.size() + suffix.size() || !file.starts_with(prefix) || !file.ends_with(suffix))
        return false;
    const std::string_view number = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    return std::ranges::all_of(number, [](unsigned char c) { return std::isdigit(c) != 0; });
}

/// Whether a storage fault refuses the writes of a file, named as the platform counts it.
bool refuses(const Fault& f, const std::string& file) {
    return f.kind == Kind::DiskFull || std::ranges::equal(f.file, file, [](unsigned char a, unsigned char b) {
               return std::tolower(a) == std::tolower(b);
           });
}

/// Program s since when the writes of a file have failed without a break up to `from`: faults that refuse them
/// and overlap each other are one spell, through which the system tells one failing, not one for each fault.
double spellStart(const std::string& file, double from, const std::vector<StorageWatch>& underWay,
                  const std::vector<StorageWatch>& ended) {
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto* list : {&underWay, &ended})
            for (const auto& w : *list)
                if (refuses(w.fault, file) && w.start < from && w.end >= from) {
                    from = w.start;
                    moved = true;
                }
    }
    return from;
}

}  // namespace

bool isKeptFile(std::string_view file) {
    return std::ranges::find(kDiagnosticLogs, file) == kDiagnosticLogs.end() && !isNumbered(file, "rasp", ".log") &&
           !isNumbered(file, "j", ".txt");
}

std::string logWritesText(const WritesTold& told) {
    if (told.logWrites == 0) return {};
    return fmt::format(", and {} {} of the diagnostic logs, which the system does not tell", told.logWrites,
                       told.logWrites == 1 ? "write" : "writes");
}

void WritesJudge::readTheNotice(double t) {
    const bool read = _notice.read(t, _trip.shows(kWriteFailure) || _trip.shows(kWriteFailureCaption));
    if (read && _stands)
        _read.back().second = t;
    else if (read)
        _read.emplace_back(t, t);
    _stands = read;
}

bool WritesJudge::_toldWithin(double from, double until) const {
    return std::ranges::any_of(_read, [&](const auto& r) { return r.first <= until && r.second >= from; });
}

WritesTold WritesJudge::told(const StorageWatch& w, double until, const std::vector<StorageWatch>& underWay,
                             const std::vector<StorageWatch>& ended) const {
    WritesTold result{.writes = 0, .told = true};
    for (const auto& [file, count] : platform::sim::fileFaultCounts().writesOf) {
        const auto before = w.before.writesOf.find(file);
        const int refused = count - (before == w.before.writesOf.end() ? 0 : before->second);
        if (refused <= 0 || !refuses(w.fault, file)) continue;
        if (!isKeptFile(file)) {
            result.logWrites += refused;
            continue;
        }
        result.writes += refused;
        result.told = result.told && _toldWithin(spellStart(file, w.start, underWay, ended), until);
    }
    if (result.writes == 0) result.told = _toldWithin(w.start, until);
    return result;
}

void WritesJudge::judge(const StorageWatch& w, double t, const std::vector<StorageWatch>& underWay,
                        const std::vector<StorageWatch>& ended) {
    const WritesTold told = this->told(w, t, underWay, ended);
    _trip.report.line(fmt::format("seen {}: {} writes refused, the driver {}{}", describe(w.fault), told.writes,
                                  told.told ? "told" : "not told", logWritesText(told)));
    if (told.writes > 0 && !told.told)
        _trip.breaks("writes", fmt::format("{} writes refused in {} and the driver was not told", told.writes,
                                           describe(w.fault)));
}

}  // namespace host::faults
