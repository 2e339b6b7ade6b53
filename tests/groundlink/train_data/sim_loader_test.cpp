// The train-composition loader on a loaded route, with the modem device and the ground-data receiver running: the
// test is the ground modem sending a per-coach loading, and the driver's menus raising their events. What the loader
// decides shows in the train in force and its file, the controller's train-data state, the status line of the
// stored composition and the driver's popups.
#include "groundlink/train_data/sim_loader.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "groundlink/modem/modem_pdos.h"
#include "groundlink/modem/sim_event_server.h"
#include "groundlink/timetable/timetable_fixture.h"
#include "groundlink/train_data/coach_frames.h"
#include "groundlink/train_data/sim_data.h"
#include "groundlink/train_data/train_sim.h"
#include "integrator/train/train.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CompositionLoader);

namespace groundlink {
namespace {

using test::coach;
using test::coachFrames;

/// Four loaded box wagons (kind 5500: four axles) of 80 t and 1.05 conventional cars each: 4 coaches, 4 conventional
/// cars, 320 t, 16 axles.
std::vector<test::Coach> fourWagons() {
    return std::vector<test::Coach>(4, coach(5500, 80, 105));
}

class CompositionLoader : public test::TimetableOnRoute {
protected:
    void SetUp() override {
        TimetableOnRoute::SetUp();
        data = std::make_unique<SimData>();
        SimData::setInstance(data.get());
        controller::setTrainAutoLoad(true);
    }
    void TearDown() override {
        SimData::setInstance(nullptr);
        data.reset();
        TimetableOnRoute::TearDown();
    }

    /// The train in force as the driver entered it: coaches, conventional cars, tonnes, axles.
    static void enterTrain(int coaches, int cars, int tonnes, int axles) {
        ASSERT_TRUE(train().ReInit(coaches, cars, tonnes, 0, 0, axles, true));
        ASSERT_TRUE(train().save());
    }
    static CTrain& train() { return integrator::train::main(); }
    static void enterOwnPart(int coaches, int cars, int tonnes, int axles) {
        ASSERT_TRUE(integrator::train::single().ReInit(coaches, cars, tonnes, 0, 0, axles, true));
        ASSERT_TRUE(integrator::train::single().save());
    }

    void sendCoaches(std::uint8_t id, const std::vector<test::Coach>& coaches) {
        for (const test::Bytes& f : coachFrames(id, coaches)) fromModem(kAsoupTrainCoaches, f);
        os::delay(0.1);
    }
    /// The first line of "TrainSim.dat": the status of the stored composition.
    std::string storedStatus() const {
        const std::string text = contentOf("data/TrainSim.dat");
        return text.substr(0, text.find("\r\n"));
    }
    static std::string lastCaption() { return lastMessage().caption; }
    static std::string lastText() { return lastMessage().text; }
    static void raise(int event) { CSimEventServer::instance()->_informListeners(event); }

    std::unique_ptr<SimData> data;
};

TEST_F(CompositionLoader, AMatchingCompositionIsTakenOverAtOnceWrittenAndMarkedAutoUpdated) {
    enterTrain(4, 4, 320, 16);
    sendCoaches(7, fourWagons());

    EXPECT_EQ(lastCaption(), "Внимание!"_cp);
    EXPECT_EQ(lastText(), "Обновл.ПоВагон.Загрузка"_cp);
    EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_AUTO_UPDATED);
    EXPECT_EQ(storedStatus(), "5");
    EXPECT_TRUE(TrainSim::instance().checkCrc()) << "the status line is covered by a fresh check value";
    EXPECT_FALSE(controller::isTrainSimStored()) << "nothing is left waiting";
    EXPECT_EQ(train().paramSource(), 7);

    // The received coaches are in the train and in its file, which a restart reads back.
    ASSERT_EQ(train().getCoachCount(), 4);
    Coache first;
    ASSERT_TRUE(train().getCoach(0, first));
    EXPECT_EQ(first.getType(), 3) << "kind 5500 is a box wagon";
    EXPECT_DOUBLE_EQ(first.getWeight(), 80000.0);
    EXPECT_EQ(contentOf("data/Train.dat"), train().fileText());
    CTrain restarted(train().fileName());
    ASSERT_TRUE(restarted.load(0));
    EXPECT_EQ(restarted.fileText(), train().fileText());

