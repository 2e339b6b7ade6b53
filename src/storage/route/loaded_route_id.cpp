/*
 * Converts the ids of databases and loaded routes to and from packed bits and text, and compares
 * them. An id is a fixed array of numbers whose word 0, the type, selects which of the others are
 * in use. A route id holds the database id in its first six words, so its methods hand these to
 * the database's method first and then treat their own. Neither form carries field names or a
 * length, so writer and reader must agree on the order of words, and in the bit form on their
 * widths.
 */
#include "storage/route/loaded_route_id.h"

#include <istream>
#include <ostream>
#include <string>

#include "kernel/error.h"
#include "storage/forms/bit_codec.h"

namespace storage {

namespace {
constexpr unsigned kTypeBits = 3;
// With the 3 type bits, a type 1 route id takes 3 + 14 + 16 = 33 bits and a type 2 one 3 + 16 + 44
// = 63; types 0 and 3 take the type bits alone. Five bits for the year hold values up to 31, that
// is 2031.
constexpr std::array<unsigned, 3> kDataDbBits{5, 4, 5};                  // words 1-3
constexpr std::array<unsigned, 2> kMpsuDbBits{8, 8};                     // words 4-5
constexpr std::array<unsigned, 2> kDataRouteBits{8, 8};                  // words 6-7
constexpr std::array<unsigned, 7> kMpsuRouteBits{13, 5, 4, 5, 5, 6, 6};  // words 8-14

// The width table sets how many words are written. That first + N stays within the array is up to
// the caller; it is not checked.
template <std::size_t N, std::size_t W>
void printWords(util::bitstream& bs, const std::array<std::uint32_t, W>& words, std::size_t first,
                const std::array<unsigned, N>& widths) {
    for (std::size_t i = 0; i < N; ++i) printBits(bs, words[first + i], widths[i]);
}
template <std::size_t N, std::size_t W>
void scanWords(util::bitstream& bs, std::array<std::uint32_t, W>& words, std::size_t first,
               const std::array<unsigned, N>& widths) {
    for (std::size_t i = 0; i < N; ++i) words[first + i] = scanBits(bs, widths[i]);
}
// The tab goes before each number, so the numbers can follow the type word, or one another's
// groups, without a separator in between.
template <std::size_t W>
void printNumbers(std::ostream& os, const std::array<std::uint32_t, W>& words, std::size_t first, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) os << '\t' << words[first + i];
}
template <std::size_t W>
void scanNumbers(std::istream& is, std::array<std::uint32_t, W>& words, std::size_t first, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) is >> words[first + i];
}
}  // namespace

void DatabaseId::print(util::bitstream& bs) const {
    printBits(bs, words[0], kTypeBits);
    if (type() == Data) printWords(bs, words, 1, kDataDbBits);
    if (type() == MpsuId) printWords(bs, words, 4, kMpsuDbBits);
}

void DatabaseId::scan(util::bitstream& bs) {
    // The type has to be read first: type() looks at word 0 to decide which words follow.
    words[0] = scanBits(bs, kTypeBits);
    if (type() == Data) scanWords(bs, words, 1, kDataDbBits);
    if (type() == MpsuId) scanWords(bs, words, 4, kMpsuDbBits);
}

// Only the words that belong to the type are compared, so leftovers in the others make no
// difference. Two ids of types 0 or 3 are equal as soon as their types are. Different types return
// false before the switch, so the error needs the same unknown type on both sides.
bool DatabaseId::operator==(const DatabaseId& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
        case Undef:
        case Dummy:
            return true;
        case Data:
            return words[1] == other.words[1] && words[2] == other.words[2] && words[3] == other.words[3];
        case MpsuId:
            return words[4] == other.words[4] && words[5] == other.words[5];
        default:
            throw kernel::Error("Unknown database type");
    }
}

LoadedRouteId LoadedRouteId::fromDatabase(const DatabaseId& db) {
    LoadedRouteId id;
    std::copy(db.words.begin(), db.words.end(), id.words.begin());
    return id;
}

// The two numbers are stored whatever the database's type, but the bit and text forms and the
// comparison use them for type 1 only.
LoadedRouteId LoadedRouteId::fromDataRoute(const DatabaseId& db, std::uint32_t route, std::uint32_t workDivision) {
    LoadedRouteId id = fromDatabase(db);
    id.words[6] = route;
    id.words[7] = workDivision;
    return id;
}

