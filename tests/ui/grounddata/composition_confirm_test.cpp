// The confirmation of a composition received from the ground: its title and text by the train-data state, taking a
// received coach list over into the train (and keeping it across a restart), refusing it, a record that the train
// refuses, and the master's way through the correction of its own part.
#include <cmath>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "ground_data_fixture.h"
#include "groundlink/train_data/train_sim.h"
#include "integrator/train/train.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/time/calendar.h"
#include "platform/clock.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/small_route.h"
#include "support/own_process.h"
#include "ui/grounddata/ground_data_screens.h"
#include "ui/menus/entries.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CompositionConfirm);

namespace {

using groundlink::TrainSim;
using groundlink::test::EventLog;
using kelvo::test::GroundScreens;
using testing::HasSubstr;
using ui::Key;

constexpr int kWaitsConfirmation = 2;
constexpr int kCancelled = 3;
constexpr int kTaken = 4;
constexpr int kNothingReceived = 6;

class CompositionConfirm : public GroundScreens {
protected:
    void SetUp() override {
        GroundScreens::SetUp();
        ASSERT_TRUE(own().ReInit(10, 10, 500, 6, 0, 40, true));
        controller::setTrainAutoLoad(true);
    }
    static CTrain& own() { return integrator::train::single(); }
    /// Three wagons of kind 10 (four-axle passenger coaches), 60 t and 1.50 conditional wagons each, as the modem
    /// sends them; the store is then asked for an update, as the loader's step does.
    void receiveThreeCoaches() {
        fromModem(groundlink::kAsoupTrainCoaches, {0, 3, 7, 10, 0, 60, 150, 0});
        fromModem(groundlink::kAsoupTrainCoaches, {1, 10, 0, 60, 150, 0, 10, 0});
        fromModem(groundlink::kAsoupTrainCoaches, {2, 60, 150, 0});
        ASSERT_TRUE(TrainSim::instance().update());
        ASSERT_TRUE(TrainSim::instance().isCoachesUpdatePending());
        controller::setTrainDataState(kWaitsConfirmation);
    }
    /// Where the merged 60 km/h limit of the small route ends: the train's length behind the limit's own end.
    static double endOf60() {
        for (const storage::vlims::elem& e : storage::vlims::getFullListCapped())
            if (std::abs(e.vel * 3.6 - 60.0) < 1e-6) return e.end;
        ADD_FAILURE() << "no 60 km/h limit";
        return 0.0;
    }
    /// The first line of "TrainSim.dat": its status.
    std::string storedStatus() const {
        const std::string file = contentOf("data/TrainSim.dat");
        return file.substr(0, file.find('\r'));
    }
};

TEST_F(CompositionConfirm, WithNothingReceivedTheScreenSaysSoAndItsLineNamesTheState) {
    ui::CAsoupTrainConfirmScr screen(cp("x"), ui::kDriverMode, false);
    EventLog events;
    controller::setTrainDataState(kNothingReceived);
    screen.onLine();
    EXPECT_EQ(util::cp1251::toUtf8(screen.getTitle()), "СИМ: состава нет");
    EXPECT_EQ(text(screen), "СИМ:\n Состав не получен");
    EXPECT_TRUE(controller::isTrainEditing()) << "painting marks the train as being edited";
    EXPECT_EQ(events.count(groundlink::evEnterMenuConfirmParamTrain), 1);
    (void)text(screen);
    EXPECT_EQ(events.count(groundlink::evEnterMenuConfirmParamTrain), 1) << "once while the mark stands";

    for (const auto& [state, title] : {std::pair{1, "СИМ:обновитЗагруз"},
                                       {2, "СИМ:обновитеСост"},
                                       {4, "СИМ:состав принят"},
                                       {5, "СИМ:загруз.принят"},
                                       {7, "СИМ:загруз.принят"}}) {
        controller::setTrainDataState(state);
        screen.onLine();
        EXPECT_EQ(util::cp1251::toUtf8(screen.getTitle()), title) << "state " << state;
    }
}

TEST_F(CompositionConfirm, AcceptingLoadsTheTrainFollowsWithItsLimitsAndCurvesAndKeepsItAcrossARestart) {
    storage::construct(storage::test::smallRoute(7));
    storage::vlims::mergeVLims(false);
    const double endWithTenWagons = endOf60();
    receiveThreeCoaches();
    ui::CAsoupTrainConfirmScr screen(cp("x"), ui::kDriverMode, false);
    EventLog events;
    const std::vector<std::string> shown = rows(screen);
    EXPECT_THAT(shown, testing::Contains("    Введено/Получено"));
    EXPECT_THAT(shown, testing::Contains("Вагонов: 10/3  "));
    EXPECT_EQ(shown.back(), "<1>Отклонить <2>Принять ");

    press(screen, Key::Digit2);
    EXPECT_EQ(controller::getTrainDataState(), kTaken);
    EXPECT_THAT(popup(), HasSubstr("Обновл.составапринято"));
    EXPECT_EQ(own().getCoachCount(), 3);
    EXPECT_NEAR(own().consistWeight(), 180000.0, 0.5);
    EXPECT_EQ(own().getAxes(), 12);
    EXPECT_FALSE(controller::isTrainEditing()) << "the acceptance leaves the screen as key 4 does";
    EXPECT_EQ(events.count(groundlink::evExitMenuConfirmParamTrain), 1);
    EXPECT_EQ(storedStatus(), "4");
    EXPECT_LT(endOf60(), endWithTenWagons) << "the limit is left as soon as the shorter train has passed it";

    theDWriter().flushAll();
    CTrain again((dataDir() / "Train.dat").string());
    ASSERT_TRUE(again.load(0));
    EXPECT_EQ(again.getCoachCount(), 3);
    EXPECT_NEAR(again.consistWeight(), 180000.0, 0.5);
}

TEST_F(CompositionConfirm, ACompositionThatTheTrainRefusesIsNotConfirmed) {
    // A stored coach of a type that the train model does not know.
    TrainSim& store = TrainSim::instance();
    groundlink::TrainSimCoaches record;
    record.coaches.push_back({.asoup = 10, .W = 60, .L = 1.5f, .E = 0, .ozemb = 0, .ax = 4, .overLoad = 0});
    record.set(7, 1, 0, 60, 1.5f, 4, 0, datetime::fromSystemTime(platform::localTime()));
    store.setCoaches(record);
    ASSERT_TRUE(store.writeTrainAndCoahesToFile(TrainSim::SC_WAIT_LOAD));
    ASSERT_TRUE(store.update());
    controller::setTrainDataState(kWaitsConfirmation);

    ui::CAsoupTrainConfirmScr screen(cp("x"), ui::kDriverMode, false);
    (void)text(screen);
    press(screen, Key::Digit2);
    EXPECT_EQ(controller::getTrainDataState(), kWaitsConfirmation);
    EXPECT_FALSE(ui().hasPopup()) << popup();
    EXPECT_EQ(own().getCoachCount(), 10);
    EXPECT_EQ(ui().current(), &screen);
}

TEST_F(CompositionConfirm, RejectingKeepsTheTrainAndStoresTheRefusal) {
    receiveThreeCoaches();
    ui::CAsoupTrainConfirmScr screen(cp("x"), ui::kDriverMode, false);
    (void)text(screen);
    press(screen, Key::Digit1);
    EXPECT_EQ(controller::getTrainDataState(), kCancelled);
    EXPECT_THAT(popup(), HasSubstr("Обновл.составаотменено"));
    EXPECT_EQ(own().getCoachCount(), 10);
    EXPECT_EQ(storedStatus(), "3");
    EXPECT_FALSE(controller::isTrainEditing());
}

TEST_F(CompositionConfirm, OnAMasterAcceptingLeadsToTheCorrectionOfItsOwnPart) {
    rt::setMaster();
    receiveThreeCoaches();
    std::unique_ptr<ui::CUIScreen> screen = ui::entry::asoupTrainConfirmScr({cp("СИМ: состава нет")}, true);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(rows(*screen).front(), "Состав РТ    N      ");
    press(*screen, Key::Digit2);
    EXPECT_EQ(controller::getTrainDataState(), kWaitsConfirmation);
    ASSERT_NE(ui().current(), screen.get());
    EXPECT_EQ(util::cp1251::toUtf8(ui().current()->getTitle()), "Корректировка парам. ведущего");
    EXPECT_EQ(own().getCoachCount(), 10) << "nothing is loaded before the correction";
}

}  // namespace
