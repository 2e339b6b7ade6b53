#include "ui/canbus/od_tools.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <vector>

#include "canopen/dictionary/object_dictionary.h"
#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "kernel/util/cp1251.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {

constexpr std::uint16_t kDictId = 12;
constexpr std::uint16_t kSdoId = 20;
constexpr int kDictFields = 5;
constexpr int kSdoFields = 8;
constexpr std::uint32_t kDictSize = 5;  // bytes
constexpr std::uint32_t kSdoSize = 1;   // bytes
constexpr std::size_t kReadBuffer = 1024;
constexpr std::uint32_t kValueBytes = 4;

struct NodeName {
    std::uint32_t id;
    const char* name;
};

const std::array<NodeName, 17>& nodeTable() {
    static const std::array<NodeName, 17> table = {{
        {1, "БР1"_cp.data()},
        {2, "БР2"_cp.data()},
        {27, "БИВ1"_cp.data()},
        {28, "БИВ2"_cp.data()},
        {29, "БАВ1"_cp.data()},
        {30, "БАВ2"_cp.data()},
        {31, "БАВ31"_cp.data()},
        {32, "БАВ4"_cp.data()},
        {33, "БАУ"_cp.data()},
        {34, "     "},
        {39, "БДУ1"_cp.data()},
        {40, "БДУ2"_cp.data()},
        {41, "БДУ3"_cp.data()},
        {42, "    "},
        {43, "    "},
        {47, "БИ1"_cp.data()},
        {48, "БИ2"_cp.data()},
    }};
    return table;
}

/// Where "8" of the SDO form stands in the node table; shared by every SDO form.
std::size_t& nodePosition() {
    static std::size_t position = 0;
    return position;
}

/// `size` bytes, zero-filled, holding the low bytes of the value little-endian (at most four).
std::vector<std::uint8_t> valueBytes(std::uint32_t value, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    for (std::uint32_t i = 0; i < std::min(size, kValueBytes); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> 8 * i);
    return bytes;
}

/// 1 or less to 16, up to 16 to 256, up to 256 to 4096, above that back to 1.
std::uint32_t nextIncrement(std::uint32_t increment) {
    if (increment <= 1) return 16;
    if (increment <= 16) return 256;
    if (increment <= 256) return 4096;
    return 1;
}

/// The index jump of "7": to the start of the next thousand (0x1000 ... 0x5000), from 0x5000 on back to 1; the
/// indexes 0x4001 to 0x4FFF stay.
template <class T>
T jumpIndex(T index, T unchanged) {
    if (index <= 0x100) return 0x1000;
    if (index <= 0x1000) return 0x2000;
    if (index <= 0x2000) return 0x3000;
    if (index <= 0x3000) return 0x4000;
    if (index <= 0x4000) return 0x5000;
    if (index >= 0x5000) return 1;
    return unchanged;
}

/// The sub-index that the driver takes for "xxx": sub-index 0 of an entry without sub-objects is the entry itself.
std::uint32_t dictSubIndex(std::int16_t subIndex) {
    return subIndex < 0 ? 0u : static_cast<std::uint32_t>(subIndex);
}

}  // namespace

std::string canNodeName(std::uint32_t node) {
    for (const NodeName& entry : nodeTable())
        if (entry.id == node) return entry.name;
    return "???";
}

// ---- the form ----

CFieldFormScr::CFieldFormScr(std::string_view title, std::uint8_t mask, std::uint16_t id, int fields,
                             std::uint32_t size)
    : CUITextWindow(title, {}, true, mask, id), _size(size), _fields(fields) {}

bool CFieldFormScr::MsgKey(UserInterface& ui, Key key) {
    switch (key) {
        case Key::Enter:
            _run();
            break;
        case Key::Up:
        case Key::Up2:
            _cursor = _cursor <= 1 ? _fields : _cursor - 1;
            break;
        case Key::Down:
        case Key::Down2:
            _cursor = _cursor >= _fields ? 1 : _cursor + 1;
            break;
        case Key::Back2:
            _minus();
            return true;
        case Key::Enter2:
            _plus();
            return true;
        default:
            _shortcut(key);
            break;
    }
    ui.defaultKey(this, key);
    return true;
}

// ---- "dict" ----

CObjDictScr::CObjDictScr(std::string_view title, std::uint8_t mask)
    : CFieldFormScr(title, mask, kDictId, kDictFields, kDictSize) {}

