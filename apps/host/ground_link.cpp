/*
 * Prepares an installation's data for the ground link, runs the simulated modem and server, and
 * prints what the server received. The preparation rewrites the station table first and then the
 * check value that the database's file list holds for it, so the two change together. The rig owns
 * the server and modem and either owns the gateway or borrows one; its commands turn a trip's
 * orders into server messages, and its queries read back what the server has heard.
 */
#include "host/ground_link.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "facades/drivers.h"
#include "host/installation.h"
#include "kernel/util/crc.h"

namespace host {

namespace {

constexpr int kTableCodePerRailwayCode = 100;
constexpr long kRailwayCodes = 1000000;  // six decimal digits
constexpr double kMetresPerCar = 14.0;   // a conventional car

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InstallationError("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush brings out a write error here, where it can be thrown; left to the stream's
    // destructor it would go unnoticed.
    if (!out.flush()) throw InstallationError("cannot write " + file.string());
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The station table with every table code (the second field of each line after the count) scaled.
std::string scaledStations(const std::string& table) {
    const std::vector<std::string> lines = linesOf(table);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        const auto first = line.find('\t');
        const auto second = first == std::string::npos ? std::string::npos : line.find('\t', first + 1);
        if (i > 0 && second != std::string::npos) {
            // A home set up before keeps its scaled codes.
            const long code = std::stol(line.substr(first + 1, second - first - 1));
            // Railway code 200400 becomes 20040000, which lies past the limit, so a second
            // installation leaves it alone. This holds for codes from 10000 up, whose scaled value
            // reaches the limit.
            if (code < kRailwayCodes)
                line =
                    line.substr(0, first + 1) + std::to_string(code * kTableCodePerRailwayCode) + line.substr(second);
        }
        out += line + "\n";
    }
    return out;
}

/// The file list of the database with the check value of "stations.dat" replaced.
std::string withStationsCheck(const std::string& list, std::uint32_t check) {
    std::string out;
    for (std::string line : linesOf(list)) {
        const auto tab = line.find('\t');
        // Compares the whole first field, with regard to case, so a longer name that begins alike
        // does not match. Everything after the tab gives way to the new value.
        if (tab != std::string::npos && line.compare(0, tab, "stations.dat") == 0)
            line = line.substr(0, tab + 1) + std::to_string(check);
        out += line + "\n";
    }
    return out;
}

}  // namespace

void installGroundLink(const std::filesystem::path& dataDir, bool ownGateway) {
    if (ownGateway)
        std::ofstream(dataDir / "driver.ini") << "adapter TCP\nadapter_channel 0\nsyncsrv enable\nemulatebr enable\n";
    const std::string stations = scaledStations(readAll(dataDir / "Stations.dat"));
    writeAll(dataDir / "Stations.dat", stations);
    // Taken over the very string that was written; as the file is written in binary mode, the
    // value fits the bytes on disk.
    const std::uint32_t check = util::crc16(stations.data(), static_cast<std::uint32_t>(stations.size()));
    writeAll(dataDir / "dbdescr.dat", withStationsCheck(readAll(dataDir / "dbdescr.dat"), check));
}

void printGroundServer(std::ostream& out, const rig::GroundServer& server, const std::vector<StationVisit>& visits) {
    const std::vector<rig::GroundHeard> heard = server.heard();
    std::map<std::string, std::size_t> counts;
    for (const auto& h : heard) ++counts[h.kind];
    out << "ground server received:";
    for (const auto& [kind, count] : counts) out << " " << kind << " " << count;
    out << "\n";
    rig::GroundBytes last;
    std::set<std::uint32_t> reported;
    for (const auto& h : server.heard("ARRVL_A")) {
        // Folds only repeats that follow each other directly; the same report after a different
        // one is printed again.
        if (h.data == last) continue;
        last = h.data;
        // The railway code comes low byte first: 40 0D 03 (hex) is 0x030D40, station 200000.
        const std::uint32_t esr = h.data[1] | (h.data[2] << 8) | (h.data[3] << 16);
        reported.insert(esr);
        out << fmt::format("  arrival at {} {:02}:{:02}\n", esr, h.data[4], h.data[5]);
    }
    for (const auto& visit : visits) {
        const auto code = visit.station.railwayCode;
        // A station without a railway code cannot be matched to a report, so it is passed over.
        if (!code || reported.contains(*code)) continue;
        out << fmt::format("  no arrival report for {} {}", *code, visit.station.name);
        // Compares addresses, so only the list's last element gets the reason, not an earlier
        // visit to the same station. The loop must therefore go by reference.
        if (&visit == &visits.back() && visit.arrived)
            out << ": the system reports a station as the train passes it on its way to a further stop, and "
                << (visit.startedThere && !visit.left ? "the train never left this one, where the trip began"
                                                      : "the trip reached no stop after this one");
        out << '\n';
    }
}

// The own gateway is declared ahead of the reference to it, and the server and modem after both,
// so each is built before the next one uses it. Reordering these members would break that.
GroundLinkRig::GroundLinkRig() : _ownBus(std::in_place), bus(*_ownBus) {
    driver::setCanTcpPort(0, bus.port());
    modem.start();
}

// The gateway is borrowed: it must outlive this rig, and the system's port setting is left
// untouched.
GroundLinkRig::GroundLinkRig(rig::CanGateway& locomotiveBus) : bus(locomotiveBus) {
    modem.start();
}

void GroundLinkRig::sendTimetable(const GroundTimetableCommand& command) {
    std::vector<rig::GroundStop> stops;
    for (const auto& s : command.stops)
        stops.push_back({s.esr, {s.arrivalHours, s.arrivalMinutes}, {s.departureHours, s.departureMinutes}});
    server.sendTimetable(command.number, stops, command.burst);
}

void GroundLinkRig::sendComposition(const GroundCompositionCommand& c) {
    // The general record of like coaches: their sums.
    rig::GroundTrain train;
    train.trainNumber = c.train;
    train.coaches = c.count;
    // Five coaches of 2 conventional cars give 5 × 2 × 14 = 140 m, rounded to the nearest metre.
    train.length = static_cast<std::uint16_t>(std::lround(c.count * c.cars * kMetresPerCar));
    train.weight = static_cast<std::uint16_t>(c.count * c.tonnes);
    train.axles = static_cast<std::uint16_t>(c.count * c.axles);
    server.sendComposition(train, c.id, std::vector<rig::GroundCoach>(c.count, {c.code, c.tonnes, c.cars, false}));
}

// One message must match all the listed bytes; they are not gathered from several. A position past
// a message's end counts as no match, and with no bytes listed any message of the kind will do.
bool GroundLinkRig::hasReceived(const GroundExpectCommand& command) {
    return std::ranges::any_of(server.heard(command.kind), [&](const rig::GroundHeard& h) {
        return std::ranges::all_of(command.bytes, [&](const auto& b) {
            return static_cast<std::size_t>(b.first) < h.data.size() && h.data[b.first] == b.second;
        });
    });
}

std::string GroundLinkRig::receivedText(const std::string& kind) {
    std::string text = std::to_string(server.count(kind)) + " received";
    if (const auto last = server.last(kind)) {
        text += "; the last:";
        for (const std::uint8_t b : *last) text += fmt::format(" {:02X}", b);
    }
    return text;
}

}  // namespace host
