#pragma once
/// The dialog of the train emulator's speed, in whole km/h up to the route's highest speed. Titled from the
/// language table; its text is English when the English table is loaded. Used by the user-interface task only.
#include "ui/core/items.h"

namespace ui {

class CEmulSpeedDlg : public CUILangValueDialog {
public:
    CEmulSpeedDlg(std::string_view title, std::string_view text, std::uint16_t id);
    void open() override;
    void accept() override;
};

}  // namespace ui
