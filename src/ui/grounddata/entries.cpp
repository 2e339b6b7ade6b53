// The menu entries of the ground-data screens.
#include "ui/menus/entries.h"

#include <memory>

#include "kernel/util/cp1251.h"
#include "ui/grounddata/ground_data_screens.h"
#include "ui/grounddata/ground_data_views.h"

namespace ui::entry {

// Like the other factories here, it hands the caller sole ownership through a CUIScreen pointer.
// The screen is therefore destroyed through that base pointer, which requires a virtual destructor
// in CUIScreen.
std::unique_ptr<CUIScreen> simStateScr(const ScreenSpec& spec) {
    return std::make_unique<CSimStateScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> lorkModemScr(const ScreenSpec& spec) {
    return std::make_unique<CLorkModemScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> asoupRequestsScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupRequestsScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> asoupTestScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupTestScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> asoupTrainUpdateScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupTrainUpdateScr>(spec.title, spec.mask);
}
// The caller fixes the master flag when it creates the screen. The texts and key handling of the
// screen ask rt::isMaster() again on each call, so the flag describes the menu the screen sits in,
// not the current role of the train.
std::unique_ptr<CUIScreen> asoupTrainConfirmScr(const ScreenSpec& spec, bool master) {
    // The pointer keeps its concrete type until the return, because the key reference is still to
    // be added. The digit must stay the one that CAsoupTrainConfirmScr::_accept passes on for a
    // master, otherwise accepting there would not lead to the correction dialog.
    auto screen = std::make_unique<CAsoupTrainConfirmScr>(spec.title, spec.mask, master);
    // In the master's "Состав РТ" menu digit 2 goes on to the correction of the master's part.
    if (master) screen->setKeyReference(compositionUpdateDlg({"Корректировка парам. ведущего"_cp}, 2), Key::Digit2);
    return screen;
}
std::unique_ptr<CUIScreen> asoupTrainScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupTrainScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> asoupCoachesScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupCoachesScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> asoupDriverScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupDriverScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> gpsDataScr(const ScreenSpec& spec) {
    return std::make_unique<CGpsDataScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> trainAheadScr(const ScreenSpec& spec) {
    return std::make_unique<CTrainAheadScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> asoupLimitsScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupLimitsScr>(spec.title, spec.mask);
}

}  // namespace ui::entry
