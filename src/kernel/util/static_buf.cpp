#include "kernel/util/static_buf.h"

#include <cstring>
#include <iostream>

#include "kernel/error.h"

CStaticBuf::CStaticBuf(std::int32_t capacity)
    : _capacity(capacity > 0 ? capacity : 0), _data(std::make_unique<char[]>(static_cast<std::size_t>(_capacity))) {}

void CStaticBuf::Set(const void* bytes, std::int32_t count) {
    if (count < 0 || count > _capacity) throw kernel::Error("CStaticBuf::Set: length is more then allowed");
    if (count > 0) std::memcpy(_data.get(), bytes, static_cast<std::size_t>(count));
    _length = count;
}

void CStaticBuf::print(std::ostream& out) const {
    out.write(_data.get(), _length);
}

void CStaticCharBuf::Set(const char* text) {
    std::cout << "Using CHAR version" << std::endl;
    const std::size_t length = std::strlen(text);
    // Longer than any 32-bit count: refused like any other text beyond the capacity.
    Set(text, length > static_cast<std::size_t>(capacity()) ? -1 : static_cast<std::int32_t>(length));
}

CStaticBufArray::CStaticBufArray(std::int32_t records) : CStaticBufArray(records, false) {}

CStaticBufArray::CStaticBufArray(std::int32_t records, bool charRecords) : _records(records > 0 ? records : 0) {
    for (std::int32_t i = 0; i < _records; ++i)
        _buffers.push_back(charRecords ? std::make_unique<CStaticCharBuf>() : std::make_unique<CStaticBuf>());
}

void CStaticBufArray::add(const void* bytes, std::int32_t count) {
    if (_count < _records) _record(_count).Set(bytes, count);
    ++_count;
}

void CStaticBufArray::print(std::ostream& out) const {
    const std::int32_t stored = std::min(_count, _records);
    for (std::int32_t i = 0; i < stored; ++i) {
        _buffers[static_cast<std::size_t>(i)]->print(out);
        out << '\n';
    }
    if (_count > _records)
        out << "Warning: buffer was overflowed, " << _count - _records << " record(s) are lost" << '\n';
}

void CStaticCharBufArray::add(const char* text) {
    if (_count < _records) static_cast<CStaticCharBuf&>(_record(_count)).Set(text);
    ++_count;
}
