// The ground-data overview, the modem, requests and test screens, the composition screen and the confirmation of a
// received composition, fed by the modem's messages on the demo node: keys in, screen text and popups out.
#include "ui/grounddata/ground_data_screens.h"

#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "ground_data_fixture.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/train_data/train_sim.h"
#include "integrator/train/train.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/time/clock.h"
#include "ui/grounddata/ground_data_views.h"
#include "ui/menus/entries.h"

namespace {

using kelvo::test::Bytes;
using kelvo::test::GroundScreens;
using kelvo::test::GroundScreensWithTimetable;
using Lines = std::vector<std::string>;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using ui::Key;

/// A modem device with one side withdrawn, as a configuration without that side would register it.
class OneSidedDevice final : public driver::IODevice {
public:
    // The wrapped device is held by reference and not owned, so it has to outlive this object.
    OneSidedDevice(driver::LorkIODevice& device, bool withInput, bool withOutput)
        : IODevice(nullptr, 0), _device(device), _withInput(withInput), _withOutput(withOutput) {}
    std::string name() const override { return "one-sided"; }
    // A withdrawn side is a null pointer, while the other passes through to the real device with
    // everything that device has already received.
    groundlink::OutDevice* output() override { return _withOutput ? _device.output() : nullptr; }
    groundlink::InDevice* input() override { return _withInput ? _device.input() : nullptr; }

private:
    driver::LorkIODevice& _device;
    bool _withInput;
    bool _withOutput;
};

/// The screens of the ground-data menu, each with the ground-link objects it reads.
struct Screens {
    ui::CSimStateScr overview{"СИМ ЛОРК", ui::kExtendedBit};
    ui::CLorkModemScr modem{"Модем", ui::kDriverMode};
    ui::CAsoupRequestsScr requests{"Запросы", ui::kExtendedBit};
    ui::CAsoupTestScr test{"Тест", ui::kExtendedBit};
    ui::CAsoupTrainUpdateScr train{"Состав", ui::kExtendedBit};
    ui::CAsoupTrainScr info{"Осн. параметры", ui::kDriverMode};
    ui::CAsoupCoachesScr coaches{"Вагоны", ui::kDriverMode};
    ui::CAsoupDriverScr driver{"Машинист", ui::kDriverMode};
    ui::CGpsDataScr gps{"GPS", ui::kExtendedBit};
    ui::CTrainAheadScr ahead{"Впер. идущ. поезд", ui::kExtendedBit};
    ui::CAsoupLimitsScr limits{"Ограничения", ui::kDriverMode};

