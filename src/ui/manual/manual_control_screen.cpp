/*
 * Hosts the three manual sub-screens and passes keys and text requests to the one in _current. A
 * null _current means that the choice is open: getText() then calls update(), which picks a screen
 * from the brake device and the recuperation scheme. Enter moves on through _selectNext(), whose
 * conditions depend on the screen being left. A refusal text takes precedence over all of this and
 * keeps the sub-screen's getText() from running.
 */
#include "ui/manual/manual_control_screen.h"

#include "kernel/util/cp1251.h"
#include "ui/manual/manual_brake_screen.h"
#include "ui/manual/manual_recuperation_screen.h"
#include "ui/manual/manual_traction_screen.h"
#include "ui/menus/entries.h"

namespace ui {

CUiManualControl::CUiManualControl(std::string_view title, std::uint32_t langId, int, ManualIo& io)
    : CUILangTextWindow(title, langId),
      _io(io),
      _brake(std::make_unique<CUiManualBrake>("Ручное ПТ"_cp)),
      _traction(std::make_unique<CUiManualTraction>(io)),
      _recuperation(std::make_unique<CUiManualRecuper>("Рекуперация"_cp, io)) {}

bool CUiManualControl::_isBrakeReleased() {
    return _io.brakeDeviceState() == condevs::PneumoBrkState::Running;
}

// Defined here because the header only forward-declares the sub-screens, and unique_ptr needs the
// complete types to delete them.
CUiManualControl::~CUiManualControl() = default;

// Only a real change refreshes the screen, so selecting the brake screen again keeps its key mode.
void CUiManualControl::_select(CUIScreen* screen) {
    if (screen == _current) return;
    _current = screen;
    if (screen != nullptr) screen->update();
}

void CUiManualControl::update() {
    _traction->update();
    _brake->update();
    _recuperation->update();
    // An unreleased brake outranks the recuperation scheme. _current is set directly, since all
    // three screens were refreshed just above.
    if (!_isBrakeReleased())
        _current = _brake.get();
    else
        _current = _io.isRecupSchemeOn() ? static_cast<CUIScreen*>(_recuperation.get()) : _traction.get();
}

void CUiManualControl::_selectNext() {
    const bool tractionPossible = _isBrakeReleased() && !_io.isRecupSchemeOn();
    if (_current == _traction.get()) {
        // Traction is left only once the traction device is free; until then enter has no effect
        // here.
        if (_io.isTractionFree()) _select(_brake.get());
    } else if (_current == _brake.get()) {
        if (_io.isEnabledManualElectro())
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
    // Digit 0 on the brake screen is excluded because there it switches the key group and resets
    // nothing.
    const bool isReset = key == Key::Digit0 && (_current == _traction.get() || _current == _recuperation.get());
    if (_current != nullptr && (!resetOnly || isReset)) (void)_current->MsgKey(ui, key);
    return CUITextWindow::MsgKey(ui, key);
}

std::string CUiManualControl::refusalText() const {
    if (!_io.isSectionDefined()) return std::string("СЕКЦИЯ НЕ ОПРЕДЕЛЕНА"_cp);
    if (!_io.isConnected()) return std::string("ЦЕПИ ВЫКЛЮЧЕНЫ"_cp);
    if (_io.isRtSlave() && !_io.isShuntingMode()) return std::string("ВЕДОМЫЙ \nНЕ В МАНЕВРОВОМ \n РЕЖИМЕ"_cp);
    return {};
}

std::string CUiManualControl::getText() {
    if (std::string refusal = refusalText(); !refusal.empty()) return refusal;
    // While automatic driving is on this runs for every text, which also puts the brake screen
    // back to mode 1 each time.
    if (_current == nullptr || _io.isAuto()) update();
    return dynamic_cast<CUIPaintWM&>(*_current).getText();
}

}  // namespace ui

namespace ui::entry {

std::unique_ptr<CUIScreen> pushButtonController(const ScreenSpec& spec) {
    constexpr int kShortcutKeyCode = 18;
    return std::make_unique<CUiManualControl>(spec.title, spec.langId, kShortcutKeyCode);
}

}  // namespace ui::entry
