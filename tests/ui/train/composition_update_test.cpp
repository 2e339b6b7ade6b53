// The main composition parameters: the checks between the figures, the speeds, the master's two columns and the
// confirmation of a received composition.
#include <gtest/gtest.h>

#include "controller/functions.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "platform/simulation.h"
#include "sensors/sensors.h"
#include "storage/limits/vlims.h"
#include "storage/records/dyn_vel_lim.h"
#include "support/own_process.h"
#include "train_fixture.h"
#include "ui/train/composition_update_dlg.h"
#include "ui/train/trip_dialogs.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CompositionUpdate);

namespace {

using kelvo::test::TrainScreens;
using ui::Key;
using util::cp1251::fromUtf8;

class CompositionUpdate : public TrainScreens {
protected:
    void SetUp() override {
        TrainScreens::SetUp();
        ASSERT_TRUE(own().ReInit(10, 10, 500, 6, 0, 40, true));
    }
    static CTrain& own() { return integrator::train::single(); }
    /// Types the figures into the fields in their order, then confirms.
    static void enter(ui::CCompositionUpdateDlg& dialog, std::initializer_list<int> figures) {
        open(dialog);
        ui().closePopup();
        for (const int figure : figures) {
            type(figure);
            press(Key::Enter2);
        }
        press(Key::Enter);
    }
};

TEST_F(CompositionUpdate, ContradictingFiguresAreRefusedWholeWithTheLastApplicableText) {
    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    const struct {
        std::initializer_list<int> figures;  // wagons, length, mass, axles, brakes cut out
        const char* refusal;
    } cases[] = {
        {{10, 10, 500, 81, 0}, "Проверьте колич. вагонов и осей"},
        {{10, 10, 500, 81, 11}, "Проверьте колич.ваг. и ваг.без торм."},
    };
    for (const auto& c : cases) {
        enter(dialog, c.figures);
        EXPECT_TRUE(shows("Изменения отменены!")) << c.refusal;
        EXPECT_TRUE(shows(c.refusal)) << shown();
        EXPECT_EQ(own().getAxes(), 40);
    }
    ui().closePopup();
    ui().paint();
    EXPECT_TRUE(shows("Осей:0081!")) << "the row at fault stays marked: " << shown();

    enter(dialog, {10, 10, 500, 80, 0});
    EXPECT_TRUE(shows("изменения сохранены!"));
    EXPECT_EQ(own().getAxes(), 80);
}

TEST_F(CompositionUpdate, TheTrainNumberAndTheMainFiguresComeBackAfterARestart) {
    auto number = ui::makeTrainNumberDlg(fromUtf8("Номер поезда"));
    open(*number);
    type(1234);
    press(Key::Enter);
    EXPECT_TRUE(shows("Номер поезда изменен"));

    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    enter(dialog, {50, 50, 4000, 200, 0});
    EXPECT_TRUE(shows("изменения сохранены!")) << shown();
    // 401 axles cannot run under 50 wagons of at most 8 axles.
    enter(dialog, {50, 50, 4000, 401, 0});
    EXPECT_TRUE(shows("Изменения отменены!"));
    EXPECT_EQ(own().getAxes(), 200);

    // A restart reads the files that the delayed saves wrote.
    theDWriter().flushAll();
    CIniFile settings(kernel::mainSettings().name());
    settings.setCopy(kernel::mainSettings().getCopy());
    settings.read();
    EXPECT_EQ(settings.getInt("Trail", "TrainNumber", 0), 1234);
    CTrain again((dataDir() / "Train.dat").string());
    ASSERT_TRUE(again.load(0));
    EXPECT_EQ(again.getCoachCount(), 50);
    EXPECT_EQ(again.getUslVagonCount(), 50);
    EXPECT_NEAR(again.consistWeight(), 4000000.0, 0.5);
    EXPECT_EQ(again.getAxes(), 200);
}

TEST_F(CompositionUpdate, ANewYellowSpeedRenewsTheLimitOfTheYellowLightAhead) {
    // A route of the second database type has the yellow-light field; its signals carry no speed of their own.
    auto route = storage::test::smallRoute(7);
    route->setRouteId(storage::LoadedRouteId::fromDatabase(storage::DatabaseId(storage::DatabaseId::MpsuId)));
    storage::construct(std::move(route));
    sensors::dps::setX(storage::test::kShift + 500, false);
    sensors::alsn::setEmulation(true);
    sensors::alsn::emuSetLight(sensors::alsn::Yellow);
    controller::init(nullptr);

    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    enter(dialog, {10, 10, 500, 40, 0, 80, 40});
    EXPECT_TRUE(shows("Изменение скорости")) << shown();
    EXPECT_NEAR(storage::vlims::getYellowMaxV() * 3.6, 40.0, 1e-9);
    const auto cab = storage::vlims::getDynVlimsKinds0to3();
    const auto atSignal =
        std::find_if(cab.begin(), cab.end(), [](const auto& l) { return l.begin == storage::test::kShift + 2000; });
    ASSERT_NE(atSignal, cab.end()) << "the yellow light's limit from the signal ahead";
    EXPECT_NEAR(atSignal->v * 3.6, 40.0, 1e-9);
    controller::destroy();
}

TEST_F(CompositionUpdate, ThePermittedSpeedHasItsRangeAndAloneOnlyChangesTheSpeed) {
    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    enter(dialog, {10, 10, 500, 40, 0, 91});
    EXPECT_TRUE(shows("Недопустимое значение"));
    enter(dialog, {10, 10, 500, 40, 0, 50});
    EXPECT_TRUE(shows("Изменение скорости")) << shown();
    EXPECT_NEAR(storage::vlims::getMaxVLim() * 3.6, 50.0, 1e-9);
    EXPECT_EQ(own().getCoachCount(), 10);
}

TEST_F(CompositionUpdate, WhileTheDiskRefusesWritesEachChangeIsToldAsNotSavedAndIsConfirmedOnlyOnceWritten) {
    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);
    const struct {
        std::initializer_list<int> figures;  // wagons, length, mass, axles, brakes cut out, permitted speed
        const char* what;
    } cases[] = {
        {{10, 10, 500, 40, 0, 50}, "the permitted speed, kept in the settings"},
        {{10, 10, 500, 40, 0, 60}, "a second change in the same spell"},
        {{20, 20, 800, 80, 0, 60}, "the train, kept in its own file"},
    };
    for (const auto& c : cases) {
        enter(dialog, c.figures);
        EXPECT_TRUE(shows("Ошибка записи !")) << c.what << ": " << shown();
        EXPECT_TRUE(shows("Изменения не сохранены!")) << c.what;
        EXPECT_FALSE(shows("состава сохранено") || shows("изменения сохранены!")) << c.what;
    }
    platform::sim::setFileFault({});

