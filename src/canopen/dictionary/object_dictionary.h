#pragma once
/// The object dictionary of one CANopen node: objects by 16-bit index, each with optional sub-index objects, each
/// carrying a typed value (od_value.h). Filled from the node's dictionary file while the stack is built, then by the
/// unit drivers during start-up; afterwards only read.
///
/// Threads: lookups and value accesses come from the CAN receive thread, the SDO server and the application while
/// objects may still be added. The table slots and the sub-index chains are published atomically and never shrink
/// until `clear`, so lookups take no lock; additions are serialised by `_addLock`. Values guard their own contents.
/// Change listeners run in the thread that wrote the value, after the value's lock has been released.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canopen/dictionary/od_value.h"
#include "kernel/util/listener_list.h"

namespace canopen {

class CCanoStack;

namespace dict {

/// Kind codes, with the keywords of dictionary files; stored only.
enum class EntryKind : std::int32_t {
    Var = 0,
    Rpdo = 1,
    Tpdo = 2,
    Rpdom = 3,
    Tpdom = 4,
    Sdo = 5,
    Array = 6,
    Domain = 7,
    Record = 8,
    Id = 9,
};

/// Access codes of dictionary files. Stored; the SDO server refuses remote writes to read-only objects.
enum class Access : std::int32_t {
    NotGiven = -1,
    ReadWrite = 0,  ///< "rw"
    ReadOnly = 1,   ///< "ro"
    NoAccess = 2,   ///< "--"
};

/// Valid indexes are 1 to 0x64FF.
constexpr std::uint32_t kFirstIndex = 1;
constexpr std::uint32_t kIndexLimit = 0x6500;
constexpr bool isValidIndex(std::int64_t index) {
    return index >= kFirstIndex && index < kIndexLimit;
}

}  // namespace dict

/// Told of every successful write of a data object, in the writing thread.
class IODListener {
public:
    virtual ~IODListener() = default;
    virtual void onEntryWritten(const ODRequest& request) = 0;
};

/// The data of one object or sub-index object.
class ODEntryData {
public:
    ODEntryData(std::uint32_t index, std::uint32_t subIndex, ICanopen* owner, dict::EntryKind kind, std::string name);
    virtual ~ODEntryData();
    ODEntryData(const ODEntryData&) = delete;
    ODEntryData& operator=(const ODEntryData&) = delete;

    /// Throws TypeMismatch when `type` is given and differs, else the value's failures.
    void read(void* buffer, std::int32_t size, std::int32_t* outSize, dict::DataType type, ODSource source);
    /// As `read`; after a successful write every listener is called with the same request.
    void write(const void* data, std::int32_t size, dict::DataType type, ODSource source);
    /// True when the access would be accepted, else false with the reason in `error`. Never throw.
    bool checkRead(dict::DataType type, ODSource source, canopen_errors& error);
    bool checkWrite(std::int32_t size, dict::DataType type, ODSource source, canopen_errors& error);

    /// Installs a value. A value of another type than the stored one needs `forced` (else TypeMismatch, nothing
    /// changes). With `owned` the data deletes the value on replacement or destruction.
    void setValue(ODValue* value, bool owned, bool forced);
    void setValue(std::unique_ptr<ODValue> value, bool forced) {
        setValue(value.get(), true, forced);
        value.release();
    }
    /// Reads the data fields of a dictionary line (kind, type, access, value, name) and stores the address.
    void parse(std::span<const std::string> fields, std::uint32_t index, std::uint32_t subIndex, ICanopen* owner);

    bool isValid() const { return type() != dict::DataType::None; }
    dict::DataType type() const { return _type.load(std::memory_order_acquire); }
    dict::EntryKind kind() const { return _kind; }
    dict::Access access() const { return _access; }
    const std::string& name() const { return _name; }
    std::uint32_t index() const { return _index; }
    std::uint32_t subIndex() const { return _subIndex; }
    ICanopen* owner() const { return _owner; }

    /// Set while the object is built (the file reader).
    void setKind(dict::EntryKind kind) { _kind = kind; }
    void setAccess(dict::Access access) { _access = access; }
    void setName(std::string name) { _name = std::move(name); }
    void setAddress(std::uint32_t index, std::uint32_t subIndex, ICanopen* owner);

    /// Each listener at most once; no call after `removeListener` returns.
    void addListener(IODListener* listener);
    void removeListener(IODListener* listener);

private:
    ODRequest _request(ODSource source) const { return {_owner, _index, _subIndex, source}; }
    ODValue* _currentValue() const { return _value.load(std::memory_order_acquire); }
    /// The first steps of both checks: the expected type, then a value at all.
    bool _checkType(dict::DataType type, canopen_errors& error) const;

    util::ListenerList<IODListener> _listeners;
    dict::EntryKind _kind;
    std::atomic<dict::DataType> _type{dict::DataType::None};
    dict::Access _access = dict::Access::NotGiven;
    std::string _name;
    std::uint32_t _index;
    std::uint32_t _subIndex;
    ICanopen* _owner;
    std::atomic<ODValue*> _value;
    bool _owned = true;
    // Replaced values stay alive with the data object: another thread may still be inside one.
    platform::Mutex _valueLock{"ODEntryData"};
    std::vector<std::unique_ptr<ODValue>> _retired;
};

/// One sub-index object. Sub-index numbers are not limited to 0..255.
class ODEntrySubindex {
public:
    /// A kind "var" object without value.
    ODEntrySubindex(std::uint32_t index, std::uint32_t subIndex, ICanopen* owner, std::string name = {});
    virtual ~ODEntrySubindex() = default;

