#pragma once
/// The dialog of the electric (regenerative) brake: its speed margin in km/h, its time setting in seconds and the
/// highest armature current. Accepted values go to the braking settings, which are written, and to the partner
/// under distributed traction or virtual coupling. Used by the user-interface task only.
#include "ui/core/items.h"

namespace ui {

class CRecupParamsDlg : public CUIMultyValueDialog {
public:
    CRecupParamsDlg(std::string_view title, std::string_view text, std::uint16_t id);
    void open() override;
    void accept() override;
};

}  // namespace ui
