#pragma once
/// The record sets of a route: thin holders of a vector of records that append, sort by coordinate, copy, and write
/// and read themselves in the binary (incremental) and text route forms. No lock: the owning route's facade guards
/// them.
///
/// Each set class derives from `printable::CPrintable` alone, with `_print` as its one slot, and is instantiated in
/// the library for every record kind a route holds: its virtual table and type information are the library's, so a
/// host's set object is one the library's own type checks recognise.
#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/printable.h"
#include "storage/forms/bit_codec.h"
#include "storage/forms/text_codec.h"
#include "storage/records/inc_codes.h"
#include "storage/records/sectors.h"
#include "storage/records/spots.h"

namespace storage {
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

namespace detail {
/// Every incremental record takes at least one variable field of 6 bits: a count may reserve no more than that.
constexpr unsigned kMinIncRecordBits = 6;

/// The previous record as the reader rebuilds it: the writer takes each coordinate step against it, so that fractional
/// coordinates do not drift by a metre per record.
template <class T>
void followReader(T& written, const T& prevRebuilt) {
    if constexpr (std::is_base_of_v<CSector, T>) {
        written.rebuildAsRead(prevRebuilt);
    } else {
        written.setBeginCoord(inc::rebuiltStep(written.beginCoord(), prevRebuilt.beginCoord()));
    }
}

/// By begin coordinate, ascending; the order of records with equal coordinates is not defined.
template <class T>
void sortByBegin(std::vector<T>& records) {
    std::sort(records.begin(), records.end(), [](const T& a, const T& b) { return a.beginCoord() < b.beginCoord(); });
}

/// Incremental binary form: the count, then each record relative to the one before it (the first relative to a
/// default record). Track generators have their absolute form instead.
template <class T>
void printBinary(util::bitstream& bs, const std::vector<T>& records) {
    printVarUInt(bs, static_cast<std::uint32_t>(records.size()));
    if constexpr (std::is_same_v<T, CTrGenerSAUT>) {
        for (const T& r : records) r.printSautDb(bs);
    } else {
        T prev{};
        for (const T& r : records) {
            r.printInc(bs, prev);
            T written = r;
            followReader(written, prev);
            prev = std::move(written);
        }
    }
}

/// Appends the records read; on a failure (the stream's "length!") those read so far stay.
template <class T>
void scanBinary(util::bitstream& bs, std::vector<T>& records) {
    const std::uint32_t count = scanVarUInt(bs);
    if (count == 0) return;
    records.reserve(records.size() +
                    static_cast<std::size_t>(std::min<std::uint64_t>(count, remainingBits(bs) / kMinIncRecordBits)));
    T prev{};
    for (std::uint32_t i = 0; i < count; ++i) {
        T r{};
        if constexpr (std::is_same_v<T, CTrGenerSAUT>) {
            r.scanSautDb(bs);
        } else {
            r.scanInc(bs, prev);
        }
        records.push_back(r);
        prev = std::move(r);
    }
}

/// Text form: the count and a line end, then each record and a line end.
template <class T, class Write>
void printText(std::ostream& os, const std::vector<T>& records, Write write) {
    os << records.size() << std::endl;
    for (const T& r : records) {
        write(os, r);
        os << std::endl;
    }
}
template <class T>
void printText(std::ostream& os, const std::vector<T>& records) {
    printText(os, records, [](std::ostream& o, const T& r) { o << r; });
}

/// Appends the records read; stops at the first that cannot be read, leaving the stream failed.
template <class T, class Read>
void scanText(std::istream& is, std::vector<T>& records, Read read) {
    long long count = 0;
    if (!(is >> count) || count <= 0) return;
    records.reserve(records.size() + reservableRecords(is, count));
    for (long long i = 0; i < count; ++i) {
        T r{};
        read(is, r);
        if (!is) return;
        records.push_back(std::move(r));
    }
}
template <class T>
void scanText(std::istream& is, std::vector<T>& records) {
    scanText(is, records, [](std::istream& i, T& r) { i >> r; });
}

/// The diagnostic text: the heading with the count, then each record one level deeper.
template <class T>
void printSet(std::ostream& os, int depth, const char* heading, const std::vector<T>& records) {
    printable::tab(os, depth);
    os << heading << records.size() << std::endl;
    for (const T& r : records) r.Print(os, depth + 1);
}
}  // namespace detail

/// The members every set class has alike over its vector of records `_records` of type T. A macro rather than a
/// common base: a set class derives from the print interface alone, as hosts declare it. A class template's are
/// exported by its instantiations in the library; a plain class gives EXPORT to have them exported.
#define KELVO_STORAGE_RECORD_SET_MEMBERS(T, EXPORT)                                                     \
public:                                                                                                 \
    using value_type = T;                                                                               \
    using iterator = typename std::vector<T>::iterator;                                                 \
    using const_iterator = typename std::vector<T>::const_iterator;                                     \
                                                                                                        \
    EXPORT void add(const T& record) {                                                                  \
        _records.push_back(record);                                                                     \
    }                                                                                                   \
    EXPORT void add(T&& record) {                                                                       \
        _records.push_back(std::move(record));                                                          \
    }                                                                                                   \
    EXPORT void clear() {                                                                               \
        _records.clear();                                                                               \
    }                                                                                                   \
    EXPORT void reserve(std::size_t n) {                                                                \
        _records.reserve(n);                                                                            \
    }                                                                                                   \
    /** By begin coordinate, ascending; the order of records with equal coordinates is not defined. */  \
    EXPORT void sort() {                                                                                \
        detail::sortByBegin(_records);                                                                  \
    }                                                                                                   \
                                                                                                        \
    EXPORT std::size_t size() const {                                                                   \
        return _records.size();                                                                         \
    }                                                                                                   \
    EXPORT bool empty() const {                                                                         \
        return _records.empty();                                                                        \
    }                                                                                                   \
    EXPORT T& operator[](std::size_t i) {                                                               \
        return _records[i];                                                                             \
    }                                                                                                   \
    EXPORT const T& operator[](std::size_t i) const {                                                   \
        return _records[i];                                                                             \
    }                                                                                                   \
    EXPORT iterator begin() {                                                                           \
        return _records.begin();                                                                        \
    }                                                                                                   \
    EXPORT iterator end() {                                                                             \
        return _records.end();                                                                          \
    }                                                                                                   \
    EXPORT const_iterator begin() const {                                                               \
        return _records.begin();                                                                        \
    }                                                                                                   \
    EXPORT const_iterator end() const {                                                                 \
        return _records.end();                                                                          \
    }                                                                                                   \
    EXPORT T& front() {                                                                                 \
        return _records.front();                                                                        \
    }                                                                                                   \
    EXPORT const T& front() const {                                                                     \
        return _records.front();                                                                        \
    }                                                                                                   \
    EXPORT T& back() {                                                                                  \
        return _records.back();                                                                         \
    }                                                                                                   \
    EXPORT const T& back() const {                                                                      \
        return _records.back();                                                                         \
    }                                                                                                   \
    EXPORT std::vector<T>& records() {                                                                  \
        return _records;                                                                                \
    }                                                                                                   \
    EXPORT const std::vector<T>& records() const {                                                      \
        return _records;                                                                                \
    }                                                                                                   \
                                                                                                        \
    /** The binary route form; track generators in their absolute form. */                              \
    EXPORT void print(util::bitstream& bs) const {                                                      \
        detail::printBinary(bs, _records);                                                              \
    }                                                                                                   \
    /** Appends the records read; on a failure (the stream's "length!") those read so far stay. */      \
    EXPORT void scan(util::bitstream& bs) {                                                             \
        detail::scanBinary(bs, _records);                                                               \
    }                                                                                                   \
    /** Text form: the count and a line end, then each record and a line end. */                        \
    EXPORT void print(std::ostream& os) const {                                                         \
        detail::printText(os, _records);                                                                \
    }                                                                                                   \
    /** Appends the records read; stops at the first that cannot be read, leaving the stream failed. */ \
    EXPORT void scan(std::istream& is) {                                                                \
        detail::scanText(is, _records);                                                                 \
    }                                                                                                   \
                                                                                                        \
protected:                                                                                              \
    std::vector<T> _records

/// A set of chunks: profile or plan records, each holding from its coordinate to the next one's.
template <class T>
class KELVO_API CChunkSet : public printable::CPrintable {
    KELVO_STORAGE_RECORD_SET_MEMBERS(T, );

public:
    void _print(std::ostream& os, int depth) const override { detail::printSet(os, depth, header(), _records); }
    static constexpr const char* header() { return "[CChunkSet]  size = "; }
};

/// A set of point objects.
template <class T>
class KELVO_API CSpotSet : public printable::CPrintable {
    KELVO_STORAGE_RECORD_SET_MEMBERS(T, );

public:
    void _print(std::ostream& os, int depth) const override { detail::printSet(os, depth, header(), _records); }
    static constexpr const char* header() { return "[CSpotSet]  size = "; }

