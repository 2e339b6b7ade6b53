#include "ui/manual/manual_control_screen.h"

#include "condevs/connection/connection.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "ui/manual/manual_brake_screen.h"
#include "ui/manual/manual_recuperation_screen.h"
#include "ui/manual/manual_traction_screen.h"
#include "ui/menus/entries.h"
#include "drivers/layer/section_state.h"

namespace ui {

namespace {

/// The brake device stands released and the line charged: traction or recuperation may be worked by hand.
bool isBrakeReleased() {
    return condevs::pneumoBdu::state() == condevs::PneumoBrkState::Running;
}

}  // namespace

CUiManualControl::CUiManualControl(std::string_view title, std::uint32_t langId, int)
    : CUILangTextWindow(title, langId),
      _brake(std::make_unique<CUiManualBrake>("Ручное ПТ"_cp)),
      _traction(std::make_unique<CUiManualTraction>()),
      _recuperation(std::make_unique<CUiManualRecuper>("Рекуперация"_cp)) {}

CUiManualControl::~CUiManualControl() = default;

void CUiManualControl::_select(CUIScreen* screen) {
    if (screen == _current) return;
    _current = screen;
    if (screen != nullptr) screen->update();
}

void CUiManualControl::update() {
    _traction->update();
    _brake->update();
    _recuperation->update();
    if (!isBrakeReleased())
        _current = _brake.get();
    else
        _current = condevs::recup::isSchemeOn() ? static_cast<CUIScreen*>(_recuperation.get()) : _traction.get();
}

void CUiManualControl::_selectNext() {
    const bool tractionPossible = isBrakeReleased() && !condevs::recup::isSchemeOn();
    if (_current == _traction.get()) {
        if (condevs::traction::isFree()) _select(_brake.get());
    } else if (_current == _brake.get()) {
        if (controller::isEnabledManualElectro())
            _select(_recuperation.get());
        else if (tractionPossible)
            _select(_traction.get());
    } else if (_current == _recuperation.get()) {
        _select(tractionPossible ? static_cast<CUIScreen*>(_traction.get()) : _brake.get());
    }
}

bool CUiManualControl::MsgKey(UserInterface& ui, Key key) {
    if (_current == nullptr) return CUITextWindow::MsgKey(ui, key);
    if (key == Key::Enter) _selectNext();
    // Back never reaches a sub-screen: it leaves the choice to the next text.
    if (key == Key::Back || key == Key::Back2) _current = nullptr;
    // While a refusal shows, no sub-screen has run its tracking, so its set-points are stale: only the reset of the
    // traction and recuperation screens goes through.
    const bool resetOnly = !refusalText().empty();
    const bool isReset = key == Key::Digit0 && (_current == _traction.get() || _current == _recuperation.get());
    if (_current != nullptr && (!resetOnly || isReset)) (void)_current->MsgKey(ui, key);
    return CUITextWindow::MsgKey(ui, key);
}

std::string CUiManualControl::refusalText() {
    if (!driver::isSectionDefined()) return std::string("СЕКЦИЯ НЕ ОПРЕДЕЛЕНА"_cp);
    if (!condevs::isconnected()) return std::string("ЦЕПИ ВЫКЛЮЧЕНЫ"_cp);
    if (rt::isSlave() && !controller::isShuntingMode()) return std::string("ВЕДОМЫЙ \nНЕ В МАНЕВРОВОМ \n РЕЖИМЕ"_cp);
    return {};
}

std::string CUiManualControl::getText() {
    if (std::string refusal = refusalText(); !refusal.empty()) return refusal;
    if (_current == nullptr || controller::isAuto()) update();
    return dynamic_cast<CUIPaintWM&>(*_current).getText();
}

}  // namespace ui

namespace ui::entry {

std::unique_ptr<CUIScreen> pushButtonController(const ScreenSpec& spec) {
    constexpr int kShortcutKeyCode = 18;
    return std::make_unique<CUiManualControl>(spec.title, spec.langId, kShortcutKeyCode);
}

}  // namespace ui::entry
