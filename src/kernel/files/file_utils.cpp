/*
 * Lists, prints, copies and deletes files named by a path or by a mask whose last part is a
 * pattern. The listing functions share one search, which splits the mask, asks the platform for
 * the matching names and adds size and time to each. They differ in the order of the entries, in
 * the text made from them, and in whether they clear the caller's list or append to it. Failures
 * come back as false, a lower count or missing output.
 */
#include "kernel/files/file_utils.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "kernel/time/calendar.h"
#include "kernel/util/format.h"
#include "platform/files.h"

namespace os {

namespace fs = platform::fs;

namespace {

constexpr std::size_t kCopyChunk = 999;           // bytes
constexpr std::size_t kLongestPrintedLine = 254;  // characters
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint32_t kJulianDayOf1970 = 2440588;

struct Mask {
    std::string directory;  ///< with its trailing separator, as written; empty for the current directory
    std::string pattern;
};

// Cuts after the last separator of either kind: "logs\a*.txt" gives "logs\" and "a*.txt". The
// separator stays, so directory plus name is a usable path without further checks.
Mask splitMask(std::string_view mask) {
    const auto cut = mask.find_last_of("\\/");
    if (cut == std::string_view::npos) return {"", std::string(mask)};
    return {std::string(mask.substr(0, cut + 1)), std::string(mask.substr(cut + 1))};
}

/// Local time of a moment in seconds since 1970, with the offset of the local clock now (a file written on the other
/// side of a daylight-saving change shows an hour off, as only the current offset is known here).
platform::LocalTime localTimeOf(std::int64_t epochSeconds) {
    const platform::LocalTime now = platform::localTime();
    const std::int64_t nowUtc = platform::calendarSeconds();
    const std::int64_t nowLocal =
        (static_cast<std::int64_t>(dateToDayNumber(now.year, now.month, now.day)) - kJulianDayOf1970) * kSecondsPerDay +
        now.hour * 3600 + now.minute * 60 + now.second;
    const std::int64_t offset = (nowLocal - nowUtc + 450) / 900 * 900;  // whole quarter hours
    const std::int64_t local = epochSeconds + offset;
    std::int64_t days = local / kSecondsPerDay;
    std::int64_t second = local % kSecondsPerDay;
    // Division rounds towards zero, so a moment before 1970 leaves a negative rest. For -1 s, day
    // 0 and second -1 become day -1 and second 86399.
    if (second < 0) {
        second += kSecondsPerDay;
        --days;
    }
    platform::LocalTime t{};
    dayNumberToDate(static_cast<std::uint32_t>(days + kJulianDayOf1970), t.year, t.month, t.day);
    // Sunday is 0. Day 0 gives 4, Thursday; adding 7 keeps the sum positive for earlier days, so
    // day -1 gives 3, Wednesday.
    t.dayOfWeek = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    t.hour = static_cast<int>(second / 3600);
    t.minute = static_cast<int>(second % 3600 / 60);
    t.second = static_cast<int>(second % 60);
    return t;
}

struct Found {
    std::string name;
    bool directory;
    std::uint32_t size;
    platform::LocalTime time;
};

/// Every entry that matches, files and directories, in name order.
std::vector<Found> search(std::string_view mask, int filter) {
    const Mask m = splitMask(mask);
    const std::string directory = m.directory.empty() ? "." : m.directory;
    std::vector<Found> found;
    const auto add = [&](bool directories) {
        for (auto& name : fs::list(directory, m.pattern, directories)) {
            // Built from the directory as the caller wrote it, not from the "." used for the
            // search, and before the name is moved away below.
            const std::string path = m.directory + name;
            // An entry whose size or time cannot be read stays in the result, with size 0 or the
            // time of second 0.
            const auto size = directories ? 0 : fs::fileSize(path).value_or(0);
            found.push_back({std::move(name), directories, static_cast<std::uint32_t>(size),
                             localTimeOf(fs::modificationTime(path).value_or(0))});
        }
    };
    // Each kind is left out only when the filter names the other one, so any other filter value
    // finds both.
    if (filter != static_cast<int>(EntryFilter::Files)) add(true);
    if (filter != static_cast<int>(EntryFilter::Directories)) add(false);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    return found;
}

// Makes two spellings of a path comparable: a relative path is put behind the current directory,
// and "a/./b/../c" becomes "a/c". This works on the text alone and does not need the file to
// exist.
std::string normalised(std::string_view path) {
    std::filesystem::path p(fs::hostPath(path));
    if (p.is_relative()) p = std::filesystem::path(fs::currentDirectory()) / p;
    return p.lexically_normal().string();
}

DirEntry entryOf(const Found& f) {
    DirEntry e;
    // The first dot divides the name: "a.tar.gz" gives "a" and "tar.gz". Without a dot the
    // extension is one blank, which sorts before letters and digits.
    const auto dot = f.name.find('.');
    e.name = f.name.substr(0, dot);
    e.extension = dot == std::string::npos ? " " : f.name.substr(dot + 1);
    e.directory = f.directory;
    e.size = f.directory ? 0 : f.size;
    e.timeText = fileTimeToString(f.time);
    return e;
}

}  // namespace

// Makes one level only: the parent must already be a directory, and a path that exists in any form
// counts as failure.
bool createDirectory(std::string_view path) {
    if (fs::exists(path)) return false;
    std::string parent = splitMask(path).directory;
    if (!parent.empty() && parent.size() > 1) parent.pop_back();  // without the trailing separator, but keep a root
    if (!parent.empty() && !fs::isDirectory(parent)) return false;
    return fs::makeDirectory(path);
}

bool removeDirectory(std::string_view path) {
    return fs::removeDirectory(path);
}

bool setCurrentDirectory(std::string_view path) {
    return fs::setCurrentDirectory(path);
}

std::string getCurrentDirectory() {
    return fs::currentDirectory();
}

bool moveFile(std::string_view from, std::string_view to) {
    return fs::moveFile(from, to, false);
}

bool copyFile(std::string_view from, std::string_view to) {
    fs::File source;
    // The source is opened first, so a missing source leaves an existing target untouched.
    if (!source.open(from, fs::File::Mode::Read)) return false;
    // Opening the target for writing would empty the source when both are one file.
    if (fs::exists(to) && normalised(from) == normalised(to)) return false;
    fs::File target;
    if (!target.open(to, fs::File::Mode::Write)) return false;
    char chunk[kCopyChunk];
    for (;;) {
        // A file of 2500 bytes can go over as 999, 999 and 502 bytes; a read of 0 then marks the
        // end, and a negative one an error.
        const std::int64_t got = source.read(chunk, sizeof chunk);
        if (got < 0) return false;
        if (got == 0) break;
        if (!target.write(chunk, static_cast<std::size_t>(got))) return false;
    }
    // The result of closing decides, so a failure that shows only there also makes the copy fail.
    return target.close();
}

int deleteFiles(std::string_view mask) {
    const Mask m = splitMask(mask);
    int deleted = 0;
    // The search has finished its list before the first removal, so deleting does not disturb it.
    // Directories are left out, and a file that cannot be removed is skipped and not counted.
    for (const auto& f : search(mask, static_cast<int>(EntryFilter::Files)))
        if (fs::removeFile(m.directory + f.name)) ++deleted;
    return deleted;
}

void printTextFile(std::ostream& out, std::string_view fileName) {
    const auto text = fs::readFile(fileName);
    if (!text) return;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // An end of line at the very end of the text leaves nothing over, so no extra empty line
        // is printed.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Measured without the carriage return. A line of 255 characters is printed as its first
        // 254 and ends the whole output; one of 254 passes whole.
        if (line.size() > kLongestPrintedLine) {
            out << line.substr(0, kLongestPrintedLine) << '\n';
            return;
        }
        out << line << '\n';
    }
}

