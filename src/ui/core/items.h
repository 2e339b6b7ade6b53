#pragma once
/// The ready-made lines and windows that the menus are assembled from: switch lines bound to a function with an
/// argument, to a bool or to a flag of their own; a list window that rebuilds its lines whenever it is opened; a
/// text window whose text comes from a function; and the language-titled variants, whose titles come from the
/// language table by string id with the literal text as fallback. A switch line reads label + ":" + state text.
/// Used by the user-interface task only.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/core/dialog.h"
#include "ui/core/painter.h"
#include "ui/core/screen.h"

namespace ui {

/// A list whose builder deletes and re-creates its items each time it is opened.
class CUIListWindow : public CUIScreen {
public:
    using Builder = std::function<void(CUIListWindow& window)>;

    CUIListWindow(std::string_view title, Builder builder, std::int32_t argument = 0, std::uint8_t mask = kDriverMode);

    ScreenKind getKind() const override { return ScreenKind::ListWindow; }
    void execute() override { rebuild(); }
    virtual void rebuild();
    std::int32_t argument() const { return _argument; }

private:
    Builder _builder;
    std::int32_t _argument;
};

class CUILangListWindow : public CUIListWindow {
public:
    CUILangListWindow(std::string_view title, std::uint32_t langId, Builder builder, std::int32_t argument = 0,
                      std::uint8_t mask = kDriverMode);
    std::string getTitle() override;

private:
    std::uint32_t _langId;
};

/// A text window over a painter function (key -> text). With the cached flag 0 the function paints every time and
/// hears every key (its text then dropped); with 1 the update hook caches its text.
class CUIFuncWindow : public CUITextWindow {
public:
    using Painter = std::function<std::string(Key key)>;

    CUIFuncWindow(std::string_view title, Painter painter, int cached = 0, std::uint8_t mask = kDriverMode);

    bool MsgKey(UserInterface& ui, Key key) override;
    void update() override;
    std::string getText() override;
    /// Field marks of the painter's text show as blanks.
    std::string getFieldText(int) override { return {}; }

private:
    Painter _painter;
    int _cached;
    std::string _cachedText;
};

/// A text window titled by language id; each derived class supplies its template.
class CUILangTextWindow : public CUITextWindow {
public:
    CUILangTextWindow(std::string_view title, std::uint32_t langId, std::string_view text = {}, bool scrollBar = true,
                      std::uint8_t mask = kDriverMode);
    std::string getTitle() override;

private:
    std::uint32_t _langId;
};

class CUILangAction : public CUIAction {
public:
    CUILangAction(std::string_view title, std::uint32_t langId, Callback callback, std::int32_t argument = 0,
                  std::uint8_t mask = kDriverMode);
    std::string getTitle() override;

private:
    std::uint32_t _langId;
};

/// A switch line whose state function takes an operation (0 ask, 1 switch) and the line's argument, so that one
/// function serves several lines.
class CUIArgSwitchItem : public CUISwitchItem {
public:
    using ArgStateFunction = std::function<bool(int operation, std::int32_t argument)>;

    CUIArgSwitchItem(std::string_view label, ArgStateFunction state, std::string_view onText, std::string_view offText,
                     std::int32_t argument, std::uint8_t mask = kDriverMode);
};

/// A switch line over a bool: choosing it inverts the variable; whoever reads it sees the change.
class CUIBoolItem : public CUISwitchItem {
public:
    CUIBoolItem(std::string_view label, bool* variable, std::string_view onText, std::string_view offText,
                std::uint8_t mask = kDriverMode);
};

/// A line with a flag of its own: choosing it inverts the flag, shows it and tells the callback (0, new flag).
/// The line shows the item's flag, not the state of what the callback switches. Always mask 128.
class CUIFlagItem : public CUIAction {
public:
    CUIFlagItem(std::string_view label, Callback callback, bool flag, std::string_view onText,
                std::string_view offText);

    void execute() override;
    bool flag() const { return _flag; }

protected:
    virtual std::string getLabel() { return _label; }
    virtual std::string getOnText() { return _onText; }
    virtual std::string getOffText() { return _offText; }
    std::string composed() { return getLabel() + ":" + (_flag ? getOnText() : getOffText()); }
    void refreshTitle() { setTitle(composed()); }

private:
    std::string _label;
    std::string _onText;
    std::string _offText;
    bool _flag;
};

class CUILangSwitchItem : public CUISwitchItem {
public:
    CUILangSwitchItem(std::string_view label, std::uint32_t labelId, StateFunction state, std::string_view onText,
                      std::uint32_t onId, std::string_view offText, std::uint32_t offId,
                      std::uint8_t mask = kDriverMode);

    std::string getTitle() override;
    void execute() override;
    std::string getOnText();
    std::string getOffText();
    std::string getLabel();

private:
    StateFunction _stateFunction;
    std::uint32_t _labelId;
    std::uint32_t _onId;
    std::uint32_t _offId;
};

class CUILangFlagItem : public CUIFlagItem {
public:
    CUILangFlagItem(std::string_view label, std::uint32_t labelId, Callback callback, bool flag,
                    std::string_view onText, std::uint32_t onId, std::string_view offText, std::uint32_t offId);

    std::string getTitle() override { return composed(); }

protected:
    std::string getLabel() override;
    std::string getOnText() override;
    std::string getOffText() override;

private:
    std::uint32_t _labelId;
    std::uint32_t _onId;
    std::uint32_t _offId;
};

class CUILangMenu : public CUIMenu {
public:
    CUILangMenu(std::string_view title, std::uint32_t langId, std::uint16_t id = 0, std::uint8_t mask = kDriverMode);
    std::string getTitle() override;

private:
    std::uint32_t _langId;
};

class CUILangValueDialog : public CUIMultyValueDialog {
public:
    CUILangValueDialog(std::string_view title, std::uint32_t langId, std::uint16_t id, std::string_view maskText,
                       std::uint8_t mask = kDriverMode);
    std::string getTitle() override;

private:
    std::uint32_t _langId;
};

}  // namespace ui
