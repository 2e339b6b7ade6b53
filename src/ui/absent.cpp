// The driver interface is not built yet: these answer as a system without a user-interface task. Popups are
// dropped, the mode is 0, no language table is loaded, nothing is laid over the display and keys have no reader.
// The file goes when the driver interface comes.
#include "facades/drivers.h"
#include "facades/ui.h"
#include "kernel/sync/event.h"

namespace ui {

// Nothing is ever played, so the last code played stays the initial 0; `None` answers itself.
std::uint16_t play(Sound sound) {
    return sound == Sound::None ? static_cast<std::uint16_t>(Sound::None) : 0;
}
void message(std::string_view, std::string_view, int, int, int, int) {}
void messageBox(std::string_view, std::string_view, int, int, int, int) {}
void messageBoxLang(std::string_view, std::uint32_t, std::string_view, std::uint32_t, int, int, int, int) {}
bool isRouteLoaderStarted() {
    return false;
}
// No main screen, so no alarm on it.
std::string brakeLineAlarm() {
    return {};
}
std::uint8_t getMode() {
    return 0;
}
void resetFigureSupplier() {}
// No screens to set them: the margin is not set and the gap is the built-in one.
double brakeCurveMargin() {
    return 0.0;
}
double followerTimeGap() {
    return 60.0;
}

// Without the screens there is nobody to ask the driver or keep the correction log: the coordinate stays.
bool changeCoordinateFromGps(double) {
    return false;
}

void goHome() {}
void setFrameMode(int) {}
void postKey(Key) {}
int addAdornment(int, int, std::string_view, bool) {
    return 0;
}
void removeAdornment(int) {}

}  // namespace ui

namespace lang {
std::string getString(int) {
    return {};
}
}  // namespace lang

// No user interface: no table to load, no task, no screens; the wizard never completes, the display shows nothing.
namespace lang {
void loadDefault() {}
void load(int) {}
}  // namespace lang

namespace ui {
void loadInterfaceSettings() {}
void createProcess(IProcessListener*) {}
void startProcess() {}
void suspendProcess() {}
void shutdownProcess() {}
void createHomeScreen(std::string_view) {}
void createWizard() {}
void createMainMenu() {}
void selectLevel(int) {}
void setMode(std::uint8_t) {}

namespace wizard {
os::CEvent& completion() {
    static os::CEvent completed;
    return completed;
}
void clearResult() {}
bool result() {
    return false;
}
}  // namespace wizard

namespace display {
void clearAdornments() {}
void clear() {}
void setText(std::string_view) {}
void refresh() {}
}  // namespace display

void startTextSupplier() {}
void shutdownTextSupplier() {}
void startFigureSupplier() {}
void shutdownFigureSupplier() {}
}  // namespace ui

// No cab display objects on the driver layer's link.
namespace ui {
std::unique_ptr<driver::LayerPart> makeCabDisplayParts(canopen::ICanopen&) {
    return nullptr;
}
}  // namespace ui
