#pragma once
/// The dialog of the pneumatic braking stages: the first and the second step in atmospheres and tenths, the
/// overshoot, the shortest lap time and the release time of the last coach. A step outside its limits is held to
/// the limit it passed, stored and named in a warning, and nothing else is applied. Used by the user-interface task
/// only.
#include "ui/core/items.h"

namespace ui {

class CPneumaticsDlg : public CUIMultyValueDialog {
public:
    CPneumaticsDlg(std::string_view title, std::string_view text, std::uint16_t id);
    void open() override;
    void accept() override;
};

}  // namespace ui
