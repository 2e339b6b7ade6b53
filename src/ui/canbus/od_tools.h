#pragma once
/// The two editing screens of the driver layer's CANopen menu. "dict" reads and writes one entry of the system's own
/// object dictionary; "sdo" uploads an object from another node on the bus, or downloads a value to it, through the
/// driver layer's console SDO tools. Both show a small form whose marked field the arrow keys choose and the minus
/// and plus keys (codes 9 and 10) change; the digit keys are shortcuts. User-interface task only; their dictionary
/// and SDO calls block it until the driver returns.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/painter.h"

namespace ui {

class CObjDictScr final : public CUITextWindow {
public:
    CObjDictScr(std::string_view title, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    std::uint16_t index() const { return _index; }
    std::int16_t subIndex() const { return _subIndex; }
    std::uint32_t size() const { return _size; }
    std::uint32_t value() const { return _value; }
    std::uint32_t increment() const { return _increment; }
    int cursor() const { return _cursor; }
    const std::string& status() const { return _status; }

private:
    void _write();
    void _minus();
    void _plus();

    std::uint16_t _index = 0x5002;
    std::int16_t _subIndex = -1;  ///< -1: the entry itself ("xxx")
    std::uint32_t _size = 5;
    std::uint32_t _value = 1;
    std::uint32_t _increment = 1;
    int _cursor = 1;  ///< 1..5; 7 marks no field
    std::string _status = "ready";
};

class CSdoTransferScr final : public CUITextWindow {
public:
    enum Kind { Expedited = 1, Blocked = 2, Segmented = 3 };
    enum Direction { Download = 1, Upload = 2 };

    CSdoTransferScr(std::string_view title, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    int kind() const { return _kind; }
    int direction() const { return _direction; }
    std::uint32_t nodeId() const { return _node; }
    std::uint32_t index() const { return _index; }
    std::uint32_t subIndex() const { return _subIndex; }
    std::uint32_t size() const { return _size; }
    std::uint32_t value() const { return _value; }
    std::uint32_t increment() const { return _increment; }
    int cursor() const { return _cursor; }
    const std::string& status() const { return _status; }

private:
    void _execute();
    void _minus();
    void _plus();

    int _kind = Segmented;
    int _direction = Download;
    std::uint32_t _node = 1;
    std::uint32_t _index = 0x1000;
    std::uint32_t _subIndex = 0;
    std::uint32_t _size = 1;
    std::uint32_t _value = 1;
    std::uint32_t _increment = 1;
    int _cursor = 1;  ///< 1..8
    std::string _status = "ready";
};

/// The unit name of a CAN node id in the SDO form ("БР1" for 1, "БИ1" for 47); "???" for an id not in the table.
std::string canNodeName(std::uint32_t node);

}  // namespace ui
