/*
 * Follows the system's console file as it grows, picks out its error lines and turns them into a
 * report for the user. A look reads the bytes added since the last one, cuts them into whole lines
 * and hands them to `_take`, which keeps the errors and recognizes the texts that mean a failure.
 * The first failure is final: it takes a copy of the errors kept so far, and later looks read
 * nothing more. `printStartFailure` prints those lines with the cause that `likelyCause` finds for
 * them in a fixed table.
 */
#include "host/start_failure.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "host/screen_text.h"

namespace host {
namespace {

// The level prefixes of the system's error and fatal lines.
constexpr std::array<std::string_view, 2> kErrorMarks = {"[ERROR] ", "[*** FATAL ***] "};
// The lines with which the start sequence ends in its failure loop, and the wizard's route loading fails.
constexpr std::array<std::string_view, 2> kStartFailed = {"!!!!  INIT FAIL", "EXCEPTION: CSysmProcess: "};
constexpr std::string_view kRouteLoadFailed = "(LoadStorProc): loading storage FAIL";
/// What a text of the system's lines says of the installation.
struct Cause {
    std::string_view text;
    std::string_view cause;
};
// The order is a ranking, since `likelyCause` takes the first entry that occurs in any line,
// whatever the order of the lines. A line with both "Empty SchedBnd.dat" and ".dat !" must meet
// the narrower entry first, so a general text belongs below the special ones that it covers.
constexpr std::array kCauses = {
    Cause{"NOT find id schedule",
          "the route has no timetable for this train number and no default run (a timetable of a train 10001 to "
          "10999)"},
    Cause{"CRC",
          "a file of the route database does not match the check value that dbdescr.dat holds for it (cut "
          "short, or changed since the database was written)"},
    Cause{"dbdescr", "the route database's list of files (dbdescr.dat, dbdescr2.dat) is missing or cannot be read"},
    Cause{"cant open dictionary file",
          "the CAN units' object dictionaries are missing (the folder tovuicts, three levels above bin)"},
    Cause{"старый формат БД",
          "a file of the route database does not match the check value that dbdescr.dat holds "
          "for it, and the header's first number (0) takes that for a database of an older format"},
    Cause{"can not find first or last station",
          "the first or last station of the route's division (wd.dat) is not among the stops of its parts, or a "
          "stop names a station that Stations.dat lacks"},
    Cause{"is in use: another system listens there",
          "another system on this machine listens on the UDP port of the link to the other locomotive or train; a "
          "second pair beside a running one needs ports of its own: sport<n> and cport<n> in driver.ini (README, "
          "the pair section)"},
    Cause{"Cannot load default strings",
          "the language tables' folder, langs beside bin (../langs from the working directory), holds no readable "
          "lang_19h.txt, the table of the default language's texts"},
    Cause{"Unknown tcpcan interface index",
          "a CAN link of driver.ini names no interface of its CAN gateway: with \"adapter TCP\" (or TCP:ADDRESS) "
          "the link needs \"adapter_channel 0\" to 3 (\"adapter_klub_channel\" for the KLUB-U link)"},
    Cause{"Empty SchedBnd.dat",
          "the route database holds no timetable (SchedBnd.dat is empty): the system starts only on a database with "
          "one"},
    Cause{".dat !", "a table of the route database is empty (the file that the line names)"},
    Cause{"Damaged file", "a file of the route (in its database, or a route file) cannot be read whole"},
    Cause{"Can not open file", "a file of the route database is missing"},
    Cause{"Can't open file", "a file of the route database is missing"},
};

/// The error lines kept: the first ones say why; a failure loop repeats its own.
constexpr std::size_t kLinesKept = 12;

bool holds(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

}  // namespace

std::string describe(StartFailure::Kind kind) {
    return kind == StartFailure::Kind::Start ? "the system did not start" : "the route did not load";
}

std::string likelyCause(const StartFailure& failure) {
    for (const auto& [text, cause] : kCauses)
        if (std::ranges::any_of(failure.lines, [&](const std::string& line) { return holds(line, text); }))
            return std::string(cause);
    return {};
}

void printStartFailure(std::ostream& out, std::string_view program, const StartFailure& failure,
                       const std::filesystem::path& console) {
    out << program << ": " << describe(failure.kind) << "; its console " << console.string() << " says:\n";
    for (const auto& line : failure.lines) out << "  " << line << '\n';
    if (const auto cause = likelyCause(failure); !cause.empty()) out << "  likely cause: " << cause << '\n';
    // With "DEBUG.ini" and "LogFileOut = on" the system also keeps its whole log beside the console.
    std::error_code ec;
    // With the error code, a missing log is simply no regular file and throws nothing. For a
    // console given as a bare file name the parent is empty, and the log is sought in the working
    // directory.
    if (const auto log = console.parent_path() / "log.log"; std::filesystem::is_regular_file(log, ec))
        out << "  its log " << log.string() << " holds the whole run\n";
}

// What the file already holds was written before this watch and is skipped. When its size cannot
// be had, as for a file that does not exist yet, `_offset` stays 0 and the file is read from its
// beginning.
ConsoleWatch::ConsoleWatch(std::filesystem::path file) : _file(std::move(file)) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(_file, ec);
    if (!ec) _offset = size;
}

ConsoleWatch::~ConsoleWatch() {
    if (_fd >= 0) ::close(_fd);
}

const std::optional<StartFailure>& ConsoleWatch::look() {
    if (_failure) return _failure;
    // The file stays open once it is there: a host looks several times a second, and a look at an open file costs
    // no walk along its path.
    if (_fd < 0) _fd = ::open(_file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // The size check also guards the subtraction below: it is unsigned, and a file shorter than
    // `_offset` would give a huge length.
    if (_fd < 0 || ::fstat(_fd, &status) != 0 || static_cast<std::uintmax_t>(status.st_size) <= _offset)
        return _failure;
    std::string added(static_cast<std::uintmax_t>(status.st_size) - _offset, '\0');
    // A read may bring fewer bytes than asked for, or fail. `_offset` advances only by what came,
    // so the next look fetches the rest.
    const ssize_t read = ::pread(_fd, added.data(), added.size(), static_cast<off_t>(_offset));
    added.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    _offset += added.size();
    _partial += added;
    std::size_t begin = 0;
    // From "abc\nde" the line "abc" is taken, and "de" waits in `_partial` for its end in a later
    // look. The loop stops at the line that sets the failure.
    for (std::size_t end; (end = _partial.find('\n', begin)) != std::string::npos && !_failure; begin = end + 1)
        _take(_partial.substr(begin, end - begin));
    _partial.erase(0, _failure ? _partial.size() : begin);
    return _failure;
}

void ConsoleWatch::_take(const std::string& raw) {
    std::string line = textToUtf8(raw);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const bool error = std::ranges::any_of(kErrorMarks, [&](auto mark) { return holds(line, mark); });
    // A failure text in a line without an error mark does not count.
    if (!error) return;
    // A full list or a repeated line keeps the line out of the report only; the tests below still
    // see it. A thirteenth different error line can thus set the failure without standing among
    // its lines.
    if (_errors.size() < kLinesKept && std::ranges::find(_errors, line) == _errors.end()) _errors.push_back(line);
    if (std::ranges::any_of(kStartFailed, [&](auto text) { return holds(line, text); }))
        _failure = StartFailure{StartFailure::Kind::Start, _errors};
    else if (holds(line, kRouteLoadFailed))
        _failure = StartFailure{StartFailure::Kind::RouteLoad, _errors};
}

}  // namespace host
