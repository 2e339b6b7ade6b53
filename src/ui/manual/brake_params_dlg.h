#pragma once
/// "Пневматика": the pneumatic braking parameters of the controller in the service user mode: the speed margin of
/// the release decision dv (whole and tenths of km/h), the release force coefficient kF (whole and tenths) and the
/// second-step pressure P2 (hundredths of an atm). Outside the service mode it shows only the brake controller's
/// status and stores nothing. User-interface task only.
#include "ui/core/dialog.h"

namespace ui {

class CBrakeParamsDlg : public CUIMultyValueDialog {
public:
    enum Field : std::uint16_t { SpeedWhole = 1, SpeedTenths = 2, ForceWhole = 3, ForceTenths = 4, SecondStep = 5 };

    explicit CBrakeParamsDlg(std::string_view title);

    /// Fills the fields from the controller's brake settings (service mode only).
    void open() override;
    /// Stores the fields and writes the settings (service mode only).
    void accept() override;
    std::string getText() override;
};

}  // namespace ui
