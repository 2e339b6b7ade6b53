#pragma once
/// Fixed-capacity message buffers and fixed-size stores of them that count the texts they had to drop, for threads
/// that must report without allocating or blocking on output. No lock of their own: the user guards a store (the
/// Observer takes one lock per store).
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

/// A buffer of a fixed number of bytes.
class CStaticBuf {
public:
    static constexpr std::int32_t kDefaultCapacity = 120;  // bytes

    explicit CStaticBuf(std::int32_t capacity = kDefaultCapacity);
    virtual ~CStaticBuf() = default;
    CStaticBuf(const CStaticBuf&) = delete;
    CStaticBuf& operator=(const CStaticBuf&) = delete;

    /// Stores n bytes. More than the capacity throws kernel::Error "CStaticBuf::Set: length is more then allowed",
    /// and the buffer keeps what it held.
    virtual void Set(const void* bytes, std::int32_t count);
    /// Writes the bytes in use as characters, nothing else.
    virtual void print(std::ostream& out) const;
    bool empty() const { return _length == 0; }
    void clear() { _length = 0; }
    std::int32_t capacity() const { return _capacity; }
    std::int32_t length() const { return _length; }
    const char* data() const { return _data.get(); }

private:
    std::int32_t _capacity;
    std::unique_ptr<char[]> _data;
    std::int32_t _length = 0;
};

/// The same for zero-terminated texts.
class CStaticCharBuf : public CStaticBuf {
public:
    using CStaticBuf::CStaticBuf;
    /// Writes "Using CHAR version" to the standard output, then stores the text without its terminator (same limit).
    virtual void Set(const char* text);
    using CStaticBuf::Set;
};

/// A fixed number of buffers of the default capacity and a count of what was offered since the store was emptied;
/// the offers beyond the buffers are dropped and counted.
class CStaticBufArray {
public:
    explicit CStaticBufArray(std::int32_t records);
    virtual ~CStaticBufArray() = default;
    /// Stores into the next free buffer, if any; the count grows in every case.
    void add(const void* bytes, std::int32_t count);
    /// Each stored record and a line end; then, if texts were dropped, "Warning: buffer was overflowed, N record(s)
    /// are lost".
    virtual void print(std::ostream& out) const;
    std::int32_t count() const { return _count; }
    std::int32_t records() const { return _records; }
    /// Empties the store.
    void reset() { _count = 0; }

protected:
    CStaticBufArray(std::int32_t records, bool charRecords);
    CStaticBuf& _record(std::int32_t i) { return *_buffers[static_cast<std::size_t>(i)]; }
    std::int32_t _records;
    std::vector<std::unique_ptr<CStaticBuf>> _buffers;
    std::int32_t _count = 0;
};

class CStaticCharBufArray : public CStaticBufArray {
public:
    explicit CStaticCharBufArray(std::int32_t records) : CStaticBufArray(records, true) {}
    virtual void add(const char* text);
    using CStaticBufArray::add;
};
