#pragma once
/// The two settings of the tail brake unit that the driver enters: its number (the radio address, 0 to 9999) and its
/// radio channel (within the range of the unit's kind). Each dialog shows the unit's present value when it opens and,
/// confirmed, hands the new one to the unit and stores it in section "BHV" of the main settings. Without a unit they
/// show a single line and change nothing. User-interface task only.
#include <string>
#include <string_view>

#include "ui/core/dialog.h"

namespace ui {

/// "Номер БХВ".
class CBhvNumberDlg final : public CUIMultyValueDialog {
public:
    static constexpr int kHighestNumber = 9999;

    CBhvNumberDlg(std::string_view title, std::uint8_t mask);

    void open() override;
    void accept() override;
    std::string getText() override;
};

/// "Номер канала".
class CBhvChannelDlg final : public CUIMultyValueDialog {
public:
    CBhvChannelDlg(std::string_view title, std::uint8_t mask);

    void open() override;
    void accept() override;
    std::string getText() override;
};

}  // namespace ui
