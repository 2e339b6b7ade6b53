#pragma once
/// Field conventions of the text route form: fields separated by tabs, records ended by a line end, numbers in the
/// stream's formatting, texts as their byte count, a tab and the bytes. Readers take fields with formatted input and
/// leave the stream failed at the first field they cannot take; nothing is allocated from a count read before the input
/// has shown it can hold that many records.
#include <cstddef>
#include <iosfwd>
#include <string>

#include "kelvo/api.h"

namespace storage {

/// Writes the length in bytes, a tab and the bytes.
KELVO_API void printString(std::ostream& os, const std::string& text);
/// Reads a length n and then n + 1 bytes, of which leading tabs are dropped. A length that is negative, unreadable or
/// longer than the input fails the stream and leaves the target empty.
void scanString(std::istream& is, std::string& text);

/// Writes a real in the stream's formatting, unless that formatting would drop integer digits (the default six
/// significant digits from 1e6 up): such a value is written with all its integer digits and no fraction, so that
/// coordinates of long routes survive the text form to the metre.
void printReal(std::ostream& os, double value);

/// How many records a count read from the stream may reserve room for: no more than the characters left in the input
/// could hold (every record takes at least a digit and a separator). 0 when the input's size cannot be told.
KELVO_API std::size_t reservableRecords(std::istream& is, long long count);

}  // namespace storage

/// Declares, inside a record class T, its serial slots in this order: its text form written and read, then its
/// incremental form written and read after `prev`, the record before it in its set. Every record with exactly these
/// slots declares them through this, so that their order, which hosts call them in, is written once.
#define KELVO_STORAGE_SERIAL_SLOTS(T)                                \
    virtual void print(std::ostream& os) const;                      \
    virtual void scan(std::istream& is);                             \
    virtual void printInc(util::bitstream& bs, const T& prev) const; \
    virtual void scanInc(util::bitstream& bs, const T& prev);

/// Defines, inside namespace storage, the stream operators of a record from its text `print` and `scan`.
#define KELVO_STORAGE_TEXT_OPERATORS(T)                      \
    std::ostream& operator<<(std::ostream& os, const T& r) { \
        r.print(os);                                         \
        return os;                                           \
    }                                                        \
    std::istream& operator>>(std::istream& is, T& r) {       \
        r.scan(is);                                          \
        return is;                                           \
    }
