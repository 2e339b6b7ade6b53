#pragma once
/// The dialog of the traction force regulator's settings, with the size budget of the trace journal in MiB and the
/// regulator's "Dec2Delta". The regulator's values are read from it and handed back to it only while it exists;
/// otherwise its fields open at their lowest values. Accepted values are written to section "reg_traction". Used
/// by the user-interface task only.
#include "ui/core/items.h"

namespace condevs {
class TR_handle;
}

namespace ui {

class CRegulFlagsDlg : public CUIMultyValueDialog {
public:
    /// @param regulator  the traction force regulator, null when there is none; the system's by default
    CRegulFlagsDlg(std::string_view title, std::string_view text, std::uint16_t id,
                   condevs::TR_handle* regulator = defaultRegulator());
    void open() override;
    void accept() override;

    static condevs::TR_handle* defaultRegulator();

private:
    condevs::TR_handle* _regulator;
};

}  // namespace ui
