/*
 * Routes each read and write to the device picked by the last open, once the caller is found to be
 * the owner. An open closes the previous device first and records the new owner only on success;
 * after a refusal the chosen device stays current, so that its reason can still be asked for.
 * `_current` is null only for a moment inside an open, under the port lock.
 */
#include "kernel/serial/com_port.h"

#include <ostream>

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "platform/sync.h"

namespace os {

namespace {

struct Factory {
    platform::Mutex lock{"DatagramDeviceFactory"};
    DatagramDeviceFactory make;
};

Factory& factory() {
    // Built on first use, so a registration during static initialisation finds it ready.
    static Factory f;
    return f;
}

}  // namespace

void setDatagramDeviceFactory(DatagramDeviceFactory make) {
    Lock lock(factory().lock);
    factory().make = std::move(make);
}

CComPort::CComPort(int port, int deviceType) : _port(port), _deviceType(deviceType) {}

CComPort::~CComPort() {
    close();
}

bool CComPort::_isOwner(const void* owner) const {
    Lock lock(_ownerLock);
    // Null never owns: without the first test a null caller would match a closed port.
    return _owner != nullptr && _owner == owner;
}

bool CComPort::isOpen() const {
    Lock lock(_ownerLock);
    return _owner != nullptr;
}

std::string CComPort::refusal() const {
    Lock lock(_portLock);
    return isOpen() ? std::string() : _current->refusal();
}

void CComPort::close(const void*) {
    Lock lock(_portLock);
    {
        Lock owner(_ownerLock);
        if (_owner == nullptr) return;
        _owner = nullptr;
    }
    _current->close();
}

bool CComPort::open(const void* owner, int port, int deviceType, CComPortSettings settings) {
    close();
    if (owner == nullptr) return false;
    Lock lock(_portLock);
    _deviceType = deviceType;
    _port = port;
    if (deviceType == SerialDevice) {
        _current = &_serial;
    } else if (deviceType == DatagramDevice) {
        // Kept once built; while no factory is registered, each open of this type asks again.
        if (!_datagram) {
            Lock f(factory().lock);
            if (factory().make) _datagram = factory().make();
        }
        _current = _datagram ? _datagram.get() : nullptr;
    } else {
        _current = &_null;
    }
    const bool opened = _current != nullptr && _current->open(port, settings);
    if (_current == nullptr) _current = &_null;  // nothing to read, write or close
    logs::get(logs::Comm) << logs::Info << "[com.open]"
                          << " OPEN:" << (opened ? 1 : 0) << " COM:" << port << " RS:" << deviceType << std::endl;
    if (opened) {
        Lock o(_ownerLock);
        _owner = owner;
    }
    return opened;
}

void CComPort::read(const void* owner, void* buffer, std::uint32_t count, double timeout) {
    Lock lock(_portLock);
    // Tested under the port lock, so no other user can take the port over between the test and the
    // transfer.
    if (!_isOwner(owner)) throw EComPort("Read error: port is used by another device.");
    _current->read(buffer, count, timeout);
}

void CComPort::write(const void* owner, const void* buffer, std::uint32_t count) {
    Lock lock(_portLock);
    if (!_isOwner(owner)) throw EComPort("Write error: port is used by another device.");
    _current->write(buffer, count);
}

}  // namespace os
