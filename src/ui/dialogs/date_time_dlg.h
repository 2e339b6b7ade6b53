#pragma once
/// The dialog that sets the date and time of the locomotive equipment's clock: hours, minutes and seconds on one
/// line, day, month and two-digit year on the next. A valid entry resynchronises the program's time of day, goes
/// to the equipment clock and, on a distributed-traction master, to the slaves; the computer's own clock is not set.
/// Used by the user-interface task only.
#include "ui/core/items.h"

namespace ui {

class CDateTimeDlg : public CUILangValueDialog {
public:
    static constexpr std::uint32_t kTitleId = 116;

    CDateTimeDlg(std::string_view title, std::uint32_t langId = kTitleId);
    void open() override;
    void accept() override;
};

}  // namespace ui