std::string CObjDictScr::getText() {
    const auto marker = [this](int field) { return std::string(_cursor == field ? "*|" : " |"); };
    std::string text = marker(1) + fmt::format("index:{:X}\n", _index);
    text += marker(2) + (_subIndex < 0 ? std::string("sdx  : xxx\n") : fmt::format("sdx  :{:X}\n", _subIndex));
    text += marker(3) + fmt::format("size :{:X}\n", _size);
    text += marker(4) + fmt::format("value=0x{:X}\n", _value);
    text += marker(5) + fmt::format("increment=0x{:X}\n", _increment);
    canopen::ICanopen* node = driver::getCanNode();
    std::int32_t error = 0;
    // An index outside the dictionary's range is refused here: the dictionary would throw for it.
    if (node == nullptr || !canopen::dict::isValidIndex(_index) ||
        !node->checkReadEntry(_index, dictSubIndex(_subIndex), error, canopen::dict::DataType::Any)) {
        text += "fail read\n";
    } else {
        std::vector<std::uint8_t> buffer(kReadBuffer);
        std::int32_t length = 0;
        if (node->readEntry(_index, dictSubIndex(_subIndex), buffer.data(), static_cast<std::int32_t>(buffer.size()),
                            &length, canopen::dict::DataType::Any) != 0)
            length = 0;
        if (length <= 0) {
            text += "size=0\n";
        } else {
            text += fmt::format("length={:X}\n", length);
            for (std::int32_t i = 0; i < std::min(length, 8); ++i) {
                text += fmt::format("0x{:X},", buffer[static_cast<std::size_t>(i)]);
                if (i == 4) text += "\n";
            }
            if (length >= 8) text += "...";
            text += "\n";
        }
    }
    return text + "res:" + _status + "\n";
}

void CObjDictScr::_run() {
    canopen::ICanopen* node = driver::getCanNode();
    std::int32_t error = 0;
    const auto size = static_cast<std::int32_t>(_size);
    if (node == nullptr || !canopen::dict::isValidIndex(_index) ||
        !node->checkWriteEntry(_index, dictSubIndex(_subIndex), size, error, canopen::dict::DataType::Any)) {
        _status = "cantwrite";
        return;
    }
    const std::vector<std::uint8_t> bytes = valueBytes(_value, _size);
    node->writeEntry(_index, dictSubIndex(_subIndex), bytes.data(), size, canopen::dict::DataType::Any);
    _status = "writen";
}

void CObjDictScr::_minus() {
    switch (_cursor) {
        case 1:
            _index = static_cast<std::uint16_t>(_index - _increment);
            break;
        case 2:
            _subIndex = _subIndex == -1 ? std::int16_t{10} : static_cast<std::int16_t>(_subIndex - 1);
            break;
        case 3:
            _size = _size == 0 ? 8 : _size - 1;
            break;
        case 4:
            _value -= _increment;
            break;
        case 5:
            _increment -= 16;
            if (_increment <= 15) _increment = 1;
            break;
        default:
            break;
    }
}

void CObjDictScr::_plus() {
    switch (_cursor) {
        case 1:
            _index = static_cast<std::uint16_t>(_index + _increment);
            break;
        case 2:
            _subIndex = _subIndex >= 10 ? std::int16_t{-1} : static_cast<std::int16_t>(_subIndex + 1);
            break;
        case 3:
            _size = _size >= 8 ? 1 : _size + 1;
            break;
        case 4:
            _value += _increment;
            break;
        case 5:
            _increment = _increment > UINT32_MAX - 16 ? 0 : _increment + 16;
            break;
        default:
            break;
    }
}

void CObjDictScr::_shortcut(Key key) {
    switch (key) {
        case Key::Digit1:
            _index = static_cast<std::uint16_t>(_index + _increment);
            break;
        case Key::Digit2:
            _subIndex = _subIndex >= 10 ? std::int16_t{1} : static_cast<std::int16_t>(_subIndex + 1);
            break;
        case Key::Digit3:
            _size = _size >= 8 ? 1 : _size + 1;
            break;
        case Key::Digit4:
            _index = static_cast<std::uint16_t>(_index + _increment);
            _cursor = 4;
            break;
        case Key::Digit5:
            _value += _increment;
            _cursor = 7;
            break;
        case Key::Digit6:
            _increment = nextIncrement(_increment);
            break;
        case Key::Digit7: {
            const auto index = static_cast<std::int16_t>(_index);
            _index = static_cast<std::uint16_t>(jumpIndex<std::int16_t>(index, index));
            break;
        }
        default:
            break;
    }
}

// ---- "sdo" ----

CSdoTransferScr::CSdoTransferScr(std::string_view title, std::uint8_t mask)
    : CFieldFormScr(title, mask, kSdoId, kSdoFields, kSdoSize) {}

