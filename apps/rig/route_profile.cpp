/*
 * Turns the text tables of a route database into one gradient list. `routeProfile` picks the rows
 * of bind.dat that belong to the route, sorts them by place, reads each part file through
 * `readPart` and shifts its coordinates by the lengths of the parts before it. Both readers take
 * their rows through `numbers` and `count`, so a missing or non-numeric row ends in a
 * RouteProfileError and no partial list is returned.
 */
#include "rig/route_profile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

namespace rig {

namespace {

constexpr double kHundredthsPerPermille = 100.0;

std::ifstream openTable(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw RouteProfileError("cannot read " + path.string());
    return in;
}

/// The next line of a table as numbers; a line that is not numbers fails.
std::vector<double> numbers(std::istream& in, const std::filesystem::path& path) {
    std::string line;
    if (!std::getline(in, line)) throw RouteProfileError(path.string() + " ends early");
    std::istringstream fields(line);
    // The classic locale keeps the point as the decimal separator whatever the program's global
    // locale is.
    fields.imbue(std::locale::classic());
    std::vector<double> values;
    for (double value; fields >> value;) values.push_back(value);
    // Extraction also stops at text, but then short of the line's end: `12 km` leaves eof unset
    // and is refused, while trailing blanks or a carriage return are skipped and pass.
    if (!fields.eof() || values.empty()) throw RouteProfileError(path.string() + ": not a row of numbers: " + line);
    return values;
}

std::size_t count(std::istream& in, const std::filesystem::path& path) {
    const std::vector<double> row = numbers(in, path);
    // A negative value or a fraction is refused before the cast, which would cut 2.5 to 2; 0
    // passes and stands for an empty set.
    if (row.size() != 1 || row[0] < 0.0 || row[0] != std::floor(row[0]))
        throw RouteProfileError(path.string() + ": a count expected");
    return static_cast<std::size_t>(row[0]);
}

struct Part {
    double length = 0.0;            ///< m
    std::vector<Gradient> profile;  ///< from the part's start
};

/// A part file: its number, then sets of rows each led by its count, the profile first; the last row holds the length.
Part readPart(const std::filesystem::path& path) {
    std::ifstream in = openTable(path);
    numbers(in, path);  // the part's number
    Part part;
    for (std::size_t n = count(in, path); n > 0; --n) {
        const std::vector<double> row = numbers(in, path);
        if (row.size() != 2) throw RouteProfileError(path.string() + ": a profile row is a coordinate and a gradient");
        part.profile.push_back({row[0], row[1] / kHundredthsPerPermille});
    }
    std::string lastLine;
    // The sets after the profile are passed over: each line that is not blank replaces the one
    // before, so empty lines at the file's end do no harm.
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) lastLine = line;
    std::istringstream lastRow(lastLine);
    const std::vector<double> last = lastLine.empty() ? std::vector<double>{} : numbers(lastRow, path);
    if (last.size() < 2 || last[1] <= 0.0) throw RouteProfileError(path.string() + ": no length row at its end");
    part.length = std::floor(last[1]);
    return part;
}

}  // namespace

std::vector<Gradient> routeProfile(const std::filesystem::path& dataDir, int route) {
    const std::filesystem::path bindings = dataDir / "bind.dat";
    std::ifstream in = openTable(bindings);
    std::vector<std::tuple<int, int>> parts;  // sequence, part
    for (std::size_t n = count(in, bindings); n > 0; --n) {
        const std::vector<double> row = numbers(in, bindings);
        if (row.size() != 3) throw RouteProfileError(bindings.string() + ": a row is a route, a part and its place");
        if (static_cast<int>(row[0]) == route) parts.emplace_back(static_cast<int>(row[2]), static_cast<int>(row[1]));
    }
    if (parts.empty()) throw RouteProfileError(bindings.string() + ": no part of route " + std::to_string(route));
    // The place leads the tuple, so the order of rows in bind.dat does not matter; equal places
    // fall back on the part number.
    std::sort(parts.begin(), parts.end());

    std::vector<Gradient> gradients;
    double offset = 0.0;
    for (const auto& [sequence, id] : parts) {
        const Part part = readPart(dataDir / ("cp" + std::to_string(id) + ".dat"));
        // With parts of 1200 m and 800 m, a gradient 300 m into the second starts at 1500 m of the
        // route.
        for (const Gradient& g : part.profile) gradients.push_back({offset + g.from, g.permille});
        offset += part.length;
    }
    return gradients;
}

}  // namespace rig
