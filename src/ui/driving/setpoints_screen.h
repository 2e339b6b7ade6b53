#pragma once
/// "Изм. уставок": the set-points of this locomotive and, on a distributed-traction master, of its slave, each beside
/// the glyphs of the two digit keys that lower and raise it. The text is rebuilt at every paint; the digits step the
/// set-points. User-interface task only.
#include "ui/core/painter.h"

namespace ui {

class CSetpointsScr : public CUITextWindow {
public:
    /// The slave column needs this protocol version of the distributed-traction link.
    static constexpr int kSlaveColumnProtocol = 8;

    explicit CSetpointsScr(std::string_view title);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

}  // namespace ui
