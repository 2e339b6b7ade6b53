#pragma once
/// The special-access dialog of the settings menu: service staff raise the user mode with an access code. The full
/// service code gives mode 255, but only where the debug switch file lies in the settings folder; the extended code
/// gives mode 192; any other entry drops the mode back to 128. The two codes are settings of the system (section
/// "access" of the main settings file) and are never logged or shown: the field shows each digit as '*'.
/// Used by the user-interface task only.
#include "ui/core/items.h"

namespace ui {

/// The settings that hold the access codes, with their defaults.
constexpr std::string_view kAccessSection = "access";
constexpr std::string_view kServiceCodeKey = "ServiceCode";
constexpr std::string_view kExtendedCodeKey = "ExtendedCode";
constexpr int kDefaultServiceCode = 946;
constexpr int kDefaultExtendedCode = 857;

class CSpecAccessDlg : public CUILangValueDialog {
public:
    static constexpr std::uint32_t kTitleId = 64;
    static constexpr int kMaxCode = 9999;

    CSpecAccessDlg();
    void open() override;
    /// Checks the code and sets the user mode; a right code leads on to the parent menu, a wrong one stays.
    void accept() override;
};

}  // namespace ui
