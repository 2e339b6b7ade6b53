// The parts of the driver interface not built yet answer as they do with nothing to show: no main screen, no
// menus, and no cab display output (no
// frame manager or message frame registered, so the unit shows the character screen and messages stay on the
// popup; no cab display objects on the driver layer's link). The file goes when they come.
#include <string_view>

#include "facades/drivers.h"
#include "facades/ui.h"
#include "kernel/sync/event.h"
#include "ui/core/cab_unit.h"

namespace ui {

// No main screen, so no alarm on it.
std::string brakeLineAlarm() {
    return {};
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

void setFrameMode(int) {}

}  // namespace ui

namespace ui {
void createHomeScreen(std::string_view) {}
void createMainMenu() {}

void startTextSupplier() {}
void shutdownTextSupplier() {}
void startFigureSupplier() {}
void shutdownFigureSupplier() {}
}  // namespace ui

namespace ui::cabunit {
bool isTextScreen() {
    return true;
}
void showTextScreen() {}
void showUnitPicture() {}
void toggleScreen() {}
void nextPage() {}
void nextMode(bool) {}
void showMessage(std::string_view, std::string_view, int, bool, bool) {}
void tickMessage() {}
}  // namespace ui::cabunit

namespace ui {
std::unique_ptr<driver::LayerPart> makeCabDisplayParts(canopen::ICanopen&) {
    return nullptr;
}
}  // namespace ui

// No menu switches a check off.
namespace checks {
bool bduFault() {
    return true;
}
bool driverIntervention() {
    return true;
}
bool tmSignal() {
    return true;
}
}  // namespace checks
