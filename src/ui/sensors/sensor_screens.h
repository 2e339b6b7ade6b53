#pragma once
/// The sensor and unit screens of the service staff: the sensors menu "Датчики", the state window of the
/// locomotive control system "VORA Состояние", the KLUB-U menu and the SAUT window of the devices menu. Every screen is
/// a function window whose whole text comes from a painter: each paint asks the sensors and unit drivers afresh through
/// their own locked getters and formats the text, so the screens keep no data. A unit that is not configured has no
/// driver object; its values then read "???" after their labels.
///
/// User-interface task only; the information screen's hold flag is the one state.
#include <string>

#include "facades/ui.h"
#include "ui/core/screen.h"

namespace sensors {
class SautSensor;
}

namespace ui {

/// "Датчики" with its eleven windows; "ТОК" is also the F1 "4" shortcut.
void createSensorsMenu(CUIScreen& parent, std::string_view title);
/// "VORA Состояние" of the devices menu.
void addVoraStateWindow(CUIScreen& parent);
/// "КЛУБ-У" of the devices menu: general data, message statistics, the debug counter step and the EPK bits.
void CKlubMenu(CUIScreen& parent);
/// "САУТ" of the devices menu: the SAUT's variant, brake state and check; its digit keys 0 to 3 reset, recognise
/// and choose the variant.
void addSautWindow(CUIScreen& parent);

/// "да" / "нет".
std::string yesNoText(bool on);

// Painters: the key is None for a paint; only the information and the SAUT screens act on a key.
std::string dpsText(Key key);
std::string speedCompareText(Key key);
std::string alsnText(Key key);
std::string kkmText(Key key);
std::string forceText(Key key);
std::string pressureText(Key key);
std::string currentText(Key key);
std::string voltageText(Key key);
std::string voraStateText(Key key);
std::string infoText(Key key);
std::string energyMeterText(Key key);
std::string gpsText(Key key);
std::string klubDataText(Key key);
std::string klubStatisticsText(Key key);
std::string klubEpkText(Key key);
/// The SAUT screen of `theSautSensor`: '0' resets the variant, '1' recognises it, '2' and '3' choose "САУТ-Ц" and
/// "САУТ-ЦМ"; the key acts before the text is written.
std::string sautText(Key key);
std::string sautScreenText(sensors::SautSensor& saut, Key key);

/// The information screen's hold flag (key 10 in emulation: the next key toggles nothing).
bool isInfoKeyHeld();

}  // namespace ui