    /// Reads a sub-index line of a dictionary file; false when it has fewer than 4 fields (dictionary_file.cpp).
    bool parse(std::string_view line, ICanopen* owner);

    std::uint32_t index() const { return _index; }
    std::uint32_t subIndex() const { return _subIndex; }
    ODEntryData& data() { return _data; }
    const ODEntryData& data() const { return _data; }

private:
    friend class Entry;
    std::uint32_t _index;
    std::uint32_t _subIndex;
    ODEntryData _data;
    std::atomic<ODEntrySubindex*> _next{nullptr};  ///< the chain of the entry's sub-index objects
};

/// One object at one index, with its sub-index objects in the order in which they were added.
class Entry {
public:
    /// An object without value: type none, access not given.
    Entry(std::uint32_t index, ICanopen* owner, dict::EntryKind kind, std::string name);
    virtual ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    /// Reads an object line of a dictionary file (dictionary_file.cpp): the index (> 0) for an object line, 0 for a
    /// sub-index line, -1 when the line has fewer than 3 fields; a negative index for one of 2^31 or more.
    std::int64_t parse(std::string_view line, ICanopen* owner);

    /// Its own data is valid, or it has a sub-index object.
    bool isPresent() const { return _data.isValid() || _head.load(std::memory_order_acquire) != nullptr; }
    /// Appends; the entry takes ownership. Not safe against another adder: the dictionary serialises adders.
    void addSubindex(std::unique_ptr<ODEntrySubindex> object);
    /// The first sub-index object with that number, or the shared absent one.
    ODEntrySubindex& getSubindex(std::int64_t number) const;
    /// True when the entry has more sub-index objects than `number` (so with none, only for a negative number).
    bool hasSubindex(std::int64_t number) const;
    bool hasSubindexObjects() const { return _head.load(std::memory_order_acquire) != nullptr; }
    std::string getName() const { return _data.name(); }

    std::uint32_t index() const { return _index; }
    ODEntryData& data() { return _data; }
    const ODEntryData& data() const { return _data; }

private:
    std::atomic<ODEntrySubindex*> _head{nullptr};
    ODEntrySubindex* _tail = nullptr;
    std::atomic<std::size_t> _count{0};
    std::uint32_t _index;
    ODEntryData _data;
};

class CObjectDictionary {
public:
    CObjectDictionary();
    ~CObjectDictionary();
    CObjectDictionary(const CObjectDictionary&) = delete;
    CObjectDictionary& operator=(const CObjectDictionary&) = delete;

    /// Fills the empty dictionary from a dictionary file (dictionary_file.cpp). Every failure is an exception, after
    /// the report on the standard error stream; objects stored before the failing line stay.
    /// @param owner  the CANopen driver that goes into every data object
    void construct(const std::string& fileName, CCanoStack* stack, ICanopen* owner = nullptr);
    /// The same from the file's text.
    void load(std::string_view text, ICanopen* owner = nullptr);

    /// Deletes every stored entry. Not while other threads use the dictionary.
    void clear();

    /// Takes ownership on success. Throws "Invalid OD Index" outside 1..0x64FF, "Duplicated index in OD".
    void addEntry(std::int64_t index, std::unique_ptr<Entry> entry);
    /// Throws "Entry index not found" when the index has no entry, "dict::invalid_entry_sz" (after a warning on the
    /// standard error stream) outside 1..0x64FF; the object is deleted on failure.
    void addSubindex(std::int64_t index, std::unique_ptr<ODEntrySubindex> object);

    /// The stored entry, or the shared absent one. Throws "Invalid OD Index" outside 1..0x64FF.
    Entry& getEntry(std::int64_t index) const;
    ODEntrySubindex& getSubindex(std::int64_t index, std::int64_t subIndex) const;
    /// The data that an access to (index, subIndex) addresses: sub-index 0 is the object itself for a simple object
    /// and the first sub-index object numbered 0 otherwise; a negative sub-index is always the object itself.
    /// Throws NoObject or NoSubindex.
    ODEntryData& getData(std::int64_t index, std::int64_t subIndex) const;

    void read(std::int64_t index, std::int64_t subIndex, void* buffer, std::int32_t size, std::int32_t* outSize,
              dict::DataType type, ODSource source) const;
    void write(std::int64_t index, std::int64_t subIndex, const void* data, std::int32_t size, dict::DataType type,
               ODSource source) const;
    /// True when the access would be accepted; the reason in `error` otherwise. Throw only for an invalid index.
    bool checkRead(std::int64_t index, std::int64_t subIndex, canopen_errors& error, dict::DataType type,
                   ODSource source) const;
    bool checkWrite(std::int64_t index, std::int64_t subIndex, std::int32_t size, canopen_errors& error,
                    dict::DataType type, ODSource source) const;

    /// One line per named transmit (0x1800..0x19FF) or receive (0x1400..0x15FF) communication object, then a NUL.
    std::string listTpdo() const;
    std::string listRpdo() const;

    CCanoStack* stack() const { return _stack; }

private:
    Entry* _slot(std::int64_t index) const;
    std::string _list(std::uint32_t first, std::uint32_t last, std::string_view prefix) const;

    std::unique_ptr<std::atomic<Entry*>[]> _table;  ///< all null when made
    platform::Mutex _addLock{"ObjectDictionary"};
    std::uint32_t _highest = 0;  ///< the highest index stored; guarded by _addLock
    CCanoStack* _stack = nullptr;
};

}  // namespace canopen