    // A later look finds nothing waiting: the file's status is no longer 1.
    raise(evLoadSimCoaches);
    EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_AUTO_UPDATED);
}

TEST_F(CompositionLoader, AMismatchingCompositionLeavesTheTrainAsksForConfirmationAndIsRemindedAfterHalfAnHour) {
    enterTrain(5, 5, 400, 20);
    const std::string before = train().fileText();
    sendCoaches(7, fourWagons());

    EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_WAIT_CONFIRM);
    EXPECT_EQ(train().fileText(), before);
    EXPECT_EQ(storedStatus(), "1") << "still waiting for the driver";
    EXPECT_NE(lastText(), "Обновл.ПоВагон.Загрузка"_cp);

    os::delay(1790.0);
    EXPECT_NE(lastText(), "Обновите состав"_cp) << "not before 1800 s";
    os::delay(20.0);
    EXPECT_EQ(lastText(), "Обновите состав"_cp);
    EXPECT_EQ(lastCaption().rfind("Поезд N"_cp, 0), 0u);
}

TEST_F(CompositionLoader, WithAutomaticLoadingOffTheCompositionIsOnlyAnnouncedAndTheDriverLoadsItLater) {
    struct Case {
        int coaches, cars, tonnes, axles;
        int state;  // after the reception
    };
    for (const Case c : {Case{4, 4, 320, 16, TrainSim::SC_WAIT_LOAD}, Case{4, 4, 330, 16, TrainSim::SC_WAIT_CONFIRM}}) {
        SCOPED_TRACE(c.tonnes);
        controller::setTrainAutoLoad(false);
        controller::setTrainDataState(0);
        enterTrain(c.coaches, c.cars, c.tonnes, c.axles);
        const std::string before = train().fileText();
        sendCoaches(static_cast<std::uint8_t>(c.tonnes), fourWagons());

        EXPECT_EQ(lastCaption(), "Получ.загруз.состава"_cp);
        EXPECT_EQ(lastText(), "Обновлен.составаВыкл"_cp);
        EXPECT_EQ(controller::getTrainDataState(), c.state);
        EXPECT_TRUE(controller::isTrainSimStored());
        EXPECT_EQ(train().fileText(), before);

        // Switching automatic loading on does not take a composition already noted for the driver.
        controller::setTrainAutoLoad(true);
        raise(evAutoLoadTrainEnable);
        EXPECT_EQ(train().fileText(), before);
        EXPECT_EQ(controller::getTrainDataState(),
                  c.state == TrainSim::SC_WAIT_LOAD ? TrainSim::SC_WAIT_LOAD : TrainSim::SC_WAIT_CONFIRM);

        // The driver's explicit load takes a matching one only.
        raise(evLoadSimCoaches);
        if (c.state == TrainSim::SC_WAIT_LOAD) {
            EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_AUTO_UPDATED);
            EXPECT_EQ(storedStatus(), "5");
            EXPECT_EQ(lastText(), "Обновл.ПоВагон.Загрузка"_cp);
        } else {
            EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_WAIT_CONFIRM);
            EXPECT_EQ(storedStatus(), "1");
            EXPECT_EQ(train().fileText(), before);
        }
    }
}

TEST_F(CompositionLoader, NothingIsTakenWhileTheDriverIsInTheConfirmationMenuAndLeavingItTriesOnce) {
    enterTrain(4, 4, 320, 16);
    const std::string before = train().fileText();
    const int state = controller::getTrainDataState();
    raise(evEnterMenuConfirmParamTrain);
    sendCoaches(7, fourWagons());
    EXPECT_EQ(train().fileText(), before);
    EXPECT_EQ(controller::getTrainDataState(), state);
    EXPECT_EQ(storedStatus(), "1");

    raise(evExitMenuConfirmParamTrain);
    EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_AUTO_UPDATED);
    EXPECT_EQ(storedStatus(), "5");
    EXPECT_NE(train().fileText(), before);
}

