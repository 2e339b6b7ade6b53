#pragma once
/// The failures of the serial layer, thrown by value from reads and writes of byte devices.
#include <string>

#include "kernel/error.h"

namespace os {

class EComPort : public kernel::Error {
public:
    explicit EComPort(const std::string& message) : kernel::Error(message) {}
    virtual std::string message() const { return what(); }
};

/// Fewer bytes than asked came or went within the port's time-outs.
class EComPortTimeout : public EComPort {
public:
    EComPortTimeout() : EComPort("Timeout") {}
};

/// The line's communication errors.
struct ComErrorFlags {
    bool framing = false;
    bool parity = false;
    bool overrun = false;
    bool lineBreak = false;
    bool receiveOverflow = false;
    bool transmitFullOrMode = false;  ///< transmit buffer full, or a mode error
};

/// A communication error that the line reported; the port's error state is cleared when it is thrown.
class EComPortError : public EComPort {
public:
    using Flags = ComErrorFlags;
    explicit EComPortError(const Flags& flags = {}) : EComPort("Standart hard or soft error"), _flags(flags) {}
    const Flags& flags() const { return _flags; }

private:
    Flags _flags;
};

}  // namespace os
