#pragma once
/// The shared port object of the radio links and the distributed-traction channels: one of three byte devices
/// (the serial port, the datagram device of the unit drivers, the empty device) chosen at each open, and an owner
/// (the user that opened it) without whom nobody reads or writes. The last opener takes the port over.
///
/// `_portLock` is held for the whole of each open, close, read and write, so a blocking read delays a write on the
/// same port until it returns (at the latest after the read time-outs). `_ownerLock`, taken inside it, guards the
/// owner.
#include <functional>
#include <memory>
#include <string>

#include "kernel/serial/com_device.h"
#include "kernel/sync/critical_section.h"

namespace os {

/// The device types of `CComPort::open`; any other value gives the empty device.
enum ComDeviceType : int { SerialDevice = 0, DatagramDevice = 2 };

/// The datagram device lives with the unit drivers, above this layer; they register how to build one. Until they
/// do, type 2 opens nothing.
using DatagramDeviceFactory = std::function<std::unique_ptr<IComDevice>()>;
void setDatagramDeviceFactory(DatagramDeviceFactory factory);

class CComPort {
public:
    /// The values are only recorded until the first open.
    CComPort(int port, int deviceType);
    ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    /// Closes the port whoever owns it, then opens the device of the type for `owner`. With no owner it only closes
    /// and returns false. Logs "[com.open] OPEN:<0|1> COM:<port> RS:<type>" (comm, info).
    bool open(const void* owner, int port, int deviceType, CComPortSettings settings);
    /// Drops the owner and closes the device (any caller may close).
    void close(const void* owner = nullptr);
    /// For the owner only; another caller gets EComPort "Read error: port is used by another device.".
    void read(const void* owner, void* buffer, std::uint32_t count, double timeout);
    /// For the owner only; another caller gets EComPort "Write error: port is used by another device.".
    void write(const void* owner, const void* buffer, std::uint32_t count);
    bool isOpen() const;
    /// While the port is closed after an open that failed: why, where its device can tell; empty otherwise.
    std::string refusal() const;
    int port() const { return _port; }
    int deviceType() const { return _deviceType; }

private:
    bool _isOwner(const void* owner) const;

    CComDevice _serial;
    CNullComDevice _null;
    std::unique_ptr<IComDevice> _datagram;  ///< built at the first open of type 2
    IComDevice* _current = &_serial;
    int _port;
    int _deviceType;
    mutable CCriticalSection _portLock;
    mutable CCriticalSection _ownerLock;
    const void* _owner = nullptr;
};

}  // namespace os
