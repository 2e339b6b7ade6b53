#pragma once
/// "БЛОКИ CAN1": the units found on the driver layer's CAN link, one line per unit with the field of the chosen view
/// (software version, serial number, node id, name, hardware version). The window keeps its own copy of the node
/// table until key 4 drops it. User-interface task only; the table is copied under the node table's own lock.
#include <cstdint>
#include <map>
#include <string>

#include "canopen/node/node_info.h"
#include "ui/core/painter.h"

namespace ui {

class CNodeInfoScr : public CUITextWindow {
public:
    /// The fields a view shows.
    enum class View : int { Software = 2, Serial = 3, NodeId = 4, Name = 5, Hardware = 6 };

    CNodeInfoScr(std::string_view title, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    View view() const { return _view; }
    int cursor() const { return _cursor; }

    /// "1.0.0.5" for 1, 0, 0, 5 and "1.2" for 1, 2, 0, 0: trailing zero parts dropped; "----" when unread.
    static std::string softwareVersionText(const canopen::TNodeInfo::Version& version);
    /// The first part and every other part that is not zero: "1.5" for 1, 0, 0, 5; "----" when unread.
    static std::string hardwareVersionText(const canopen::TNodeInfo::Version& version);

private:
    std::string _field(const canopen::TNodeInfo& node) const;

    canopen::CNodeInfo::Table _nodes;
    View _view = View::Serial;
    int _cursor = 1;  ///< the marked unit, from 1
    bool _pollRequested = false;
    bool _dots = false;
};

}  // namespace ui