TEST_F(CompositionLoader, WithoutARouteACompositionIsNeitherTakenNorAnnounced) {
    enterTrain(4, 4, 320, 16);
    const std::string before = train().fileText();
    const int state = controller::getTrainDataState();
    storage::destroy();
    sendCoaches(7, fourWagons());
    EXPECT_EQ(train().fileText(), before);
    EXPECT_EQ(controller::getTrainDataState(), state);
    EXPECT_NE(lastCaption(), "Получ.загруз.состава"_cp);
    EXPECT_EQ(storedStatus(), "1");
}

TEST_F(CompositionLoader, ACompositionPendingFromBeforeARestartIsNotedAsRestoredThenAsItsMatch) {
    controller::setTrainAutoLoad(false);
    enterTrain(4, 4, 320, 16);
    sendCoaches(7, fourWagons());
    controller::setTrainDataState(0);

    // The restore check after start: state 9 first, then what the note gives for the pending record (1: it matches).
    struct Recorder : ISimEventListener {
        void onSimEvent(int event) override {
            if (event == evCheckRestoreTrainSim) seen = controller::getTrainDataState();
        }
        int seen = -1;
    } after;
    CSimEventServer::instance()->addListener(&after);
    raise(evCheckRestoreTrainSim);
    CSimEventServer::instance()->removeListener(&after);
    EXPECT_EQ(after.seen, TrainSim::SC_WAIT_LOAD);

    // Without the stored mark, switching automatic loading on only notes it again.
    controller::setTrainSimStored(false);
    controller::setTrainAutoLoad(true);
    raise(evAutoLoadTrainEnable);
    EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_WAIT_LOAD);
    EXPECT_EQ(storedStatus(), "1");
}

// The confirmation screen's two answers as the loader sees them: the screen takes the record over (or refuses it),
// writes its status and raises event 27; the loader then finds nothing waiting and leaves the screen's state.
TEST_F(CompositionLoader, AfterTheDriverAcceptsOrRejectsTheScreensStateStands) {
    for (const int answer : {TrainSim::SC_CONFIRMED, TrainSim::SC_CANCELLED}) {
        SCOPED_TRACE(answer);
        controller::setTrainAutoLoad(false);
        enterTrain(5, 5, 400, 20);
        sendCoaches(static_cast<std::uint8_t>(answer), fourWagons());
        ASSERT_EQ(controller::getTrainDataState(), TrainSim::SC_WAIT_CONFIRM);
        raise(evEnterMenuConfirmParamTrain);

        if (answer == TrainSim::SC_CONFIRMED) {
            ASSERT_TRUE(train().loadWholeTrainSim());
        }
        const std::string chosen = train().fileText();
        controller::setTrainDataState(answer);
        TrainSim::instance().saveStatus(answer);
        controller::setTrainAutoLoad(true);
        raise(evExitMenuConfirmParamTrain);

        EXPECT_EQ(controller::getTrainDataState(), answer);
        EXPECT_EQ(storedStatus(), std::to_string(answer));
        EXPECT_EQ(train().fileText(), chosen);
        if (answer == TrainSim::SC_CONFIRMED) {
            EXPECT_EQ(train().getCoachCount(), 4);
        }
    }
}