    // The three flags name what a screen cannot do without; lacking one of them is enough for it
    // to show the absence text.
    struct Reads {
        ui::CUIScreen* screen;
        bool in, out, data;
    };
    // The pointers lead into this very object, so the list is good only while the Screens object
    // lives and stays in place.
    std::vector<Reads> all() {
        return {{&overview, true, true, true}, {&modem, true, false, true},   {&requests, true, true, true},
                {&test, true, true, true},     {&train, false, true, true},   {&info, false, true, true},
                {&coaches, false, true, true}, {&driver, false, false, true}, {&gps, true, false, false},
                {&ahead, true, false, false},  {&limits, false, false, true}};
    }
};

TEST_F(GroundScreensWithTimetable, WithoutTheGroundLinkObjectsEveryScreenSaysSoAndItsKeysRequestNothing) {
    // The modem is heard before anything is withdrawn. A silent modem refuses requests too, and
    // the check for no requests would then prove nothing about the absent objects.
    modemReady();
    Screens screens;
    const struct {
        const char* name;
        bool in, out, data;
    } configurations[] = {
        {"no modem", false, false, false},
        {"no input side", false, true, true},
        {"no output side", true, false, true},
    };
    for (const auto& c : configurations) {
        SCOPED_TRACE(c.name);
        // The wrapper lives for one pass only, so each pass publishes its own and the real device
        // is put back after the loop.
        OneSidedDevice oneSided(*device, c.in, c.out);
        // With both sides gone no device is published at all, which is a different case from a
        // device whose sides are null.
        driver::LorkIODevice::setInstance(c.in || c.out ? &oneSided : nullptr);
        groundlink::SimData::setInstance(c.data ? data.get() : nullptr);
        groundlink::SimSchedule::setInstance(c.data ? schedule.get() : nullptr);
        for (const Screens::Reads& r : screens.all()) {
            // Without the output side, for example, the overview counts as missing an object, but
            // the modem screen reads only input and data and is skipped.
            const bool missing = (r.in && !c.in) || (r.out && !c.out) || (r.data && !c.data);
            if (!missing) continue;
            // The test screen has its own wording, with a blank before the line end.
            const std::string absent = r.screen == &screens.test ? "Объектов СИМ нет \n" : "Автодиспетчера нет\n";
            EXPECT_EQ(text(*r.screen), absent) << util::cp1251::toUtf8(r.screen->getTitle());
        }
        for (ui::CUIScreen* screen : std::vector<ui::CUIScreen*>{&screens.requests, &screens.test})
            for (const Key key : {Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4}) {
                press(*screen, key);
                EXPECT_FALSE(ui().hasPopup()) << popup();
                // Closing after every key keeps a popup that should not have come from being
                // counted against the next key as well.
                ui().closePopup();
            }
        EXPECT_EQ(out().hasRequest(), 0) << "nothing was requested";
        // The composition screen does not read the input side, so with only that side gone digit 3
        // may work and is not checked. The setting is compared with its value just before the key,
        // whatever that was.
        if (!c.out || !c.data) {
            const bool autoLoad = controller::isTrainAutoLoad();
            press(screens.train, Key::Digit3);
            EXPECT_EQ(controller::isTrainAutoLoad(), autoLoad) << "digit 3 switched the automatic loading";
        }
    }
    // The wrapper of the last pass is already destroyed, so the real device must be published
    // again before the fixture is taken down.
    driver::LorkIODevice::setInstance(device.get());
}

TEST_F(GroundScreens, TheOverviewShowsTheTrainTheRequestsAndThePositionAndOnAMasterTheCoupledComposition) {
    modemReady();
    // In units of 1e-8 rad these are 0.97302 and 0.55749939, which the GPS row shows with three
    // decimals as 0.973 and 0.557.
    position(97302000, 55749939);  // rad x 1e8
    Screens screens;
    Lines shown = rows(screens.overview);
    // The size is asserted and not merely expected, because the rows are then read by index.
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], "СИМ:   Поезд N      ");
    EXPECT_EQ(shown[1], "<1> Модем ЛОРК...Да");
    EXPECT_EQ(shown[2], "<2> Расписание... Нет");
    EXPECT_EQ(shown[3], "<3> Состав...     Нет");
    EXPECT_EQ(shown[4], "<4> Тест не проводился");
    EXPECT_EQ(shown[5], "<5> Машинист...   Нет");
    EXPECT_EQ(shown[6], "<6> GPS Ш0.973 Д0.557");
    EXPECT_EQ(shown[7], "<7> МЭК карта...");
    EXPECT_EQ(shown[8], "<8> Другие данные...");

    // The role changes only the wording of the composition row looked at here; it is reset so that
    // the silence below is seen without a master.
    rt::setMaster();
    EXPECT_EQ(rows(screens.overview)[3], "<3> Состав РТ...  Нет");
    rt::setOff();

    // Two seconds without a message: the reason stands under the train number, and no request can be sent.
    os::delay(2.5);
    shown = rows(screens.overview);
    EXPECT_EQ(shown[1], "Нет связи с");
    EXPECT_EQ(shown[2], "GPRS модемом");
    // The two lines of the reason push the menu down, so the modem row moves from index 1 to 3 and
    // its key number stays <1>.
    EXPECT_EQ(shown[3], "<1> Модем ЛОРК...Нет");
}

TEST_F(GroundScreensWithTimetable, TheCompositionRequestSwitchesOnAndOffAndABusyTimetableReceptionRefusesItsRequest) {
    modemReady();
    Screens screens;
    EXPECT_THAT(rows(screens.requests),
                ElementsAre("Запрос/Выдача/Обраб", "<1> Расп:  - /0 /1", "<2> Состав:- /0 /1", "<3> Огран: - /0 /1",
                            "распN0 Получ/Всего", "П: 0/ 0  О: 0/ 0", "<4> Сброс запросов"));
    ui().paint();
    press(screens.requests, Key::Digit2);
    EXPECT_THAT(popup(), HasSubstr("Запроссостава!Отправлено:вкл."));
    // Only the composition's bit is tested here; the comparison with 0 after the withdrawal covers
    // the whole mask.
    EXPECT_NE(out().hasRequest() & groundlink::kRequestTrain, 0);
    ui().closePopup();
    ui().paint();
    EXPECT_EQ(rows(screens.requests)[2], "<2> Состав:+ /0 /98");

    // The same key works as a switch, so a second press withdraws the request.
    press(screens.requests, Key::Digit2);
    EXPECT_THAT(popup(), HasSubstr("Запроссостава!Отправлено:выкл."));
    ui().closePopup();
    std::int32_t scheduleCode = 0, driverCode = 0, trainCode = 0, limitsCode = 0;
    // The four answers are filled in the order timetable, driver, composition, limits. All have
    // one type, so swapped arguments would still compile.
    out().getAnswers(scheduleCode, driverCode, trainCode, limitsCode);
    EXPECT_EQ(trainCode, 97);
    EXPECT_EQ(out().hasRequest(), 0);

    // The modem reports the timetable search under way (6): a new timetable request is refused.
    modemReady(6);
    // The busy state comes in the modem's own message, so the refusal depends on the last state
    // received and not on a request made here.
    ui().paint();
    press(screens.requests, Key::Digit1);
    EXPECT_THAT(popup(), HasSubstr("Неудача!Модемзанят!"));
    ui().closePopup();
    EXPECT_EQ(out().hasRequest(), 0);

    // A new message with state 0 ends the busy state, and the same key that was just refused now
    // sends its request.
    modemReady();
    press(screens.requests, Key::Digit1);
    EXPECT_THAT(popup(), HasSubstr("ЗапросРасписания!Отправлен"));
    ui().closePopup();
    ui().paint();
    EXPECT_EQ(rows(screens.requests)[1], "<1> Расп:  + /0 /98");
}

