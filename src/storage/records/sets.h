#pragma once
/// The record sets of a route: thin holders of a vector of records that append, sort by coordinate, copy, and write
/// and read themselves in the binary (incremental) and text route forms. No lock: the owning route's facade guards
/// them.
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

enum class SetKind { Chunk, Sector, Spot };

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

}  // namespace detail

template <class T, SetKind Kind>
class CRecordSet : public printable::CPrintable {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    void add(const T& record) { _records.push_back(record); }
    void add(T&& record) { _records.push_back(std::move(record)); }
    void clear() { _records.clear(); }
    void reserve(std::size_t n) { _records.reserve(n); }
    /// By begin coordinate, ascending; the order of records with equal coordinates is not defined.
    void sort() {
        std::sort(_records.begin(), _records.end(),
                  [](const T& a, const T& b) { return a.beginCoord() < b.beginCoord(); });
    }

    std::size_t size() const { return _records.size(); }
    bool empty() const { return _records.empty(); }
    T& operator[](std::size_t i) { return _records[i]; }
    const T& operator[](std::size_t i) const { return _records[i]; }
    iterator begin() { return _records.begin(); }
    iterator end() { return _records.end(); }
    const_iterator begin() const { return _records.begin(); }
    const_iterator end() const { return _records.end(); }
    T& front() { return _records.front(); }
    const T& front() const { return _records.front(); }
    T& back() { return _records.back(); }
    const T& back() const { return _records.back(); }
    std::vector<T>& records() { return _records; }
    const std::vector<T>& records() const { return _records; }

    /// Incremental binary form: the count, then each record relative to the one before it (the first relative to a
    /// default record). Track generators have their absolute form instead.
    void print(util::bitstream& bs) const {
        printVarUInt(bs, static_cast<std::uint32_t>(_records.size()));
        if constexpr (std::is_same_v<T, CTrGenerSAUT>) {
            for (const T& r : _records) r.printSautDb(bs);
        } else {
            T prev{};
            for (const T& r : _records) {
                r.printInc(bs, prev);
                T written = r;
                detail::followReader(written, prev);
                prev = std::move(written);
            }
        }
    }
    /// Appends the records read; on a failure (the stream's "length!") those read so far stay.
    void scan(util::bitstream& bs) {
        const std::uint32_t count = scanVarUInt(bs);
        if (count == 0) return;
        _records.reserve(_records.size() + static_cast<std::size_t>(std::min<std::uint64_t>(
                                               count, remainingBits(bs) / detail::kMinIncRecordBits)));
        T prev{};
        for (std::uint32_t i = 0; i < count; ++i) {
            T r{};
            if constexpr (std::is_same_v<T, CTrGenerSAUT>) {
                r.scanSautDb(bs);
            } else {
                r.scanInc(bs, prev);
            }
            _records.push_back(r);
            prev = std::move(r);
        }
    }

    /// Text form: the count and a line end, then each record and a line end.
    void print(std::ostream& os) const {
        _printText(os, [](std::ostream& o, const T& r) { o << r; });
    }
    /// Appends the records read; stops at the first that cannot be read, leaving the stream failed.
    void scan(std::istream& is) {
        _scanText(is, [](std::istream& i, T& r) { i >> r; });
    }

    /// The track generators' full form in text, as the route form writes them.
    void printSautDb(std::ostream& os) const requires std::is_same_v<T, CTrGenerSAUT> {
        _printText(os, [](std::ostream& o, const T& r) { r.printSautDb(o); });
    }
    void scanSautDb(std::istream& is) requires std::is_same_v<T, CTrGenerSAUT> {
        _scanText(is, [](std::istream& i, T& r) { r.scanSautDb(i); });
    }

    void _print(std::ostream& os, int depth) const override {
        printable::tab(os, depth);
        os << header() << _records.size() << std::endl;
        for (const T& r : _records) r.Print(os, depth + 1);
    }

    static constexpr const char* header() {
        switch (Kind) {
            case SetKind::Chunk:
                return "[CChunkSet]  size = ";
            case SetKind::Sector:
                return "[CSectorSet]  size = ";
            case SetKind::Spot:
                break;
        }
        return "[CSpotSet]  size = ";
    }

protected:
    std::vector<T> _records;

private:
    template <class Write>
    void _printText(std::ostream& os, Write write) const {
        os << _records.size() << std::endl;
        for (const T& r : _records) {
            write(os, r);
            os << std::endl;
        }
    }
    template <class Read>
    void _scanText(std::istream& is, Read read) {
        long long count = 0;
        if (!(is >> count) || count <= 0) return;
        _records.reserve(_records.size() + reservableRecords(is, count));
        for (long long i = 0; i < count; ++i) {
            T r{};
            read(is, r);
            if (!is) return;
            _records.push_back(std::move(r));
        }
    }
};

template <class T>
using CChunkSet = CRecordSet<T, SetKind::Chunk>;

template <class T>
using CSpotSet = CRecordSet<T, SetKind::Spot>;

/// A sector set with its flag: true when created, cleared when a record is appended by the post-processing, set again
/// when the set has been merged into non-overlapping order.
template <class T>
class CSectorSet : public CRecordSet<T, SetKind::Sector> {
public:
    bool merged = true;
};

/// The stations of a route.
class KELVO_API CStationSet : public CRecordSet<CStation, SetKind::Spot> {
public:
    /// The first station, in stored order, whose code matches by thousands (123456 matches 123000..123999).
    CStation* findByCode(int code);
    const CStation* findByCode(int code) const;
};

/// Station codes match when their quotients by 1000 are equal.
constexpr bool stationCodesMatch(int a, int b) {
    return a / 1000 == b / 1000;
}

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
