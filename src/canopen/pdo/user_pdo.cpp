/*
 * Binds typed PDO objects to a CANopen driver and moves raw bytes between the two. `_init` must
 * run first: it stores the driver, compares the driver's size for the PDO with the size of the
 * caller's record and, on a match, keeps it in `_size`, which `_set` and `_get` pass on as the
 * byte count. A receive PDO also subscribes its handler there; each reception then sets an event
 * and notifies the listeners.
 */
#include "canopen/pdo/user_pdo.h"

#include <iostream>

#include "kernel/error.h"
#include "platform/thread.h"

namespace canopen {

void CUserPdo::_requireInitialised(bool initialised) {
    if (!initialised) throw kernel::Error("CUserPdo not initialized!");
}

std::ostream& CUserTpdoBase::print(std::ostream& out) {
    printTpdoInfo(out, info()) << std::endl;
    return out;
}

PdoInfo CUserTpdoBase::info() {
    _requireInitialised(_initialised);
    return _driver->getTpdoInfo(_address.index);
}

void CUserTpdoBase::_init(ICanopen* driver, std::int32_t expected) {
    if (driver != nullptr) _driver = driver;
    _initialised = true;
    const std::int32_t size = _driver->getTpdoSize(_address.index);
    // On a first call a mismatch throws with `_size` still -1, so `info` passes its check
    // afterwards while `_set` keeps throwing.
    if (size != expected) {
        std::cerr << "UserTpdoIndex invalid size. idx=" << _address << std::dec << "\n"
                  << "diclen=" << size << "\n"
                  << "prglen=" << expected << std::endl;
        throw kernel::Error("UserTpdoIndex invalid size");
    }
    _size = size;
}

void CUserTpdoBase::_set(const void* bytes, CTPdo::SentCallback callback) {
    _requireInitialised(_initialised && _size >= 0);
    _driver->putTpdo(_address.index, bytes, _size, callback);
}

CUserRpdoBase::CUserRpdoBase(std::uint32_t commIndex, std::uint32_t subIndex, std::string name, ICanopen* driver)
    : CUserPdo(commIndex, subIndex, std::move(name), driver) {}

CUserRpdoBase::~CUserRpdoBase() {
    try {
        if (_driver != nullptr) _driver->unsubscribeRpdo(_address.index, &_receiveHandler);
    } catch (...) {
        platform::rethrowIfCancelled();  // no RPDO at that index: nothing was subscribed
    }
}

void CUserRpdoBase::ReceiveHandler::onPdo(const CanObjAddr*) {
    // The event is set before the listeners run, so a listener that looks at it finds it set.
    _owner._received.set();
    _owner._listeners.notify(_owner._address);
}

std::ostream& CUserRpdoBase::print(std::ostream& out) {
    printRpdoInfo(out, info()) << std::endl;
    return out;
}

PdoInfo CUserRpdoBase::info() {
    _requireInitialised(_initialised);
    return _driver->getRpdoInfo(_address.index);
}

void CUserRpdoBase::_init(ICanopen* driver, std::int32_t expected) {
    if (driver != nullptr) _driver = driver;
    // A repeated call checks the size again but does not subscribe the handler a second time; the
    // destructor takes the subscription off.
    if (!_initialised) {
        _initialised = true;
        _driver->subscribeRpdo(_address.index, &_receiveHandler);
    }
    const std::int32_t size = _driver->getRpdoSize(_address.index);
    if (size != expected) {
        std::cerr << "UserRpdoSubIndex invalid size. idx=" << _address << std::dec << std::endl;
        throw kernel::Error("UserRpdoSubIndex invalid size");
    }
    _size = size;
}

void CUserRpdoBase::_get(void* bytes) {
    _requireInitialised(_initialised && _size >= 0);
    _driver->readRpdo(_address.index, bytes, _size);
}

}  // namespace canopen