TEST_F(GroundScreensWithTimetable, ARequestWhileTheModemIsNotHeardShowsTheReason) {
    Screens screens;
    // No message has been sent to the receivers in this test, so the key meets a modem never
    // heard, and the popup gives the reason without leaving a request behind.
    press(screens.requests, Key::Digit3);
    EXPECT_THAT(popup(), HasSubstr("Неудача!НетсвязисGPRSмодемом"));
    EXPECT_EQ(out().hasRequest(), 0);
}

TEST_F(GroundScreensWithTimetable, TheTestIsAskedForOnceAndCannotBeWithdrawn) {
    modemReady();
    Screens screens;
    EXPECT_THAT(rows(screens.test), Contains("<1> Отправить запрос "));
    EXPECT_THAT(rows(screens.test), Contains(" Тест получения"));

    ui().paint();
    press(screens.test, Key::Digit1);
    EXPECT_THAT(popup(), HasSubstr("Внимание!ЗапросТестаОтправлен"));
    ui().closePopup();
    EXPECT_TRUE(out().isTestRequested());
    EXPECT_THAT(rows(screens.test), Contains("Ожидание данных  "));
    // Unlike the composition request this one is no switch: the second press is refused and the
    // request stays.
    press(screens.test, Key::Digit1);
    EXPECT_THAT(popup(), HasSubstr("Неудача!Снятьзапростестанельзя"));
    EXPECT_TRUE(out().isTestRequested());
}

TEST_F(GroundScreens, TheCompositionScreenNamesWhatDigit3DoesAndOffersTheConfirmationWhileAnUpdateIsNeeded) {
    // Both values are held by the controller and not by the screen, so they are set here instead
    // of relying on what they were before.
    controller::setTrainAutoLoad(true);
    controller::setTrainDataState(6);
    std::unique_ptr<ui::CUIScreen> train = ui::entry::asoupTrainUpdateScr({"Состав", 0, ui::kExtendedBit});
    auto confirmation = std::make_unique<ui::CAsoupTrainConfirmScr>("confirm", ui::kDriverMode, false);
    // The plain pointer is taken before ownership moves to the composition screen, and it stays
    // valid as long as that screen lives.
    ui::CUIScreen* confirm = confirmation.get();
    train->setKeyReference(std::move(confirmation), Key::Digit4);
    // The row names what the key will do, not the present setting: automatic loading is on, so it
    // offers "Выкл".
    EXPECT_THAT(rows(*train), ElementsAre("Состав поездаN      ", "<1> Осн.параметры..Нет", "<2> Загруз. вагон..Нет",
                                          "<3> Автообновлен:Выкл"));

    // The key reference exists already, but in state 6 it is held back; state 2 below opens the
    // same reference.
    press(*train, Key::Digit4);
    EXPECT_EQ(ui().current(), train.get()) << "nothing to confirm";
    controller::setTrainDataState(2);
    ui().paint();
    EXPECT_THAT(rows(*train), Contains("<4> Обновите состав..."));
    press(*train, Key::Digit4);
    EXPECT_EQ(ui().current(), confirm);

    // The confirmation is current at this point, so press() first makes the composition screen
    // current again and then gives it the key.
    press(*train, Key::Digit3);
    EXPECT_FALSE(controller::isTrainAutoLoad());
    EXPECT_THAT(rows(*train), Contains("<3> Автообновление:Вкл"));
    // The state is not set again by the test, yet the confirmation row goes once automatic loading
    // is off.
    EXPECT_THAT(rows(*train), testing::Not(Contains("<4> Обновите состав...")));
}

}  // namespace
