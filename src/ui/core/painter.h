#pragma once
/// The template painter of text windows and dialogs. A template is plain text with embedded fields:
/// "@" + field id, then optionally "^" + width and "$" + a fill character, e.g. " пароль:@1^4$* " (field 1, four
/// characters wide, each character of its value shown as '*'). `CUIPaintWM` turns the template into the screen's
/// text from its scroll line on and, with the scroll-bar flag, draws a scroll bar in column 19.
/// `CUITextWindow` is the scrolled window over a text. Used by the user-interface task only.
#include <string>
#include <utility>

#include "ui/core/screen.h"

namespace ui {

class CUIPaintWM {
public:
    CUIPaintWM(CUIScreenBuffer& screen, bool scrollBar) : _screen(screen), _scrollBar(scrollBar) {}
    virtual ~CUIPaintWM() = default;

    /// Paints the template into the screen's text; a failure is logged and its text shown on row 0.
    virtual void SpecPaint();
    /// The template.
    virtual std::string getText() = 0;
    /// The text of a field; base: empty.
    virtual std::string getFieldText(int id);
    /// The width of a field; 0 means 1.
    virtual int getFieldWidth(int id);

    int scrollLine() const { return _scrollLine; }
    void setScrollLine(int line) { _scrollLine = line; }
    /// The template's line breaks plus one.
    int getLineCount();
    bool hasScrollBar() const { return _scrollBar; }

    /// Where a field starts in the template: its line (from 1) and column; line 0 when it has no such field.
    std::pair<int, int> locateField(int id);

private:
    void _paint();
    void _paintScrollBar(int lineCount);

    CUIScreenBuffer& _screen;
    bool _scrollBar;
    int _scrollLine = 0;
};

/// A scrolled multi-line text. Up and down scroll one line, within the text.
class CUITextWindow : public CUIScreen, public CUIPaintWM {
public:
    CUITextWindow(std::string_view title, std::string_view text, bool scrollBar = true, std::uint8_t mask = kDriverMode,
                  std::uint16_t id = 0);

    ScreenKind getKind() const override { return ScreenKind::TextWindow; }
    bool MsgKey(UserInterface& ui, Key key) override;
    void paint() override { SpecPaint(); }
    std::string getText() override { return _text; }

    void setText(std::string_view text) { _text = text; }

private:
    std::string _text;
};

}  // namespace ui
