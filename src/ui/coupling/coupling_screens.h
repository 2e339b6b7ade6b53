#pragma once
/// The screens of a virtual coupling: on the follower the train ahead, on the leader the train behind, each in three
/// text windows (its motion and control state, the temporary limits it sent, its synchronised settings), and the
/// follower's delay dialog. The windows paint their whole text each time from the virtual-coupling facade; they keep
/// nothing. Used by the user-interface task; the follower's delay is also read by the controller (an atomic).
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/dialog.h"

namespace ui {

/// The follower's delay behind the train ahead, 0 ... 600 s. It acts only while virtual coupling is on, and shows its
/// field only in the user modes with bit 0x40; confirming it always says "Настройки изменены".
class CSlaveDelayDlg final : public CUIMultyValueDialog {
public:
    static constexpr std::uint16_t kDelay = 1;
    static constexpr int kConfirmLife = 3;  // paints
    static constexpr std::uint8_t kServiceOnly = 0x20;

    CSlaveDelayDlg(std::string_view title, std::string_view text, std::uint16_t id, std::uint8_t mask = kServiceOnly);
    void open() override;
    void accept() override;

private:
    static bool settable();
};

/// The texts of the windows: the train ahead (forward) and the train behind (backword).
std::string forwardTrainStateText();
std::string backwordTrainStateText();
std::string forwardTrainDynVlimsText();
std::string backwordTrainDynVlimsText();
std::string forwardTrainUstavkiText();
std::string backwordTrainUstavkiText();

/// The follower's delay behind the train ahead, s: 60 at start, set by the delay dialog, kept in no file.
void setFollowerTimeGap(double seconds);

}  // namespace ui