    /// The track generators' full form in text, as the route form writes them.
    void printSautDb(std::ostream& os) const requires std::is_same_v<T, CTrGenerSAUT> {
        detail::printText(os, _records, [](std::ostream& o, const T& r) { r.printSautDb(o); });
    }
    void scanSautDb(std::istream& is) requires std::is_same_v<T, CTrGenerSAUT> {
        detail::scanText(is, _records, [](std::istream& i, T& r) { r.scanSautDb(i); });
    }
};

/// A sector set with its flag: true when created, cleared when a record is appended by the post-processing, set again
/// when the set has been merged into non-overlapping order.
template <class T>
class KELVO_API CSectorSet : public printable::CPrintable {
    KELVO_STORAGE_RECORD_SET_MEMBERS(T, );

public:
    void _print(std::ostream& os, int depth) const override { detail::printSet(os, depth, header(), _records); }
    static constexpr const char* header() { return "[CSectorSet]  size = "; }

    bool merged = true;
};

/// The stations of a route: a point-object set of its own class, laid out as the others.
class KELVO_API CStationSet : public printable::CPrintable {
    KELVO_STORAGE_RECORD_SET_MEMBERS(CStation, KELVO_INLINE_API);

public:
    void _print(std::ostream& os, int depth) const override;

    /// The first station, in stored order, whose code matches by thousands (123456 matches 123000..123999).
    CStation* findByCode(int code);
    const CStation* findByCode(int code) const;

private:
    static constexpr const char* header() { return "[CSpotSet]  size = "; }
};

#undef KELVO_STORAGE_RECORD_SET_MEMBERS

/// Station codes match when their quotients by 1000 are equal.
constexpr bool stationCodesMatch(int a, int b) {
    return a / 1000 == b / 1000;
}

// Instantiated once, in the library, for each record kind of a route (the speed limits' beside their records).
extern template class CChunkSet<CProfilChunk>;
extern template class CChunkSet<CPlanChunk>;
extern template class CSectorSet<CNeutralSec>;
extern template class CSectorSet<CDangerOfBreakSec>;
extern template class CSectorSet<CCheckBreakSec>;
extern template class CSectorSet<CFallPlaceSec>;
extern template class CSpotSet<CSvetofor>;
extern template class CSpotSet<CPereezd>;
extern template class CSpotSet<CPonab>;
extern template class CSpotSet<CTrGenerSAUT>;
extern template class CSpotSet<CBridge>;
extern template class CSpotSet<CTunnel>;
extern template class CSpotSet<CDangerousPlace>;
extern template class CSpotSet<CCrossing>;
extern template class CSpotSet<CGasPipeline>;
extern template class CSpotSet<CViaduct>;
extern template class CSpotSet<CAlarmPlace>;
extern template class CSpotSet<CGPScorrection>;

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
