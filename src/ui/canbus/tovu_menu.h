#pragma once
/// "ТОВУ" of the diagnostics menu: the data texts of the system's own CAN units (the cartridge and control unit,
/// the BDU input and output units, the BAV pressure unit), the keys diagnostics of the BDU outputs, and the popup
/// that tells a change of the locomotive section reported by the units.
#include <cstdint>
#include <string>
#include <string_view>

#include "facades/drivers.h"
#include "ui/core/painter.h"

namespace ui {

/// Appends the menu (mask 64); the first call also registers the section listener.
void createTovuMenu(CUIScreen& parent);

/// A unit module's data text for a key, fetched at every paint; "нет модуля:" and the name without the module.
class CTovuDataScr : public CUITextWindow {
public:
    CTovuDataScr(std::string_view title, std::string module, std::string key, std::uint16_t id = 0);

    std::string getText() override;
    std::string getFieldText(int) override { return "???"; }

protected:
    const std::string& module() const { return _module; }

private:
    std::string _module;
    std::string _key;
};

/// "Диагн. ключей": the BDU outputs' text, and the digits send rollbit test commands: a digit its value, key 5 200
/// plus the last digit (10 for "0"), key 2 alternately 251 and 252, Enter 255.
class CVarViewScr final : public CTovuDataScr {
public:
    CVarViewScr(std::string_view title, std::string module, std::string key, std::uint16_t id = 0);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getFieldText(int) override { return "getVar Id"; }

private:
    std::uint8_t _lastDigit = 0;
    bool _firstToggle = true;
};

/// Pops up "Изменилась секция:" when the units report another section ("undef": not defined). Called in the
/// thread of the driver that raises the event; the popup goes through the user interface's own lock.
class CSectionListener final : public driver::IDriverListener {
public:
    void evDriverEvent(std::string name, std::string value) override;
    void evDriverCriticalError(int, std::string) override {}
};

/// Removes the section listener, at shut-down before the unit drivers stop.
void removeSectionListener();

}  // namespace ui
