#pragma once
/// SDO abort codes: the record that travels in an abort frame (class, code, additional code) with its meaning and the
/// result a received one yields, and the table of known codes. The table is built on first use and never changes:
/// any thread.
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "canopen/errors.h"
#include "canopen/sdo/sdo_protocol.h"

namespace canopen {

/// The abort codes this system sends; class x 0x1000000 + code x 0x10000 + additional.
enum class SdoAbort : std::uint32_t {
    ToggleNotAlternated = 0x05030000,
    Timeout = 0x05040000,
    UnknownCommand = 0x05040001,
    InvalidBlockSize = 0x05040002,
    InvalidSequence = 0x05040003,
    CrcError = 0x05040004,
    OutOfMemory = 0x05040005,
    WriteOnly = 0x06010001,
    ReadOnly = 0x06010002,
    NoObject = 0x06020000,
    HardwareError = 0x06060000,
    LengthMismatch = 0x06070010,
    NoSubindex = 0x06090011,
    GeneralError = 0x08000000,
};

class SdoAbortCode {
public:
    /// All numbers 0, no text, result RemoteError.
    SdoAbortCode() = default;
    SdoAbortCode(std::uint8_t errorClass, std::uint8_t errorCode, std::uint16_t additional, std::string text = {},
                 canopen_errors result = canopen_errors::RemoteError);
    /// The numbers of a code, without text.
    explicit SdoAbortCode(SdoAbort abort) : SdoAbortCode(static_cast<std::uint32_t>(abort)) {}
    explicit SdoAbortCode(std::uint32_t code);

    /// From bytes 4 to 7 of an abort frame, with text and result from the table.
    static SdoAbortCode decode(const std::uint8_t (&data)[8]);
    /// Writes bytes 4 to 7; the caller sets bytes 0 to 3.
    void encode(sdo::Bytes& bytes) const;

    /// Takes text and result from the table row of the three numbers ("unknown" and RemoteError without one).
    const std::string& lookup();

    std::uint32_t code() const { return std::uint32_t{_class} << 24 | std::uint32_t{_code} << 16 | _additional; }
    std::uint8_t errorClass() const { return _class; }
    std::uint8_t errorCode() const { return _code; }
    std::uint16_t additional() const { return _additional; }
    const std::string& text() const { return _text; }
    canopen_errors result() const { return _result; }

    /// "[(5):4,1] = 'Client/server command specifier not valid or unknown.'", the numbers in hexadecimal; the
    /// stream's base is restored.
    friend std::ostream& operator<<(std::ostream& out, const SdoAbortCode& abort);

private:
    std::uint8_t _class = 0;
    std::uint8_t _code = 0;
    std::uint16_t _additional = 0;
    std::string _text;
    canopen_errors _result = canopen_errors::RemoteError;
};

/// The known codes, searched in order.
std::span<const SdoAbortCode> sdoAbortTable();

}  // namespace canopen
