#pragma once
/// "Кнопочный контроллер": the driver drives by hand from the cab keys through one of three sub-screens, manual
/// traction, manual pneumatic braking and manual recuperation. While automatic driving is on the sub-screen follows
/// the brake device and the recuperation scheme; otherwise enter steps between them. Only the shown sub-screen's
/// text runs, and with it its control work. User-interface task only.
#include <memory>
#include <string>

#include "ui/core/items.h"
#include "ui/manual/manual_io.h"

namespace ui {

class CUiManualBrake;
class CUiManualTraction;
class CUiManualRecuper;

class CUiManualControl : public CUILangTextWindow {
public:
    static constexpr std::uint32_t kTitleId = 5;

    /// @param screenArgument  the further screen argument of the menu (its key code)
    CUiManualControl(std::string_view title, std::uint32_t langId, int screenArgument, ManualIo& io = systemManualIo());
    ~CUiManualControl() override;

    bool MsgKey(UserInterface& ui, Key key) override;
    /// Refreshes all three sub-screens and chooses one from the brake device and the recuperation scheme.
    void update() override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    /// Why no sub-screen can work now (no section, circuits off, a slave outside shunting); empty when none.
    std::string refusalText() const;
    /// The sub-screen shown; null before the first choice and after back.
    CUIScreen* current() const { return _current; }
    CUiManualTraction& traction() { return *_traction; }
    CUiManualBrake& brake() { return *_brake; }
    CUiManualRecuper& recuperation() { return *_recuperation; }

private:
    void _selectNext();
    void _select(CUIScreen* screen);
    bool _isBrakeReleased();

    ManualIo& _io;
    std::unique_ptr<CUiManualBrake> _brake;
    std::unique_ptr<CUiManualTraction> _traction;
    std::unique_ptr<CUiManualRecuper> _recuperation;
    CUIScreen* _current = nullptr;
};

}  // namespace ui
