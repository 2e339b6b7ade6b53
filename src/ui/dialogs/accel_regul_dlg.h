#pragma once
/// The dialog of the brake force regulator's largest planned acceleration and its two correction times. With both
/// times set nothing is applied. The values are read from the regulator and handed back to it only while it exists;
/// without it the fields open at their lowest values and accepting reports that nothing was stored. Used by the
/// user-interface task only.
#include "ui/core/items.h"

namespace brake {
class RecupBreakRegulator;
}

namespace ui {

class CAccelRegulDlg : public CUIMultyValueDialog {
public:
    /// @param regulator  the holder of the brake force regulator; the system's by default
    CAccelRegulDlg(std::string_view title, std::string_view text, std::uint16_t id,
                   brake::RecupBreakRegulator& regulator = defaultRegulator());
    void open() override;
    void accept() override;

    static brake::RecupBreakRegulator& defaultRegulator();

private:
    brake::RecupBreakRegulator& _regulator;
};

}  // namespace ui
