#pragma once
/// The screens of the tail unit's radio modem ("most-160-8"): the dialog of its port and transmit power, and the
/// window of its own state record. The window reads a copy of the modem's last reply, taken under the lock that the
/// modem's destruction takes too, so the modem may go at any moment. User-interface task only.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/dialog.h"

namespace ui {

/// "дм" for 0, "м" for 0x80, "???" for the other band bits.
std::string mostBandName(std::uint8_t bits);
/// "5W", "10W", "20W" for the codes 0, 1, 2; any other code as its number.
std::string mostPowerName(int code);
/// "Состояние МОСТа": "Модем выключен" without a modem, else its state, faults and the fields of its last reply.
std::string mostModemStateText();

/// "Настройки" of "Связь (БХВ)": the modem's port type, port number and transmit power code ("Comm").
class CModemSetupDlg final : public CUIMultyValueDialog {
public:
    CModemSetupDlg(std::string_view title, std::uint8_t mask);

    void open() override;
    void accept() override;
};

}  // namespace ui