    enter(dialog, {20, 20, 800, 80, 0, 70});
    EXPECT_TRUE(shows("состава сохранено")) << shown();
    // Confirmed once on the disk: a power cut now, before any delayed save, loses nothing.
    CIniFile settings(kernel::mainSettings().name());
    settings.setCopy(kernel::mainSettings().getCopy());
    settings.read();
    EXPECT_EQ(settings.getInt("controller", "MaxVelocity", 0), 70);
    enter(dialog, {30, 30, 900, 80, 0, 70});
    EXPECT_TRUE(shows("изменения сохранены!")) << shown();
    CTrain again((dataDir() / "Train.dat").string());
    ASSERT_TRUE(again.load(0));
    EXPECT_EQ(again.getCoachCount(), 30);
}

TEST_F(CompositionUpdate, TheMasterComparesItsPartWithTheCoupledTrainColumnByColumn) {
    rt::setMaster();
    ASSERT_TRUE(integrator::train::main().ReInit(25, 25, 1000, 6, 0, 100, true));
    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    open(dialog);
    // Key 10 goes across: own wagons, coupled wagons, own length, ...
    const std::uint16_t order[] = {8, 2, 9, 3, 10, 4, 11, 5, 12, 6, 1};
    for (const std::uint16_t id : order) {
        press(Key::Enter2);
        EXPECT_EQ(dialog.selectedId(), id);
    }
    press(Key::Back2);
    EXPECT_EQ(dialog.selectedId(), 6) << "key 9 goes back";
    press(Key::Enter2);

    type(30);
    press(Key::Enter);
    // A part longer than the whole also leaves the slave's part with fewer wagons than axles and brakes cut out.
    EXPECT_TRUE(shows("Изменения отменены!"));
    EXPECT_TRUE(shows("Проверьте колич.ваг. и ваг.без торм."));
    ui().closePopup();
    ui().paint();
    EXPECT_TRUE(shows("Вагонов:030!/025")) << shown();
    EXPECT_EQ(own().getCoachCount(), 10);
}

TEST_F(CompositionUpdate, AConfirmationOfAReceivedCompositionNeedsAnAcceptedApply) {
    rt::setMaster();
    controller::setTrainDataState(4);
    ui::CUIScreen parent("Состав РТ");
    ui::CCompositionUpdateDlg dialog(fromUtf8("Корректировка парам. ведущего"), 2);
    dialog.setParent(&parent);
    open(dialog);
    EXPECT_TRUE(controller::isTrainEditing()) << "the first paint opens the editing";
    EXPECT_TRUE(shows("Составы успешно")) << shown();
    // Nothing was received, so an own part of 10 wagons cannot be part of it.
    press(Key::Enter);
    EXPECT_TRUE(shows("Изменения отменены!"));
    EXPECT_FALSE(shows("Обновл.состава принято"));
    EXPECT_EQ(ui().current(), &dialog);
    EXPECT_TRUE(controller::isTrainEditing());
    dialog.setParent(nullptr);
}

}  // namespace
