#pragma once
// The train and route screens on a user interface driven by hand.
#include <string>
#include <string_view>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "integrator/train/train.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "rt/role.h"
#include "storage/current/route_db.h"
#include "storage/small_route.h"
#include "ui/core/dialog.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

/// A test may change the locomotive's section count and the own train's composition type: when it ends, the next test
/// finds them (and the locomotive shaped by the count) as this one found them.
class TrainScreens : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        rt::setOff();
        _sections = controller::amountLocoSections();
        _trainType = integrator::train::single().trainType();
    }
    void TearDown() override {
        ui().setCurrent(nullptr);
        controller::setAmountLocoSections(_sections);
        integrator::train::single().setTrainType(_trainType);
        rt::setOff();
        UiFixture::TearDown();
    }

    /// Opens a screen as the menus do: current, then executed.
    static void open(ui::CUIScreen& screen) {
        ui().setCurrent(&screen);
        screen.execute();
        ui().paint();
    }
    /// Types a number into the selected field (its digits replace the old value).
    static void type(int number) {
        for (const char c : std::to_string(number)) press(ui::digitKey(c - '0'));
    }
    /// The whole display as the last paint left it, without blanks (popups included).
    static std::string shown() {
        std::string text;
        for (int row = 0; row < ui::kRows; ++row) text += shownRow(row);
        return util::stripBlanks(util::cp1251::toUtf8(text));
    }
    static bool shows(std::string_view utf8) { return shown().find(util::stripBlanks(utf8)) != std::string::npos; }

private:
    int _sections = 0;
    int _trainType = 0;
};

/// The same on the small route of the storage tests (stations at 1000 and 6000 m, signals at 2000, 4000 and 8000 m,
/// route coordinates 3500 m further on).
class RouteScreens : public TrainScreens {
protected:
    void SetUp() override {
        TrainScreens::SetUp();
        storage::construct(storage::test::smallRoute(7));
    }
};

}  // namespace kelvo::test
