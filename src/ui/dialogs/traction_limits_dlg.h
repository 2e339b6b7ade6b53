#pragma once
/// The dialog of the traction limits: the driver's traction-force limit in kN and the highest field-weakening stage,
/// and in the extended modes the contact-line coefficient and the margin below the braking curve. The force limit
/// and the margin are held, not saved; the other values are saved by the controller. Used by the user-interface task
/// only.
#include "ui/core/items.h"

namespace ui {

class CTractionLimitsDlg : public CUIMultyValueDialog {
public:
    CTractionLimitsDlg(std::string_view title, std::string_view text, std::uint16_t id);
    void open() override;
    void accept() override;

private:
    /// V, the voltage set-point as the dialog opened: it has no field of its own and is written back unchanged.
    double _voltage = 0.0;
};

/// Sets the margin below the braking curve that the schedule strategy keeps, m/s; 0 leaves it to the strategy.
void setBrakeCurveMargin(double margin);

}  // namespace ui
