#pragma once
/// Identifiers of a route database and of a route loaded from it, with their packed bit form and their text form.
/// Plain values.
#include <array>
#include <cstdint>
#include <iosfwd>

#include "kernel/util/bitstream.h"

namespace storage {

/// A route database: its type and five numbers (type 1: the database's day, month and year − 2000; type 2: two
/// numbers a and b).
struct DatabaseId {
    enum DatabaseType : std::uint32_t { Undef = 0, Data = 1, MpsuId = 2, Dummy = 3 };
    static constexpr std::size_t kWords = 6;

    DatabaseId() = default;
    explicit DatabaseId(std::uint32_t type) { words[0] = type; }

    std::uint32_t type() const { return words[0]; }

    /// Type 3 bits; then for type 1 words 1-3 in 5, 4 and 5 bits, for type 2 words 4-5 in 8 bits each.
    void print(util::bitstream& bs) const;
    void scan(util::bitstream& bs);

    /// "Unknown database type" for a type above 3.
    bool operator==(const DatabaseId& other) const;

    std::array<std::uint32_t, kWords> words{};
};

/// A loaded route: its database's id (words 0-5), the route and work-division numbers (6, 7; type 1) and seven numbers
/// of type 2 (8-14: n, day, month, year − 2000, hour, minute, second).
struct LoadedRouteId {
    static constexpr std::size_t kWords = 15;

    LoadedRouteId() = default;
    static LoadedRouteId fromDatabase(const DatabaseId& db);
    static LoadedRouteId fromDataRoute(const DatabaseId& db, std::uint32_t route, std::uint32_t workDivision);
    /// The thirteen leading words; the last two stay zero.
    static LoadedRouteId fromWords(const std::array<std::uint32_t, 13>& leading);

    std::uint32_t type() const { return words[0]; }
    DatabaseId database() const;
    std::uint32_t routeNumber() const { return words[6]; }
    std::uint32_t workDivisionNumber() const { return words[7]; }

    /// The database form; then for type 1 words 6-7 in 8 bits each, for type 2 words 8-14 in 13, 5, 4, 5, 5, 6, 6 bits.
    void print(util::bitstream& bs) const;
    void scan(util::bitstream& bs);

    bool operator==(const LoadedRouteId& other) const;

    std::array<std::uint32_t, kWords> words{};
};

/// Machine-readable text forms, fields separated by tabs: "undef"; "data" and the three numbers; "mpsuid" and two;
/// "dummy". The route id adds route and work division (type 1) or its seven numbers (type 2).
void printDatabaseId(std::ostream& os, const DatabaseId& id);
/// "Invalid database type" for another word.
void scanDatabaseId(std::istream& is, DatabaseId& id);
void printLoadedRouteId(std::ostream& os, const LoadedRouteId& id);
/// "Unknown route database type" for a type above 3.
void scanLoadedRouteId(std::istream& is, LoadedRouteId& id);

std::ostream& operator<<(std::ostream& os, const LoadedRouteId& id);
std::istream& operator>>(std::istream& is, LoadedRouteId& id);

}  // namespace storage
