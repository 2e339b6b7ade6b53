#include "canopen/dictionary/object_dictionary.h"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>

#include "kernel/error.h"

namespace canopen {

namespace {

constexpr std::uint32_t kFirstTpdo = 0x1800;
constexpr std::uint32_t kLastTpdo = 0x19FF;
constexpr std::uint32_t kFirstRpdo = 0x1400;
constexpr std::uint32_t kLastRpdo = 0x15FF;
constexpr std::size_t kListNameLength = 15;

const char* const kInvalidIndex = "Invalid OD Index";

// Absent indexes and sub-index numbers are answered by these; they are never stored and live to the end.
Entry& absentEntry() {
    static Entry* const entry = new Entry(0, nullptr, dict::EntryKind::Var, {});
    return *entry;
}

ODEntrySubindex& absentSubindex() {
    static ODEntrySubindex* const object = new ODEntrySubindex(0, 0, nullptr);
    return *object;
}

}  // namespace

// --- ODEntryData ---

ODEntryData::ODEntryData(std::uint32_t index, std::uint32_t subIndex, ICanopen* owner, dict::EntryKind kind,
                         std::string name)
    : _kind(kind),
      _name(std::move(name)),
      _index(index),
      _subIndex(subIndex),
      _owner(owner),
      _value(new ODEmptyValue) {}

ODEntryData::~ODEntryData() {
    if (_owned) delete _currentValue();
}

void ODEntryData::setAddress(std::uint32_t index, std::uint32_t subIndex, ICanopen* owner) {
    _index = index;
    _subIndex = subIndex;
    _owner = owner;
}

void ODEntryData::read(void* buffer, std::int32_t size, std::int32_t* outSize, dict::DataType type, ODSource source) {
    if (type != dict::DataType::Any && type != this->type()) throw canopen_errors::TypeMismatch;
    _currentValue()->read(_request(source), buffer, size, outSize);
}

void ODEntryData::write(const void* data, std::int32_t size, dict::DataType type, ODSource source) {
    if (type != dict::DataType::Any && type != this->type()) throw canopen_errors::TypeMismatch;
    const ODRequest request = _request(source);
    _currentValue()->write(request, data, size);
    _listeners.notify([&request](IODListener& listener) { listener.onEntryWritten(request); });
}

bool ODEntryData::_checkType(dict::DataType type, canopen_errors& error) const {
    const dict::DataType stored = this->type();
    if (type != dict::DataType::Any && type != stored) {
        error = canopen_errors::TypeMismatch;
        return false;
    }
    if (stored == dict::DataType::None) {
        error = canopen_errors::NoSubindex;
        return false;
    }
    return true;
}

bool ODEntryData::checkRead(dict::DataType type, ODSource source, canopen_errors& error) {
    if (!_checkType(type, error)) return false;
    error = _currentValue()->canRead(_request(source));
    return error == canopen_errors::Done;
}

bool ODEntryData::checkWrite(std::int32_t size, dict::DataType type, ODSource source, canopen_errors& error) {
    if (!_checkType(type, error)) return false;
    const std::int32_t expected = dict::typeSize(this->type());
    if (expected >= 0 && size != expected) {
        error = canopen_errors::SizeMismatch;
        return false;
    }
    error = _currentValue()->canWrite(_request(source), size);
    return error == canopen_errors::Done;
}

void ODEntryData::setValue(ODValue* value, bool owned, bool forced) {
    const dict::DataType newType = value->type(_request(ODSource::Stack));
    os::Lock guard(_valueLock);
    if (newType != type() && !forced) throw canopen_errors::TypeMismatch;
    ODValue* old = _value.exchange(value, std::memory_order_acq_rel);
    if (_owned) _retired.emplace_back(old);
    _owned = owned;
    _type.store(newType, std::memory_order_release);
}

void ODEntryData::addListener(IODListener* listener) {
    _listeners.add(listener);
}

void ODEntryData::removeListener(IODListener* listener) {
    _listeners.remove(listener);
}

// --- ODEntrySubindex and Entry ---

ODEntrySubindex::ODEntrySubindex(std::uint32_t index, std::uint32_t subIndex, ICanopen* owner, std::string name)
    : _index(index), _subIndex(subIndex), _data(index, subIndex, owner, dict::EntryKind::Var, std::move(name)) {}

Entry::Entry(std::uint32_t index, ICanopen* owner, dict::EntryKind kind, std::string name)
    : _index(index), _data(index, 0, owner, kind, std::move(name)) {}

Entry::~Entry() {
    ODEntrySubindex* object = _head.load(std::memory_order_relaxed);
    while (object != nullptr) {
        ODEntrySubindex* next = object->_next.load(std::memory_order_relaxed);
        delete object;
        object = next;
    }
}

void Entry::addSubindex(std::unique_ptr<ODEntrySubindex> object) {
    ODEntrySubindex* added = object.release();
    if (_tail == nullptr)
        _head.store(added, std::memory_order_release);
    else
        _tail->_next.store(added, std::memory_order_release);
    _tail = added;
    _count.fetch_add(1, std::memory_order_release);
}

ODEntrySubindex& Entry::getSubindex(std::int64_t number) const {
    if (number < 0) return absentSubindex();
    for (ODEntrySubindex* object = _head.load(std::memory_order_acquire); object != nullptr;
         object = object->_next.load(std::memory_order_acquire)) {
        if (object->_subIndex == static_cast<std::uint64_t>(number)) return *object;
    }
    return absentSubindex();
}

bool Entry::hasSubindex(std::int64_t number) const {
    return static_cast<std::int64_t>(_count.load(std::memory_order_acquire)) > number;
}

// --- CObjectDictionary ---

CObjectDictionary::CObjectDictionary() : _table(std::make_unique<std::atomic<Entry*>[]>(dict::kIndexLimit)) {}

CObjectDictionary::~CObjectDictionary() {
    clear();
}

void CObjectDictionary::clear() {
    os::Lock guard(_addLock);
    for (std::uint32_t i = 0; i <= _highest; ++i) delete _table[i].exchange(nullptr);
    _highest = 0;
}

Entry* CObjectDictionary::_slot(std::int64_t index) const {
    if (!dict::isValidIndex(index)) throw kernel::Error(kInvalidIndex);
    return _table[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
}

void CObjectDictionary::addEntry(std::int64_t index, std::unique_ptr<Entry> entry) {
    os::Lock guard(_addLock);
    if (_slot(index) != nullptr) throw kernel::Error("Duplicated index in OD");
    _table[static_cast<std::size_t>(index)].store(entry.release(), std::memory_order_release);
    _highest = std::max(_highest, static_cast<std::uint32_t>(index));
}

void CObjectDictionary::addSubindex(std::int64_t index, std::unique_ptr<ODEntrySubindex> object) {
    if (!dict::isValidIndex(index)) {
        std::cerr << "warning: dict ignore entry due to index out of range" << std::endl;
        throw kernel::Error("dict::invalid_entry_sz");
    }
    os::Lock guard(_addLock);
    Entry* entry = _slot(index);
    if (entry == nullptr) throw kernel::Error("Entry index not found");
    entry->addSubindex(std::move(object));
}

Entry& CObjectDictionary::getEntry(std::int64_t index) const {
    Entry* entry = _slot(index);
    return entry != nullptr ? *entry : absentEntry();
}

ODEntrySubindex& CObjectDictionary::getSubindex(std::int64_t index, std::int64_t subIndex) const {
    Entry* entry = _slot(index);
    return entry != nullptr ? entry->getSubindex(subIndex) : absentSubindex();
}

ODEntryData& CObjectDictionary::getData(std::int64_t index, std::int64_t subIndex) const {
    Entry& entry = getEntry(index);
    if (!entry.isPresent()) throw canopen_errors::NoObject;
    if (subIndex >= 1 || (subIndex == 0 && entry.hasSubindexObjects())) {
        ODEntryData& data = entry.getSubindex(subIndex).data();
        if (!data.isValid()) throw canopen_errors::NoSubindex;
        return data;
    }
    if (!entry.data().isValid()) throw canopen_errors::NoObject;
    return entry.data();
}

void CObjectDictionary::read(std::int64_t index, std::int64_t subIndex, void* buffer, std::int32_t size,
                             std::int32_t* outSize, dict::DataType type, ODSource source) const {
    getData(index, subIndex).read(buffer, size, outSize, type, source);
}

void CObjectDictionary::write(std::int64_t index, std::int64_t subIndex, const void* data, std::int32_t size,
                              dict::DataType type, ODSource source) const {
    getData(index, subIndex).write(data, size, type, source);
}

namespace {

// The common first steps of both checks: the data to check, or null with the reason set.
ODEntryData* dataToCheck(const CObjectDictionary& dictionary, std::int64_t index, std::int64_t subIndex,
                         canopen_errors& error) {
    Entry& entry = dictionary.getEntry(index);
    if (!entry.isPresent()) {
        error = canopen_errors::NoObject;
        return nullptr;
    }
    if (subIndex == 0 && !entry.hasSubindexObjects()) subIndex = -1;
    if (subIndex >= 0) {
        ODEntryData& data = entry.getSubindex(subIndex).data();
        if (!data.isValid()) {
            error = canopen_errors::NoObject;
            return nullptr;
        }
        return &data;
    }
    if (!entry.data().isValid()) {
        error = canopen_errors::NoObject;
        return nullptr;
    }
    return &entry.data();
}

}  // namespace

bool CObjectDictionary::checkRead(std::int64_t index, std::int64_t subIndex, canopen_errors& error, dict::DataType type,
                                  ODSource source) const {
    ODEntryData* data = dataToCheck(*this, index, subIndex, error);
    return data != nullptr && data->checkRead(type, source, error);
}

bool CObjectDictionary::checkWrite(std::int64_t index, std::int64_t subIndex, std::int32_t size, canopen_errors& error,
                                   dict::DataType type, ODSource source) const {
    ODEntryData* data = dataToCheck(*this, index, subIndex, error);
    return data != nullptr && data->checkWrite(size, type, source, error);
}

std::string CObjectDictionary::_list(std::uint32_t first, std::uint32_t last, std::string_view prefix) const {
    std::string text;
    for (std::uint32_t index = first; index <= last; ++index) {
        const Entry& entry = getEntry(index);
        const std::string name = entry.getName();
        if (!entry.isPresent() || name.empty()) continue;
        text += prefix;
        text += fmt::format("{:x}:", index);
        text += name.substr(1, kListNameLength);
        text += '\n';
    }
    text += '\0';
    return text;
}

std::string CObjectDictionary::listTpdo() const {
    return _list(kFirstTpdo, kLastTpdo, "[");
}

std::string CObjectDictionary::listRpdo() const {
    return _list(kFirstRpdo, kLastRpdo, "");
}

}  // namespace canopen
