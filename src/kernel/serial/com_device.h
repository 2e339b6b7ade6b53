#pragma once
/// Byte devices: the serial port (a port number mapped to a device by the platform), the empty device, and the
/// interface that the datagram device of the unit drivers implements too. Reads and writes move exactly the bytes
/// asked for within the port's time-outs, or throw (com_errors.h).
#include <cstdint>
#include <string>

#include "kernel/serial/com_errors.h"
#include "kernel/sync/mutex.h"
#include "platform/serial.h"

namespace os {

/// Port settings. The constructor derives the time-outs from its 9600 baud; a user that changes the baud rate
/// afterwards keeps them unless it sets them too.
struct CComPortSettings {
    enum Flow : std::uint8_t { DsrDtr = 1, CtsRts = 2, XonXoff = 4 };

    CComPortSettings();
    std::uint32_t inputBuffer = 2048;   ///< bytes
    std::uint32_t outputBuffer = 2048;  ///< bytes
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;
    std::uint8_t parity = 0;    ///< 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t stopBits = 0;  ///< 0 one, 1 one and a half, 2 two
    std::uint8_t flowControl = 0;
    double readInterval;         ///< s, longest gap between two received bytes
    double readPerByte;          ///< s, the part of the total read time-out that grows with the count
    double readConstant = 0.1;   ///< s, the fixed part
    double writePerByte;         ///< s
    double writeConstant = 0.1;  ///< s
};

class IComDevice {
public:
    virtual ~IComDevice() = default;
    /// Reads exactly `count` bytes. @param timeout  s; devices with time-outs of their own may ignore it
    virtual void read(void* buffer, std::uint32_t count, double timeout) = 0;
    virtual void write(const void* buffer, std::uint32_t count) = 0;
    /// Drops what is buffered in both directions.
    virtual void purge() = 0;
    /// @return true when the device is open
    virtual bool open(int port, CComPortSettings settings) = 0;
    virtual void close() = 0;
    /// The port number of the last open.
    virtual int port() const = 0;
    /// Why the last open failed, where the device can tell in words that a user acts on; empty otherwise.
    virtual std::string refusal() const { return {}; }
};

/// The serial port of the machine. `_lock` serialises reads and writes.
class CComDevice : public IComDevice {
public:
    CComDevice();
    ~CComDevice() override;
    /// False when already open or when the device refuses; DTR is raised. Time-outs below 1 ms become 1 ms.
    bool open(int port, CComPortSettings settings) override;
    /// Drops DTR, purges and closes.
    void close() override;
    void purge() override;
    /// Within the total time-out (constant + per byte x count) and the interval time-out between bytes; the
    /// `timeout` argument is not used. Throws EComPortTimeout for fewer bytes, EComPortError for a line error.
    void read(void* buffer, std::uint32_t count, double timeout) override;
    void write(const void* buffer, std::uint32_t count) override;
    int port() const override { return _port; }
    bool isOpen() const { return _open; }
    const CComPortSettings& settings() const { return _settings; }

private:
    struct Timeouts {
        std::int64_t readInterval, readPerByte, readConstant, writePerByte, writeConstant;  ///< ms
    };
    CComPortSettings _settings;
    bool _open = false;
    int _port = 0;
    Timeouts _timeouts{};
    platform::serial::Port _device;
    CMutex _lock{""};
};

/// The empty device: opens, but every read and write times out.
class CNullComDevice : public IComDevice {
public:
    void read(void*, std::uint32_t, double) override { throw EComPortTimeout(); }
    void write(const void*, std::uint32_t) override { throw EComPortTimeout(); }
    void purge() override {}
    bool open(int, CComPortSettings) override { return true; }
    void close() override {}
    int port() const override { return 0; }
};

}  // namespace os
