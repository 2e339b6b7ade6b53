#pragma once
/// The tables of the route database and the timetables as read from their text files: an ordered sequence of one kind
/// of row with a dump for people. A plain value; the database loader fills its tables once and they are read without
/// a lock afterwards.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/util/printable.h"
#include "storage/forms/text_codec.h"

namespace storage {
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN

template <class T>
class CPersSet : public printable::CPrintable {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    std::size_t size() const { return _records.size(); }
    bool empty() const { return _records.empty(); }
    const T& operator[](std::size_t i) const { return _records[i]; }
    const_iterator begin() const { return _records.begin(); }
    const_iterator end() const { return _records.end(); }
    std::vector<T>& records() { return _records; }
    const std::vector<T>& records() const { return _records; }
    void add(const T& record) { _records.push_back(record); }

    /// Text form: a decimal count, then that many rows. A count of 0 or less, or one that cannot be read, gives an
    /// empty set. Rows are appended until the count is reached or a row cannot be read, which leaves the stream
    /// failed. Room is reserved only for as many rows as the input left can hold.
    /// @return false when the input ended or was damaged before the count was reached
    bool scan(std::istream& is) {
        long long count = 0;
        if (!(is >> count) || count <= 0) return true;
        _records.reserve(_records.size() + reservableRecords(is, count));
        for (long long i = 0; i < count; ++i) {
            T r{};
            is >> r;
            if (!is) return false;
            _records.push_back(std::move(r));
        }
        return true;
    }

    void _print(std::ostream& os, int depth) const override {
        printable::tab(os, depth);
        os << "[CPersSet]  size = " << _records.size() << std::endl;
        for (const T& r : _records) r.Print(os, depth + 1);
    }

private:
    std::vector<T> _records;
};

KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
}  // namespace storage