TEST_F(CompositionLoader, OnAMasterTheOwnPartMustMatchTheFirstCoachesBeforeAnythingIsTaken) {
    rt::setMaster();
    enterTrain(4, 4, 320, 16);   // the coupled train
    enterOwnPart(2, 2, 170, 8);  // the first two received coaches weigh 160 t
    const std::string coupled = train().fileText();
    const std::string own = integrator::train::single().fileText();
    sendCoaches(7, fourWagons());
    EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_WAIT_CONFIRM);
    EXPECT_EQ(train().fileText(), coupled);
    EXPECT_EQ(integrator::train::single().fileText(), own);
    EXPECT_EQ(storedStatus(), "1");

    // With the own part corrected the driver's load takes both: every coach into the coupled train, the first two
    // into the own part.
    enterOwnPart(2, 2, 160, 8);
    raise(evLoadSimCoaches);
    EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_AUTO_UPDATED);
    EXPECT_EQ(storedStatus(), "5");
    EXPECT_EQ(train().getCoachCount(), 4);
    EXPECT_EQ(integrator::train::single().getCoachCount(), 2);
    Coache first;
    ASSERT_TRUE(integrator::train::single().getCoach(0, first));
    EXPECT_EQ(first.getType(), 3);
    EXPECT_EQ(lastMessage().life, 3) << "the master's notice";
    EXPECT_EQ(contentOf("data/TrainRT.dat"), train().fileText());
    EXPECT_EQ(contentOf("data/Train.dat"), integrator::train::single().fileText());
}

TEST_F(CompositionLoader, OnASlaveItsPartIsTakenFromTheLastCoachesOrTheCompositionIsRefused) {
    struct Case {
        int tonnes;  // the slave's part as entered
        bool taken;
    };
    for (const Case c : {Case{160, true}, Case{150, false}}) {
        SCOPED_TRACE(c.tonnes);
        rt::setSlave();
        controller::setTrainDataState(0);
        enterTrain(2, 2, c.tonnes, 8);
        train().setWholeTrainUsl(4);
        const std::string before = train().fileText();
        const std::string caption = lastCaption();
        sendCoaches(static_cast<std::uint8_t>(c.tonnes),
                    {coach(5500, 80, 105), coach(5500, 80, 105), coach(10, 60, 105), coach(10, 100, 105)});
        if (c.taken) {
            EXPECT_EQ(controller::getTrainDataState(), TrainSim::SC_AUTO_UPDATED);
            EXPECT_EQ(storedStatus(), "5");
            EXPECT_EQ(lastText(), "Обновл.ПоВагон.Загрузка"_cp);
            EXPECT_EQ(lastMessage().life, 7) << "the slave's notice";
            Coache first;
            ASSERT_TRUE(train().getCoach(0, first));
            EXPECT_EQ(first.getType(), 1) << "the slave is the end of the train";
        } else {
            EXPECT_EQ(controller::getTrainDataState(), 0);
            EXPECT_EQ(storedStatus(), "3");
            EXPECT_EQ(lastCaption(), caption) << "a refusal shows nothing";
            EXPECT_EQ(train().fileText(), before);
        }
    }
}

// A timetable held back by shunting is applied once the controller asks again with shunting off, and only while
// automatic loading of timetables is on.
TEST_F(CompositionLoader, AHeldBackTimetableIsAppliedOnTheDeferredRequestWithItsNotice) {
    const test::EventLog events;
    controller::setShuntingMode(true);
    timetable(7, test::fiveStations());
    os::delay(1.0);
    ASSERT_EQ(events.count(evScheduleReceived), 1);
    ASSERT_EQ(events.count(evChangePerfSch), 0) << "held back by shunting";
    controller::setShuntingMode(false);

    controller::setScheduleAutoLoad(false);
    const std::string caption = lastCaption();
    raise(evScheduleAutoUpdate);
    EXPECT_EQ(events.count(evChangePerfSch), 0);
    EXPECT_EQ(lastCaption(), caption);

    controller::setScheduleAutoLoad(true);
    raise(evScheduleAutoUpdate);
    EXPECT_EQ(events.count(evChangePerfSch), 1) << "the route's stations took the times";
    EXPECT_EQ(lastCaption(), "Поезд N  "_cp) << "no train number from the ground: a blank";
    EXPECT_EQ(lastText(), "Выполн расп обновлено"_cp);

    // A second request in the same run is refused by the timetable loader and shows nothing.
    ui::message("x", "y", 7, 1, 1, 0);
    raise(evScheduleAutoUpdate);
    EXPECT_EQ(lastCaption() + lastText(), "xy");
    EXPECT_EQ(events.count(evChangePerfSch), 1);
}

}  // namespace
}  // namespace groundlink
