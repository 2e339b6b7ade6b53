#pragma once
/// The service set-up dialogs of the debugging and parameter menus: the log outputs and thresholds, and the speed
/// sensor's tyre diameters and speed correction. Used by the user-interface task only.
#include <cstdint>
#include <string_view>

#include "ui/core/dialog.h"

namespace ui {

/// "Логи": the serial-port and file outputs, the colours, and the threshold of each log category (0 everything,
/// 7 off). Accepting switches the outputs and stores everything in the settings, so that it lasts over a restart.
class COutputSettingsDlg : public CUIMultyValueDialog {
public:
    enum Field : std::uint16_t {
        kComOutput = 26,
        kColours = 27,
        kFileOutput = 28,
    };

    explicit COutputSettingsDlg(std::string_view title);
    void open() override;
    void accept() override;
};

/// "Параметры ДПС": the speed correction, and the tyre diameters of both cabs where "BANDAGE.ini" or "DEBUG.ini"
/// allows it (else they are shown as text). Accepting sets the speed sensor up anew for the cab in use without
/// moving the coordinate, and stores the values.
class CDpsSetupDlg : public CUIMultyValueDialog {
public:
    static constexpr std::uint16_t kTyre1 = 1;
    static constexpr std::uint16_t kTyre2 = 2;
    static constexpr int kMinTyre = 1140;     // mm
    static constexpr int kMaxTyre = 1260;     // mm
    static constexpr int kMaxCorrection = 5;  // km/h
    static constexpr int kSensorCogs = 42;

    /// @param mask  user modes in which the dialog exists; the service staff's, from the extended mode up
    explicit CDpsSetupDlg(std::string_view title, std::uint8_t mask = kExtendedBit);
    void open() override;
    void accept() override;

    bool isEditable() const { return _editable; }

private:
    bool _editable = false;
    /// Set once "BANDAGE.ini" was found: the tyres stay editable from then on.
    bool _fileTest = false;
    std::uint16_t _correctionField = 1;
};

}  // namespace ui
