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

/// A form of numbered fields. The arrow keys move the mark over them, the minus and plus keys (codes 9 and 10) change
/// the marked field and end there (passed on, they would leave the screen), Enter runs the form; any other key is the
/// form's shortcut, then the window's standard key.
class CFieldFormScr : public CUITextWindow {
public:
    bool MsgKey(UserInterface& ui, Key key) final;
    std::string getFieldText(int) override { return {}; }

    std::uint32_t size() const { return _size; }
    std::uint32_t value() const { return _value; }
    std::uint32_t increment() const { return _increment; }
    int cursor() const { return _cursor; }
    const std::string& status() const { return _status; }

protected:
    CFieldFormScr(std::string_view title, std::uint8_t mask, std::uint16_t id, int fields, std::uint32_t size);

    virtual void _run() = 0;
    virtual void _minus() = 0;
    virtual void _plus() = 0;
    virtual void _shortcut(Key key) = 0;

    std::uint32_t _size;
    std::uint32_t _value = 1;
    std::uint32_t _increment = 1;
    int _cursor = 1;  ///< 1 .. the field count; a larger value marks no field
    std::string _status = "ready";

private:
    int _fields;
};

class CObjDictScr final : public CFieldFormScr {
public:
    CObjDictScr(std::string_view title, std::uint8_t mask);

    std::string getText() override;

    std::uint16_t index() const { return _index; }
    std::int16_t subIndex() const { return _subIndex; }

private:
    void _run() override;
    void _minus() override;
    void _plus() override;
    void _shortcut(Key key) override;

    std::uint16_t _index = 0x5002;
    std::int16_t _subIndex = -1;  ///< -1: the entry itself ("xxx")
};

class CSdoTransferScr final : public CFieldFormScr {
public:
    enum Kind { Expedited = 1, Blocked = 2, Segmented = 3 };
    enum Direction { Download = 1, Upload = 2 };

    CSdoTransferScr(std::string_view title, std::uint8_t mask);

    std::string getText() override;

    int kind() const { return _kind; }
    int direction() const { return _direction; }
    std::uint32_t nodeId() const { return _node; }
    std::uint32_t index() const { return _index; }
    std::uint32_t subIndex() const { return _subIndex; }

private:
    void _run() override;
    void _minus() override;
    void _plus() override;
    void _shortcut(Key key) override;

    int _kind = Segmented;
    int _direction = Download;
    std::uint32_t _node = 1;
    std::uint32_t _index = 0x1000;
    std::uint32_t _subIndex = 0;
};

/// The unit name of a CAN node id in the SDO form ("БР1" for 1, "БИ1" for 47); "???" for an id not in the table.
std::string canNodeName(std::uint32_t node);

}  // namespace ui