// The two leading blanks separate columns: the name listings append this text directly behind
// "Bytes" or a single group of blanks. With a four-digit year it has 22 characters, more than the
// widths of 20 and 12 used for it, so those add no padding.
std::string fileTimeToString(const platform::LocalTime& t) {
    return util::format("  %02d.%02d.%d  %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
}

std::string FileInfo::toString() const {
    return util::format("%s %-20s %-15s %8u %20s", _directory ? "d" : "-", _longName.c_str(), _shortName.c_str(), _size,
                        fileTimeToString(_time).c_str());
}

// Directories come first, by name. Files follow by extension, then name, then size with the larger
// first, so "b.cfg" stands before "a.log".
bool DirEntry::operator<(const DirEntry& other) const {
    // std::string compares char_traits<char>, which orders bytes as unsigned values.
    if (directory) return !other.directory || name < other.name;
    if (other.directory) return false;
    if (extension != other.extension) return extension < other.extension;
    if (name != other.name) return name < other.name;
    return size > other.size;
}

std::string DirEntry::toString() const {
    if (directory) return util::format("%-20s <DIR>\t%7d\t%12s", name.c_str(), 0, timeText.c_str());
    return util::format("%-20s %-3s\t%7u\t%12s", name.c_str(), extension.c_str(), size, timeText.c_str());
}

// Appends to `found`, so the results of several masks can be gathered in one list.
void findFiles(std::vector<FileInfo>& found, std::string_view mask) {
    for (auto& f : search(mask, static_cast<int>(EntryFilter::Both)))
        found.emplace_back(std::move(f.name), f.size, f.directory, f.time);
}

std::string filesToString(const std::vector<FileInfo>& files) {
    std::string text;
    for (const auto& f : files) text += f.toString() + "\n";
    return text;
}

// Argument-dependent lookup finds this operator from outside the namespace, because the element
// type belongs to `os`.
std::ostream& operator<<(std::ostream& out, const std::vector<FileInfo>& files) {
    return out << filesToString(files);
}

void findEntries(std::vector<DirEntry>& found, std::string_view mask, int filter) {
    for (const auto& f : search(mask, filter)) found.push_back(entryOf(f));
}

void listEntries(std::vector<DirEntry>& found, std::string_view mask, int filter) {
    found.clear();
    findEntries(found, mask, filter);
}

void listDirectoryNames(std::vector<std::string>& lines, std::string_view mask) {
    lines.clear();
    for (const auto& f : search(mask, static_cast<int>(EntryFilter::Directories)))
        lines.push_back(util::format("%-25s", f.name.c_str()) + "         <DIR>  " + fileTimeToString(f.time));
}

void listFileNames(std::vector<std::string>& lines, std::string_view mask) {
    lines.clear();
    for (const auto& f : search(mask, static_cast<int>(EntryFilter::Files)))
        lines.push_back(util::format("%-25s%10u Bytes", f.name.c_str(), f.size) + fileTimeToString(f.time));
}

// The search order by whole name is replaced here by the order of `DirEntry`, which groups files
// by extension.
void listSorted(std::vector<std::string>& lines, std::string_view mask) {
    lines.clear();
    std::vector<DirEntry> entries;
    findEntries(entries, mask, static_cast<int>(EntryFilter::Both));
    std::sort(entries.begin(), entries.end());
    for (const auto& e : entries) lines.push_back(e.toString());
}

void printListing(std::ostream& out, std::string_view mask) {
    std::vector<std::string> lines;
    listSorted(lines, mask);
    for (const auto& line : lines) out << line << '\n';
}

}  // namespace os
