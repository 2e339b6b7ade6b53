#pragma once
/// The dialog of the GPS coordinate correction's eight settings. Switching the correction on is refused while the
/// route holds no GPS correction points; otherwise the values go to the correction, which takes a changed accuracy
/// over, and are written to section "GPS". Used by the user-interface task only.
#include "ui/core/items.h"

namespace ui {

class CGpsSettingsDlg : public CUIMultyValueDialog {
public:
    CGpsSettingsDlg(std::string_view title, std::string_view text, std::uint16_t id);
    void open() override;
    void accept() override;
};

}  // namespace ui
