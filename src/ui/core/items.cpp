/*
 * Binds menu lines and windows to callbacks, painters, variables and language ids, leaving drawing
 * and navigation to the base classes. Language titles are looked up each time they are asked for,
 * so a change of language shows without rebuilding the menu. Switch lines run on one state
 * function that takes a toggle flag: false asks for the state, true switches it and returns the
 * new one. Flag lines instead keep the state themselves and report each change to a callback. The
 * line texts that combine label and state are written back as the stored title of the base class.
 */
#include "ui/core/items.h"

#include "ui/core/lang.h"

namespace ui {

CUIListWindow::CUIListWindow(std::string_view title, Builder builder, std::int32_t argument, std::uint8_t mask)
    : CUIScreen(title, 0, mask), _builder(std::move(builder)), _argument(argument) {}

void CUIListWindow::rebuild() {
    // The builder receives the window itself, so it can replace the lines and read argument(). An
    // empty builder leaves the lines as they are; calling it would throw.
    if (_builder) _builder(*this);
}

CUILangListWindow::CUILangListWindow(std::string_view title, std::uint32_t langId, Builder builder,
                                     std::int32_t argument, std::uint8_t mask)
    : CUIListWindow(title, std::move(builder), argument, mask), _langId(langId) {}

std::string CUILangListWindow::getTitle() {
    return lang::textOr(_langId, storedTitle());
}

CUIFuncWindow::CUIFuncWindow(std::string_view title, Painter painter, int cached, std::uint8_t mask)
    : CUITextWindow(title, {}, true, mask), _painter(std::move(painter)), _cached(cached) {}

bool CUIFuncWindow::MsgKey(UserInterface& ui, Key key) {
    // In uncached mode the painter hears the key before the base class handles it, so it can
    // change its state first. The text is dropped because getText calls the painter again with
    // Key::None.
    if (_cached == 0 && _painter) (void)_painter(key);
    return CUITextWindow::MsgKey(ui, key);
}

void CUIFuncWindow::update() {
    // In cached mode the painter runs here and nowhere else, so the window is empty until the
    // first update and the painter never hears a key.
    if (_cached == 1 && _painter) _cachedText = _painter(Key::None);
}

std::string CUIFuncWindow::getText() {
    if (_cached == 0) return _painter ? _painter(Key::None) : std::string();
    return _cachedText;
}

CUILangTextWindow::CUILangTextWindow(std::string_view title, std::uint32_t langId, std::string_view text,
                                     bool scrollBar, std::uint8_t mask)
    : CUITextWindow(title, text, scrollBar, mask), _langId(langId) {}

std::string CUILangTextWindow::getTitle() {
    return lang::textOr(_langId, storedTitle());
}

CUILangAction::CUILangAction(std::string_view title, std::uint32_t langId, Callback callback, std::int32_t argument,
                             std::uint8_t mask)
    : CUIAction(title, std::move(callback), argument, mask), _langId(langId) {}

std::string CUILangAction::getTitle() {
    return lang::textOr(_langId, storedTitle());
}

// Wraps the two-argument function into the toggle form of the base class: true becomes operation
// 1, false operation 0. The argument is captured by value, and an empty function reads as off.
CUIArgSwitchItem::CUIArgSwitchItem(std::string_view label, ArgStateFunction state, std::string_view onText,
                                   std::string_view offText, std::int32_t argument, std::uint8_t mask)
    : CUISwitchItem(
          label, [state = std::move(state), argument](bool toggle) { return state && state(toggle ? 1 : 0, argument); },
          onText, offText, mask) {}

// The raw pointer is captured, so the variable must outlive the line. A null pointer shows the off
// text and ignores switching.
CUIBoolItem::CUIBoolItem(std::string_view label, bool* variable, std::string_view onText, std::string_view offText,
                         std::uint8_t mask)
    : CUISwitchItem(
          label,
          [variable](bool toggle) {
              if (variable == nullptr) return false;
              if (toggle) *variable = !*variable;
              return *variable;
          },
          onText, offText, mask) {}

CUIFlagItem::CUIFlagItem(std::string_view label, Callback callback, bool flag, std::string_view onText,
                         std::string_view offText)
    : CUIAction({}, std::move(callback), 0, kDriverMode),
      _label(label),
      _onText(onText),
      _offText(offText),
      _flag(flag) {
    // The title needs the members, so the base starts with an empty one and it is set here. With
    // label "Fan", flag true and on text "on" it reads "Fan:on".
    setTitle(_label + ":" + (_flag ? _onText : _offText));
}

void CUIFlagItem::execute() {
    _flag = !_flag;
    // Flag and title change before the callback runs, so a callback that looks at the line finds
    // the new state.
    refreshTitle();
    if (callback()) callback()(0, _flag ? 1 : 0);
}

CUILangSwitchItem::CUILangSwitchItem(std::string_view label, std::uint32_t labelId, StateFunction state,
                                     std::string_view onText, std::uint32_t onId, std::string_view offText,
                                     std::uint32_t offId, std::uint8_t mask)
    : CUISwitchItem(label, state, onText, offText, mask),
      _stateFunction(std::move(state)),
      _labelId(labelId),
      _onId(onId),
      _offId(offId) {}

std::string CUILangSwitchItem::getOnText() {
    return lang::textOr(_onId, onText());
}
std::string CUILangSwitchItem::getOffText() {
    return lang::textOr(_offId, offText());
}
std::string CUILangSwitchItem::getLabel() {
    return lang::textOr(_labelId, label());
}

std::string CUILangSwitchItem::getTitle() {
    // Asks without switching on each call, so the title follows changes made elsewhere.
    const bool on = _stateFunction && _stateFunction(false);
    updateTitle(getLabel() + ":" + (on ? getOnText() : getOffText()));
    return storedTitle();
}

void CUILangSwitchItem::execute() {
    // The single call with true both switches and delivers the state to show; a second such call
    // would switch back.
    const bool on = _stateFunction && _stateFunction(true);
    updateTitle(getLabel() + ":" + (on ? getOnText() : getOffText()));
}

CUILangFlagItem::CUILangFlagItem(std::string_view label, std::uint32_t labelId, Callback callback, bool flag,
                                 std::string_view onText, std::uint32_t onId, std::string_view offText,
                                 std::uint32_t offId)
    : CUIFlagItem(label, std::move(callback), flag, onText, offText), _labelId(labelId), _onId(onId), _offId(offId) {
    // The base constructor composed its title from the literals, since virtual calls there do not
    // reach this class. The ids are set by now, so composing again picks up the language texts.
    refreshTitle();
}

std::string CUILangFlagItem::getLabel() {
    // The qualified call fetches the literal; without the qualifier the function would call itself
    // endlessly.
    return lang::textOr(_labelId, CUIFlagItem::getLabel());
}
std::string CUILangFlagItem::getOnText() {
    return lang::textOr(_onId, CUIFlagItem::getOnText());
}
std::string CUILangFlagItem::getOffText() {
    return lang::textOr(_offId, CUIFlagItem::getOffText());
}

CUILangMenu::CUILangMenu(std::string_view title, std::uint32_t langId, std::uint16_t id, std::uint8_t mask)
    : CUIMenu(title, id, mask), _langId(langId) {}

std::string CUILangMenu::getTitle() {
    return lang::textOr(_langId, storedTitle());
}

CUILangValueDialog::CUILangValueDialog(std::string_view title, std::uint32_t langId, std::uint16_t id,
                                       std::string_view maskText, std::uint8_t mask)
    : CUIMultyValueDialog(title, id, maskText, mask), _langId(langId) {}

std::string CUILangValueDialog::getTitle() {
    return lang::textOr(_langId, storedTitle());
}

}  // namespace ui
