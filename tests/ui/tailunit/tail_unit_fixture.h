#pragma once
// The tail-unit screens over a scripted unit or the stand's simulator: the user interface driven by hand, the
// sensors in emulation (standing, line and reservoir charged to 5.0 atm), the scripted locomotive in place, a
// locomotive section known and the brake controller's last command the driver's.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "drivers/bhv/bhv_before_run.h"
#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/tail_unit.h"
#include "drivers/layer/section_state.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "ui/screen_lines.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

using driver::bhv::test::kAtm;

class TailUnitUiFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        sensors::setEmulation(true);
        sensors::pressure::emuSetPers(5.0 * kAtm);
        sensors::pressure::emuSetPlin(5.0 * kAtm, consts::OwnSection);
        driver::bhv::setLocomotive(&loco);
        driver::SectionState::instance().setSection(1);
        brake::thePneumoBrakeController().setCommand(condevs::PneumoCmd{}, brake::SourceManual);
    }
    void TearDown() override {
        driver::bhv::theBhvBeforeRun().stopTest();
        driver::bhv::BhvDevice::replaceDevice(nullptr);
        driver::bhv::setLocomotive(nullptr);
        UiFixture::TearDown();
    }

    /// Makes a scripted unit current with a number and waits for its first answer.
    static std::shared_ptr<driver::bhv::test::ScriptedUnit> startUnit(double reported = 4.9 * kAtm) {
        auto unit = std::make_shared<driver::bhv::test::ScriptedUnit>();
        unit->reported.store(reported);
        driver::bhv::BhvDevice::replaceDevice(unit);
        unit->requestAddress(7);
        os::delay(0.5);
        return unit;
    }
    /// The posted command of the current unit: its kind and target, Pa.
    static std::pair<int, double> posted() {
        double pressure = 0.0;
        const int kind = driver::bhv::BhvDevice::instance()->getCommand(pressure);
        return {kind, pressure};
    }
    static std::vector<std::string> lines(ui::CUIScreen& screen) {
        return screenLines(dynamic_cast<ui::CUIPaintWM&>(screen).getText());
    }
    /// The popup on the display: its caption row and its text rows, trimmed.
    static std::pair<std::string, std::string> popup() {
        ui().paint();
        const auto trimmed = [](std::string row) {
            row.erase(row.find_last_not_of(' ') + 1);
            return util::cp1251::toUtf8(row);
        };
        return {trimmed(shownRow(0)), trimmed(shownRow(1)) + trimmed(shownRow(2))};
    }

    driver::bhv::test::ScriptedLocomotive loco;
};

}  // namespace kelvo::test