std::string CSdoTransferScr::getText() {
    const auto marker = [this](int field) { return std::string(_cursor == field ? "***|" : "   |"); };
    static constexpr std::array<const char*, 3> kKinds = {"expedited", "blocked", "segmented"};
    std::string text = marker(1) + kKinds.at(static_cast<std::size_t>(_kind - 1)) + "\n";
    text += marker(2) + (_direction == Download ? "download" : "upload") + "\n";
    text += marker(3) + fmt::format("NID:0x{:X} (", _node) + canNodeName(_node) + ")\n";
    const char* addressMarker = _cursor == 4 ? "*  |" : _cursor == 5 ? " * |" : _cursor == 6 ? "  *|" : "   |";
    text += addressMarker + fmt::format("[0x{:X}:{:X}],sz={}\n", _index, _subIndex, _size);
    text += marker(7) + fmt::format("value=0x{:X}\n", _value);
    text += marker(8) + fmt::format("increment=0x{:X}\n", _increment);
    text += "-------------------" + _status + "\n";
    return text + "   |EXE:" + _status + "\n";
}

void CSdoTransferScr::_run() {
    if (_direction == Download) {
        _status = "downloading...";
        static constexpr std::array<std::int32_t, 3> kTypes = {
            canopen::sdo_transfer::kExpedited, canopen::sdo_transfer::kBlock, canopen::sdo_transfer::kNormal};
        const std::vector<std::uint8_t> bytes = valueBytes(_value, _size);
        driver::sdoTesterDownload(static_cast<std::int32_t>(_node), static_cast<std::int32_t>(_index),
                                  static_cast<std::int32_t>(_subIndex), static_cast<std::int32_t>(_size), bytes.data(),
                                  kTypes.at(static_cast<std::size_t>(_kind - 1)));
        return;
    }
    const bool done = driver::sdoTesterUpload(static_cast<std::int32_t>(_node), static_cast<std::int32_t>(_index),
                                              static_cast<std::int32_t>(_subIndex), canopen::sdo_transfer::kExpedited);
    _status = done ? "upld success" : "upld failure";
}

void CSdoTransferScr::_minus() {
    switch (_cursor) {
        case 1:
            _kind = _kind <= Expedited ? Segmented : _kind - 1;
            break;
        case 2:
            _direction = _direction <= Download ? Upload : _direction - 1;
            break;
        case 3:
            _node = _node == 0 ? 0 : _node - 1;
            break;
        case 4:
            _index -= _increment;
            break;
        case 5:
            _subIndex = _subIndex == 0 ? 255 : _subIndex - 1;
            break;
        case 6:
            _size = _size == 0 ? 20 : _size - 1;
            break;
        case 7:
            _value -= _increment;
            break;
        case 8:
            _increment /= 4;
            if (_increment == 0) _increment = 1;
            break;
        default:
            break;
    }
}

void CSdoTransferScr::_plus() {
    switch (_cursor) {
        case 1:
            _kind = _kind >= Segmented ? Expedited : _kind + 1;
            break;
        case 2:
            _direction = _direction >= Upload ? Download : _direction + 1;
            break;
        case 3:
            ++_node;
            break;
        case 4:
            _index += _increment;
            break;
        case 5:
            _subIndex = _subIndex >= 255 ? 0 : _subIndex + 1;
            break;
        case 6:
            _size = _size >= 20 ? 1 : _size + 1;
            break;
        case 7:
            _value += _increment;
            break;
        case 8:
            _increment *= 4;
            if (_increment == 0) _increment = 1;
            break;
        default:
            break;
    }
}

void CSdoTransferScr::_shortcut(Key key) {
    switch (key) {
        case Key::Digit1:
            _cursor = 1;
            _minus();
            break;
        case Key::Digit2:
            _cursor = 2;
            _minus();
            break;
        case Key::Digit3:
            _cursor = 3;
            _minus();
            break;
        case Key::Digit4:
            _cursor = 4;
            _index += _increment;
            break;
        case Key::Digit5:
            _cursor = 7;
            _value += _increment;
            break;
        case Key::Digit6:
            _increment = nextIncrement(_increment);
            break;
        case Key::Digit7:
            _index = jumpIndex<std::uint32_t>(_index, _index);
            break;
        case Key::Digit8: {
            std::size_t& position = nodePosition();
            position = (position + 1) % nodeTable().size();
            _node = nodeTable()[position].id;
            break;
        }
        case Key::Digit9:
            _size = _size <= 5 ? 5 : _size <= 10 ? 10 : _size <= 15 ? 15 : _size <= 30 ? 40 : 1;
            break;
        default:
            break;
    }
}

}  // namespace ui