LoadedRouteId LoadedRouteId::fromWords(const std::array<std::uint32_t, 13>& leading) {
    LoadedRouteId id;
    std::copy(leading.begin(), leading.end(), id.words.begin());
    return id;
}

DatabaseId LoadedRouteId::database() const {
    DatabaseId db;
    std::copy(words.begin(), words.begin() + DatabaseId::kWords, db.words.begin());
    return db;
}

void LoadedRouteId::print(util::bitstream& bs) const {
    database().print(bs);
    if (type() == DatabaseId::Data) printWords(bs, words, 6, kDataRouteBits);
    if (type() == DatabaseId::MpsuId) printWords(bs, words, 8, kMpsuRouteBits);
}

void LoadedRouteId::scan(util::bitstream& bs) {
    // Read into a fresh id, so database words that the type does not use become zero here. Words
    // from 6 on that are not read keep their earlier values.
    DatabaseId db;
    db.scan(bs);
    std::copy(db.words.begin(), db.words.end(), words.begin());
    if (type() == DatabaseId::Data) scanWords(bs, words, 6, kDataRouteBits);
    if (type() == DatabaseId::MpsuId) scanWords(bs, words, 8, kMpsuRouteBits);
}

bool LoadedRouteId::operator==(const LoadedRouteId& other) const {
    // This also settles that the types are equal, so the switch below can go by this id's type
    // alone.
    if (!(database() == other.database())) return false;
    switch (type()) {
        case DatabaseId::Undef:
        case DatabaseId::Dummy:
            return true;
        case DatabaseId::Data:
            return words[6] == other.words[6] && words[7] == other.words[7];
        case DatabaseId::MpsuId:
            return std::equal(words.begin() + 8, words.end(), other.words.begin() + 8);
        default:
            throw kernel::Error("Unknown database type");
    }
}

void printDatabaseId(std::ostream& os, const DatabaseId& id) {
    switch (id.type()) {
        case DatabaseId::Undef:
            os << "undef";
            break;
        case DatabaseId::Data:
            os << "data";
            printNumbers(os, id.words, 1, 3);
            break;
        case DatabaseId::MpsuId:
            os << "mpsuid";
            printNumbers(os, id.words, 4, 2);
            break;
        case DatabaseId::Dummy:
            os << "dummy";
            break;
        default:
            break;
    }
}

void scanDatabaseId(std::istream& is, DatabaseId& id) {
    std::string word;
    // With no word to read, the id keeps its value. Once a word is there the id is reset, so
    // numbers of an earlier type do not linger.
    if (!(is >> word)) return;
    id = DatabaseId();
    if (word == "undef") {
        id.words[0] = DatabaseId::Undef;
    } else if (word == "data") {
        id.words[0] = DatabaseId::Data;
        scanNumbers(is, id.words, 1, 3);
    } else if (word == "mpsuid") {
        id.words[0] = DatabaseId::MpsuId;
        scanNumbers(is, id.words, 4, 2);
    } else if (word == "dummy") {
        id.words[0] = DatabaseId::Dummy;
    } else {
        throw kernel::Error("Invalid database type");
    }
}

// A type 1 id with words 1, 5, 3, 24, 0, 0, 7, 2 is written as data, 5, 3, 24, 7, 2: route 7, work
// division 2 of the database of 5 March 2024.
void printLoadedRouteId(std::ostream& os, const LoadedRouteId& id) {
    printDatabaseId(os, id.database());
    if (id.type() == DatabaseId::Data) printNumbers(os, id.words, 6, 2);
    if (id.type() == DatabaseId::MpsuId) printNumbers(os, id.words, 8, 7);
}

void scanLoadedRouteId(std::istream& is, LoadedRouteId& id) {
    // The database part goes into a local first, so id is unchanged if that part fails or throws.
    // After the assignment, a failure in the route numbers leaves id partly filled and the stream
    // failed.
    DatabaseId db;
    scanDatabaseId(is, db);
    if (!is) return;
    if (db.type() > DatabaseId::Dummy) throw kernel::Error("Unknown route database type");
    id = LoadedRouteId::fromDatabase(db);
    if (id.type() == DatabaseId::Data) scanNumbers(is, id.words, 6, 2);
    if (id.type() == DatabaseId::MpsuId) scanNumbers(is, id.words, 8, 7);
}

std::ostream& operator<<(std::ostream& os, const LoadedRouteId& id) {
    printLoadedRouteId(os, id);
    return os;
}
std::istream& operator>>(std::istream& is, LoadedRouteId& id) {
    scanLoadedRouteId(is, id);
    return is;
}

}  // namespace storage
