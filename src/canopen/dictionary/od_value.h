#pragma once
/// The values behind object-dictionary objects: the empty value of objects without type, the domain (a byte buffer of
/// any length) and the value that stands on a typed variable (`IODVar`). The dictionary file reader makes a stored
/// variable (`ODVar`) for each object; unit drivers implement `IODVar` to put their live data into the dictionary.
///
/// Any thread reads and writes values (the CAN receive thread, the SDO server, the application). `ODVar` and
/// `ODDomainValue` guard their contents with their own lock, so one read or write of one object is atomic;
/// `ODVarValue` takes no lock and calls the variable directly. Multi-byte values travel lowest byte first, reals as
/// their IEEE 754 bytes.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "canopen/errors.h"
#include "kernel/sync/lock.h"
#include "platform/sync.h"

namespace canopen {

class ICanopen;

namespace dict {

/// Data type codes, with the keywords of dictionary files.
enum class DataType : std::int32_t {
    Any = -1,  ///< as an expected type: no type test
    None = 0,  ///< "*" or "-": no value
    Bool = 1,
    I8 = 2,
    I16 = 3,
    I32 = 4,
    U8 = 5,
    U16 = 6,
    U32 = 7,
    R32 = 8,
    VS = 9,    ///< text, read and written with its length
    DMN = 10,  ///< byte string, read and written with its length
    R64 = 11,
    I64 = 12,  ///< no value of this type can be made
    U64 = 13,
};

/// Bytes of a value of the type; -1 for the types of any length (vs, dmn). Throws "Invalid data type" outside 1..13.
std::int32_t typeSize(DataType type);

/// The element type of a typed variable.
template <DataType T>
struct Element;
template <>
struct Element<DataType::Bool> {
    using type = std::uint8_t;
};
template <>
struct Element<DataType::I8> {
    using type = std::int8_t;
};
template <>
struct Element<DataType::I16> {
    using type = std::int16_t;
};
template <>
struct Element<DataType::I32> {
    using type = std::int32_t;
};
template <>
struct Element<DataType::U8> {
    using type = std::uint8_t;
};
template <>
struct Element<DataType::U16> {
    using type = std::uint16_t;
};
template <>
struct Element<DataType::U32> {
    using type = std::uint32_t;
};
template <>
struct Element<DataType::R32> {
    using type = float;
};
template <>
struct Element<DataType::VS> {
    using type = std::string;
};
template <>
struct Element<DataType::R64> {
    using type = double;
};
template <>
struct Element<DataType::U64> {
    using type = std::uint64_t;
};
template <DataType T>
using ElementOf = typename Element<T>::type;

}  // namespace dict

/// Who accesses a value. A variable may answer sources differently.
enum class ODSource : std::uint32_t {
    Local = 0,      ///< the driver's local operations (the application)
    Stack = 1,      ///< the stack's own reads of its parameters, value installation, the SDO server's checks
    Pdo = 2,        ///< PDO exchange, checks and transfers
    SdoServer = 3,  ///< the SDO server's transfers
};

/// Handed to every value operation and to the dictionary's change listeners.
struct ODRequest {
    ICanopen* owner = nullptr;  ///< the CANopen driver that owns the dictionary
    std::uint32_t index = 0;
    std::uint32_t subIndex = 0;
    ODSource source = ODSource::Local;
};

/// The value behind one data object. Failures of read and write are `canopen_errors` thrown by value.
class ODValue {
public:
    virtual ~ODValue() = default;
    virtual dict::DataType type(const ODRequest& request) const = 0;
    /// Done when a read is allowed, else the refusing code.
    virtual canopen_errors canRead(const ODRequest& request) = 0;
    virtual canopen_errors canWrite(const ODRequest& request, std::int32_t size) = 0;
    /// Copies the value into `buffer`. @param outSize  receives the value's size; null: `size` must be exact
    virtual void read(const ODRequest& request, void* buffer, std::int32_t size, std::int32_t* outSize) = 0;
    virtual void write(const ODRequest& request, const void* data, std::int32_t size) = 0;
};

/// The value of an object without type: every access is refused with NoObject.
class ODEmptyValue final : public ODValue {
public:
    dict::DataType type(const ODRequest&) const override { return dict::DataType::None; }
    canopen_errors canRead(const ODRequest&) override { return canopen_errors::NoObject; }
    canopen_errors canWrite(const ODRequest&, std::int32_t) override { return canopen_errors::NoObject; }
    void read(const ODRequest&, void*, std::int32_t, std::int32_t*) override { throw canopen_errors::NoObject; }
    void write(const ODRequest&, const void*, std::int32_t) override { throw canopen_errors::NoObject; }
};

/// A byte buffer of any length ("dmn"), empty when made.
class ODDomainValue final : public ODValue {
public:
    dict::DataType type(const ODRequest&) const override { return dict::DataType::DMN; }
    canopen_errors canRead(const ODRequest&) override { return canopen_errors::Done; }
    canopen_errors canWrite(const ODRequest&, std::int32_t) override { return canopen_errors::Done; }
    void read(const ODRequest& request, void* buffer, std::int32_t size, std::int32_t* outSize) override;
    void write(const ODRequest& request, const void* data, std::int32_t size) override;

private:
    platform::Mutex _lock{"ODDomainValue"};
    std::vector<std::uint8_t> _bytes;
};

/// The variable behind a typed value; unit drivers implement it for their live data.
template <dict::DataType T>
class IODVar {
public:
    using value_type = dict::ElementOf<T>;
    virtual ~IODVar() = default;
    /// Done when allowed; ReadRefused for a variable that cannot be read.
    virtual canopen_errors canRead(const ODRequest& request) = 0;
    /// Done when allowed; WriteRefused for a variable that cannot be written.
    virtual canopen_errors canWrite(const ODRequest& request, std::int32_t size) = 0;
    virtual value_type get(const ODRequest& request) = 0;
    virtual void set(const ODRequest& request, const value_type& value) = 0;
};

/// The stored variable that the dictionary file reader makes: a value under its own lock.
template <dict::DataType T>
class ODVar final : public IODVar<T> {
public:
    using value_type = typename IODVar<T>::value_type;
    explicit ODVar(value_type initial = value_type{}) : _value(std::move(initial)) {}
    canopen_errors canRead(const ODRequest&) override { return canopen_errors::Done; }
    canopen_errors canWrite(const ODRequest&, std::int32_t) override { return canopen_errors::Done; }
    value_type get(const ODRequest&) override {
        os::Lock guard(_lock);
        return _value;
    }
    void set(const ODRequest&, const value_type& value) override {
        os::Lock guard(_lock);
        _value = value;
    }

private:
    platform::Mutex _lock{"ODVar"};
    value_type _value;
};

namespace detail {

/// The unsigned integer of a value's size, for its bytes.
template <typename V>
using BitsOf = std::conditional_t<sizeof(V) == 1, std::uint8_t,
                                  std::conditional_t<sizeof(V) == 2, std::uint16_t,
                                                     std::conditional_t<sizeof(V) == 4, std::uint32_t, std::uint64_t>>>;

template <typename V>
void storeLittleEndian(V value, std::uint8_t* out) {
    const auto bits = std::bit_cast<BitsOf<V>>(value);
    for (std::size_t i = 0; i < sizeof(V); ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

template <typename V>
V loadLittleEndian(const std::uint8_t* in) {
    BitsOf<V> bits = 0;
    for (std::size_t i = 0; i < sizeof(V); ++i) bits = static_cast<BitsOf<V>>(bits | (BitsOf<V>{in[i]} << (8 * i)));
    return std::bit_cast<V>(bits);
}

/// The size checks of a read of a value of `actual` bytes.
inline void checkReadSize(std::int32_t actual, std::int32_t size, std::int32_t* outSize) {
    if (outSize == nullptr) {
        if (size != actual) throw canopen_errors::SizeMismatch;
    } else {
        *outSize = actual;
    }
    if (size < actual) throw canopen_errors::BufferTooSmall;
}

}  // namespace detail

/// A typed value on a variable; deletes the variable on destruction when it owns it.
template <dict::DataType T>
class ODVarValue final : public ODValue {
public:
    using value_type = dict::ElementOf<T>;

    ODVarValue(IODVar<T>* variable, bool owns) : _variable(variable), _owns(owns) {}
    ~ODVarValue() override {
        if (_owns) delete _variable;
    }
    ODVarValue(const ODVarValue&) = delete;
    ODVarValue& operator=(const ODVarValue&) = delete;

    dict::DataType type(const ODRequest&) const override { return T; }
    canopen_errors canRead(const ODRequest& request) override { return _variable->canRead(request); }
    canopen_errors canWrite(const ODRequest& request, std::int32_t size) override {
        return _variable->canWrite(request, size);
    }

    void read(const ODRequest& request, void* buffer, std::int32_t size, std::int32_t* outSize) override {
        if constexpr (T == dict::DataType::VS) {
            const std::string text = _variable->get(request);
            detail::checkReadSize(static_cast<std::int32_t>(text.size()), size, outSize);
            if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
        } else {
            constexpr auto n = static_cast<std::int32_t>(sizeof(value_type));
            detail::checkReadSize(n, size, outSize);
            detail::storeLittleEndian(_variable->get(request), static_cast<std::uint8_t*>(buffer));
        }
    }

    void write(const ODRequest& request, const void* data, std::int32_t size) override {
        if constexpr (T == dict::DataType::VS) {
            if (size < 0) throw canopen_errors::SizeMismatch;
            _variable->set(request, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
        } else {
            if (size != static_cast<std::int32_t>(sizeof(value_type))) throw canopen_errors::SizeMismatch;
            _variable->set(request, detail::loadLittleEndian<value_type>(static_cast<const std::uint8_t*>(data)));
        }
    }

    IODVar<T>* variable() const { return _variable; }

private:
    IODVar<T>* _variable;
    bool _owns;
};

/// Makes the value of a typed variable, to be installed with `ODEntryData::setValue`.
template <dict::DataType T>
std::unique_ptr<ODValue> makeVarValue(IODVar<T>* variable, bool owns) {
    return std::make_unique<ODVarValue<T>>(variable, owns);
}

/// A stored variable with its initial value, wrapped in a value that owns it.
template <dict::DataType T>
std::unique_ptr<ODValue> makeStoredValue(dict::ElementOf<T> initial) {
    return makeVarValue<T>(new ODVar<T>(std::move(initial)), true);
}

}  // namespace canopen
