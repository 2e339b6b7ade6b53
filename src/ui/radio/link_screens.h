#pragma once
/// The radio-link settings and diagnostics of a distributed-traction train or of virtually coupled trains: the
/// network address, the extra channel switch and its check, the statistics of both channels, the locomotives in the
/// radio network, the link quality and, on the master, the partner locomotive's state. Each builder reads the role
/// once, while the tree is built. User-interface task only; the communicator, the connection and the links lock
/// what they touch.
#include <string>
#include <string_view>

#include "ui/core/dialog.h"
#include "ui/core/painter.h"

namespace ui {

/// A list with the title (mask 128): "Сетевой адрес", "Доп.канал" and, on the master, "Проверка д.канала".
void createLinkSettingsMenu(CUIScreen& parent, std::string_view title);
/// "Диагностика связи" (mask 128): the statistics of both channels, the locomotives, the link quality and, on the
/// master, the partner's state.
void createLinkDiagMenu(CUIScreen& parent);

/// "Сетевой адрес": the own address in the coupling when virtual coupling is on, else that of the role's make-up.
class CVirtRtAddressDlg final : public CUIMultyValueDialog {
public:
    static constexpr int kLowestAddress = 1, kHighestAddress = 9999;

    CVirtRtAddressDlg(std::string_view title, std::uint8_t mask);

    void open() override;
    void accept() override;
};

/// "Проверка д.канала": key 1 starts or stops the extra channel check (at most 300 s); the state of both channels.
class CLinkTestScr final : public CUITextWindow {
public:
    CLinkTestScr(std::string_view title, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

/// "Локомотивы": the locomotives that the connection hears; in the extended modes with their marks and ages, the
/// protocol version, and the keys 7, 8 (syncro mode) and 9 (work mode) that force the connection's mode.
class CLocosInNetScr final : public CUITextWindow {
public:
    CLocosInNetScr(std::string_view title, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

/// "Качество связи" of the link on channel 1: the standing-wave ratio and its updates, the modem test and, with the
/// "prxt" switch on, signal and noise; key 1 asks the VEBR modems to measure the ratio.
class CLinkQualityScr final : public CUITextWindow {
public:
    CLinkQualityScr(std::string_view title, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

/// "Состояние лок-ва": the partner's identity, the radio link line of the driving screen and the partner's failures.
std::string locoStateText();

}  // namespace ui
