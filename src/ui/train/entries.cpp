// The menu entries of the train and trip screens.
#include "ui/menus/entries.h"

#include <memory>

#include "ui/train/composition_update_dlg.h"
#include "ui/train/trip_dialogs.h"
#include "ui/train/wagon_screens.h"

namespace ui::entry {

std::unique_ptr<CUIScreen> trainNumberDlg(const ScreenSpec& spec) {
    return makeTrainNumberDlg(spec.title);
}
std::unique_ptr<CUIScreen> personnelNumberDlg(const ScreenSpec& spec) {
    return makePersonnelNumberDlg(spec.title);
}
// The menu's mode mask travels with the title because the user modes in which this number can be
// edited are decided there. The other dialogs made here are given no mask.
std::unique_ptr<CUIScreen> locoNumberDlg(const ScreenSpec& spec) {
    return makeLocoNumberDlg(spec.title, spec.mask);
}
// No reader is passed, so the dialog falls back on CPinCodeDlg::cardReader. It calls that lookup
// whenever it needs the reader, so the menu can build it before a reader exists.
std::unique_ptr<CUIScreen> pinCodeDlg(const ScreenSpec& spec) {
    return std::make_unique<CPinCodeDlg>(spec.title);
}
std::unique_ptr<CUIScreen> sectionCountDlg(const ScreenSpec& spec) {
    return std::make_unique<CSectionCountDlg>(spec.title);
}
// The mode is fixed at 0, so this entry edits the own train; the entries below take theirs from
// the menu's selector.
std::unique_ptr<CUIScreen> compositionTypeDlg(const ScreenSpec& spec) {
    return std::make_unique<CCompositionTypeDlg>(spec.title, 0);
}
std::unique_ptr<CUIScreen> compositionUpdateDlg(const ScreenSpec& spec, int selector) {
    return std::make_unique<CCompositionUpdateDlg>(spec.title, selector);
}
std::unique_ptr<CUIScreen> wagonsByTypeDlg(const ScreenSpec& spec, int selector) {
    return std::make_unique<CWagonsByTypeDlg>(spec.title, selector);
}
std::unique_ptr<CUIScreen> emptyWagonsDlg(const ScreenSpec& spec, int selector) {
    return std::make_unique<CEmptyWagonsDlg>(spec.title, selector);
}
// The selector becomes the list's mode and is handed on to each wagon dialog that the list
// creates, so list and dialogs work on the same train.
std::unique_ptr<CUIScreen> compositionList(const ScreenSpec& spec, int selector) {
    return std::make_unique<CCompositionList>(spec.title, selector);
}
std::unique_ptr<CUIScreen> singleTrainMassScr(const ScreenSpec& spec) {
    return std::make_unique<CSingleTrainMassScr>(spec.title);
}
std::unique_ptr<CUIScreen> mainTrainMassScr(const ScreenSpec& spec) {
    return std::make_unique<CMainTrainMassScr>(spec.title);
}
std::unique_ptr<CUIScreen> coupledTrainScr(const ScreenSpec& spec) {
    return std::make_unique<CCoupledTrainScr>(spec.title);
}
std::unique_ptr<CUIScreen> wagonTypesScr(const ScreenSpec& spec) {
    return std::make_unique<CUITextWindow>(spec.title, kWagonTypesText);
}
// The function is passed, not called: building the menu leaves the consist as it is.
std::unique_ptr<CUIScreen> clearConsistAction(const ScreenSpec& spec) {
    return std::make_unique<CUIAction>(spec.title, clearOwnConsist);
}

}  // namespace ui::entry
