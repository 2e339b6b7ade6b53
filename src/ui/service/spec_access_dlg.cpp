/*
 * Turns a code typed into a masked field into a user mode. Opening picks the field's text by
 * language and starts the entry at 0. Accepting compares the entry with the two codes from the
 * main settings, sets the mode, announces the outcome in a popup and chooses where the dialog
 * leads. An entry that raises nothing still sets the mode, namely the driver's.
 */
#include "ui/service/spec_access_dlg.h"

#include <memory>

#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/util/cp1251.h"
#include "ui/core/lang.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {
constexpr int kPopupLife = 3;  // paints
constexpr std::uint32_t kConfirmationId = 46;
constexpr std::uint32_t kErrorId = 48;
constexpr std::uint32_t kRightCodeId = 65;
constexpr std::uint32_t kWrongCodeId = 66;

void popup(bool right) {
    const auto task = UIProcess::running();
    // Without a running user-interface task there is nowhere to show the popup; the mode has been
    // set by then all the same.
    if (!task) return;
    if (right)
        task->ui().messageBoxLang("Подтверждение"_cp, kConfirmationId, "Пароль введен верно"_cp, kRightCodeId,
                                  kPopupLife, 0, 0, 0);
    else
        task->ui().messageBoxLang("Ошибка"_cp, kErrorId, "Пароль введен неверно"_cp, kWrongCodeId, kPopupLife, 0, 0, 0);
}
}  // namespace

CSpecAccessDlg::CSpecAccessDlg() : CUILangValueDialog("Cпец-доступ"_cp, kTitleId, 0, {}, kDriverMode) {}

void CSpecAccessDlg::open() {
    setMaskText(lang::getLanguage() == lang::kEnglish ? std::string("Spec-access: \n pswd:@1^4$* \n  ")
                                                      : std::string("Спец-доступ: \n пароль:@1^4$* \n  "_cp));
    setValue(std::make_unique<CUIIntValue>(1, 0, 0, kMaxCode));
}

void CSpecAccessDlg::accept() {
    const int code = getIntValue(1);
    const CIniFile& settings = kernel::mainSettings();
    std::uint8_t mode = kDriverMode;
    // A matching service code without the debug switch file keeps the driver's mode and is
    // reported as wrong; the extended code is not compared in that case.
    if (code == settings.getInt(kAccessSection, kServiceCodeKey, kDefaultServiceCode)) {
        if (kernel::isSwitchFilePresent(kernel::kDebugSwitch)) mode = kServiceMode;
    } else if (code == settings.getInt(kAccessSection, kExtendedCodeKey, kDefaultExtendedCode)) {
        mode = kExtendedMode;
    }
    UserInterface::setMode(mode);
    const bool right = mode != kDriverMode;
    popup(right);
    // The enter key that accepted goes on to the parent menu; after a wrong code the dialog stays.
    setChild(right ? getParent() : nullptr, false);
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> specAccessDlg(const ScreenSpec&) {
    return std::make_unique<CSpecAccessDlg>();
}
}  // namespace ui::entry
