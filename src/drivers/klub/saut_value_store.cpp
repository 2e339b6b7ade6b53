#include "drivers/klub/saut_value_store.h"

#include "kernel/time/clock.h"

namespace driver {
namespace {

std::atomic<SautValueStore*> theStore{nullptr};

}  // namespace

// The time goes after the value: a reader that sees the new time sees the new value.
void SautValueStore::_set(Stamped& stamped, std::uint32_t value) {
    stamped.value.store(value);
    stamped.time.store(os::time());
}

bool SautValueStore::_get(const Stamped& stamped, std::uint32_t& value) {
    if (os::timeSince(stamped.time.load()) > kValidity) return false;
    value = stamped.value.load();
    return true;
}

void SautValueStore::setDistance(std::uint32_t value) {
    _set(_distance, value);
}
void SautValueStore::setAllowedSpeed(std::uint32_t value) {
    _set(_allowedSpeed, value);
}
bool SautValueStore::getDistance(std::uint32_t& value) const {
    return _get(_distance, value);
}
bool SautValueStore::getAllowedSpeed(std::uint32_t& value) const {
    return _get(_allowedSpeed, value);
}
bool SautValueStore::getByteValue(std::uint8_t& value) const {
    std::uint32_t v = 0;
    if (!_get(_byteValue, v)) return false;
    value = static_cast<std::uint8_t>(v);
    return true;
}

void SautValueStore::setCurrent(SautValueStore* store) {
    theStore.store(store);
}
SautValueStore* SautValueStore::current() {
    return theStore.load();
}

}  // namespace driver
