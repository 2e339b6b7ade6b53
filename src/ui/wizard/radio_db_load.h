#pragma once
/// The two screens with which a slave locomotive loads the master's route by radio: a prompt that starts the
/// transfer on "M", and the progress screen that shows how far the transfer has come and leads on by itself once
/// the route loader has finished (forward) or was cancelled (back). Used by the user-interface task only.
#include <memory>

#include "ui/core/painter.h"

namespace ui {

class CRadioDbLoadScr : public CUITextWindow {
public:
    static constexpr int kBarCells = kColumns - 4;

    explicit CRadioDbLoadScr(std::string_view title);

    /// Keys 4 and 9 also ask the transfer to stop; every key then takes the text window's way.
    bool MsgKey(UserInterface& ui, Key key) override;
    void paint() override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

class CRadioDbLoadPromptScr : public CUITextWindow {
public:
    explicit CRadioDbLoadPromptScr(std::string_view title, std::uint8_t mask = kDriverMode);

    /// "M" (3 or 10) starts the transfer of the master's route and goes on to the progress screen.
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getFieldText(int) override { return {}; }
    CRadioDbLoadScr& progress() { return *_progress; }

private:
    std::unique_ptr<CRadioDbLoadScr> _progress;
};

}  // namespace ui
