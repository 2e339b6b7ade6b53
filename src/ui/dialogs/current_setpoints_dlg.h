#pragma once
/// The dialog of the three current set-points of traction: starting, running and at dangerous places, each from
/// 100 A up to its highest value. Each accepted value is set, stored and saved by the controller; the three are
/// not checked against each other. Used by the user-interface task only.
#include "ui/core/items.h"

namespace ui {

class CCurrentSetpointsDlg : public CUIMultyValueDialog {
public:
    CCurrentSetpointsDlg(std::string_view title, std::string_view text, std::uint16_t id);
    void open() override;
    void accept() override;
};

}  // namespace ui
