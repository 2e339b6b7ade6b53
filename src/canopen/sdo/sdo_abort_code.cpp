/*
 * Translates between the packed 32-bit SDO abort code, its three numbers and its meaning. A
 * constant list is turned once into a table of `SdoAbortCode` objects; `lookup` searches that
 * table by the packed code and copies text and result into the object. `decode` builds the numbers
 * from a frame and looks them up at once, while an object made from a bare code has no text until
 * `lookup` is called.
 */
#include "canopen/sdo/sdo_abort_code.h"

#include <algorithm>
#include <vector>

namespace canopen {

namespace {

// One table line in a form that can be a compile-time constant; `sdoAbortTable` turns it into an
// `SdoAbortCode`, which holds a string.
struct Row {
    std::uint32_t code;
    const char* text;
    canopen_errors result;
};

constexpr canopen_errors kProtocol = canopen_errors::RemoteProtocolError;
constexpr canopen_errors kRemote = canopen_errors::RemoteError;
constexpr canopen_errors kDenied = canopen_errors::RemoteAccessDenied;

// The texts are the peers' and the service staff's: kept as they stand, spelling and tabs included.
constexpr Row kRows[] = {
    {0x05030000, "Toggle bit not alternated.", kProtocol},
    {0x05040000, "SDO protocol timed out.", kProtocol},
    {0x05040001, "Client/server command specifier not valid or unknown.", kProtocol},
    {0x05040002, "Invalid block size (block mode only).", kProtocol},
    {0x05040003, "Invalid sequence number (block mode only).", kProtocol},
    {0x05040004, "CRC error (block mode only).", kProtocol},
    {0x05040005, "Out of memory.", kRemote},
    {0x06010000, "Unsupported access to an object.", kDenied},
    {0x06010001, "Attempt to read a write only object.", kDenied},
    {0x06010002, "Attempt to write a read only object.", kDenied},
    {0x06020000, "Object does not exist in the object dictionary.", kDenied},
    {0x06040041, "Object cannot be mapped to the PDO.", kDenied},
    {0x06040042, "The number and length of the objects to be mapped would exceed PDO length.", kDenied},
    {0x06040043, "General parameter incompatibility reason.", kDenied},
    {0x06040047, "General internal incompatibility in the device.", kDenied},
    {0x06060000, "Access failed due to an hardware error.", kRemote},
    {0x06070010, "Data type does not match,length of service parameter does not match", kRemote},
    {0x06070012, "Data type does not match,length of service parameter too high", kRemote},
    {0x06070013, "Data type does not match,length of service parameter too low", kRemote},
    {0x06090011, "Sub-index does not exist..APPLICATION LAYER CANopen CiA", kDenied},
    {0x06090030, "Value range of parameter exceeded (only for write access).", kDenied},
    {0x06090031, "Value of parameter written too high.", kDenied},
    {0x06090032, "Value of parameter written too low.", kDenied},
    {0x06090036, "Maximum value is less than minimum value.", kDenied},
    {0x08000000, "general error", kRemote},
    {0x08000020, "Data cannot be transferred or stored to the application.", kDenied},
    {0x08000021, "Data cannot be transferred or stored to the application because of local\tcontrol.", kDenied},
    {0x08000022, "Data cannot be transferred or stored to the application because of the present device state.",
     kDenied},
    {0x08000023,
     "Object dictionary dynamic generation fails or no object dictionary is present (e.g.object dictionary is "
     "generated from file and generation fails\tbecause of an file error).",
     kRemote},
    {0x00000000, "", kRemote},
};

}  // namespace

SdoAbortCode::SdoAbortCode(std::uint8_t errorClass, std::uint8_t errorCode, std::uint16_t additional, std::string text,
                           canopen_errors result)
    : _class(errorClass), _code(errorCode), _additional(additional), _text(std::move(text)), _result(result) {}

// The casts keep only the low bits of each shift: 0x06090011 gives class 0x06, then 0x0609 cut to
// code 0x09, then additional 0x0011. Text and result keep their member defaults.
SdoAbortCode::SdoAbortCode(std::uint32_t code)
    : _class(static_cast<std::uint8_t>(code >> 24)),
      _code(static_cast<std::uint8_t>(code >> 16)),
      _additional(static_cast<std::uint16_t>(code)) {}

std::span<const SdoAbortCode> sdoAbortTable() {
    // A local static is initialised once even when several threads make the first call together.
    // The span returned below points into this vector, so it stays valid after the call.
    static const std::vector<SdoAbortCode> table = [] {
        std::vector<SdoAbortCode> rows;
        for (const Row& row : kRows) {
            const SdoAbortCode numbers(row.code);
            rows.emplace_back(numbers.errorClass(), numbers.errorCode(), numbers.additional(), row.text, row.result);
        }
        return rows;
    }();
    return table;
}

// The first row with the same packed code wins. Text and result are overwritten in both branches,
// including a text given to the constructor. The returned reference is to this object's own text,
// so it must not outlive the object.
const std::string& SdoAbortCode::lookup() {
    const auto table = sdoAbortTable();
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const SdoAbortCode& r) { return r.code() == code(); });
    if (row != table.end()) {
        _text = row->_text;
        _result = row->_result;
    } else {
        _text = "unknown";
        _result = canopen_errors::RemoteError;
    }
    return _text;
}

SdoAbortCode SdoAbortCode::decode(const std::uint8_t (&data)[8]) {
    // The additional code travels low byte first, followed by code and class: bytes 4 to 7 of 11
    // 00 09 06 (hexadecimal) give additional 0x0011, code 0x09 and class 0x06, which is the row
    // for a missing sub-index.
    SdoAbortCode abort(data[7], data[6], static_cast<std::uint16_t>(data[4] | data[5] << 8));
    abort.lookup();
    return abort;
}

void SdoAbortCode::encode(sdo::Bytes& bytes) const {
    // Only the three numbers travel; the receiver finds text and result in its own table.
    sdo::putU32(bytes, 4, code());
}

std::ostream& operator<<(std::ostream& out, const SdoAbortCode& abort) {
    const std::ios_base::fmtflags flags = out.flags();
    // Without the conversion to `unsigned` the two 8-bit numbers would be printed as characters.
    out << std::hex << "[(" << unsigned{abort._class} << "):" << unsigned{abort._code} << "," << abort._additional
        << "] = '";
    out.flags(flags);
    return out << abort._text << "'";
}

}  // namespace canopen
