// The views of the received ground data, fed by the modem's messages on the demo node: the main train parameters,
// the pages of the wagon view, the driver, the limits, the GPS position and the train ahead.
#include "ui/grounddata/ground_data_views.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ground_data_fixture.h"
#include "groundlink/modem/out_device.h"

namespace {

using kelvo::test::Bytes;
using kelvo::test::GroundScreens;
using Lines = std::vector<std::string>;
using testing::ElementsAre;
using ui::Key;

class GroundViews : public GroundScreens {
protected:
    void send(std::uint32_t index, const std::vector<Bytes>& frames) {
        for (const Bytes& frame : frames) fromModem(index, frame);
    }
    /// A general record: 700 m, 3000 t, train 2512, 50 wagons, 2 without brakes, 200 axles, 90 km/h.
    void sendGeneralRecord() {
        fromModem(groundlink::kSvltrLoc, {0xD2, 0x04, 63, 0, 0});
        fromModem(groundlink::kAsoupTrainInfo1, {0xBC, 0x02, 0xB8, 0x0B, 0xD0, 0x09});
        fromModem(groundlink::kAsoupTrainInfo2, {50, 2, 200, 0, 90});
    }
    /// A coach list of two wagons: a passenger coach (kind 10, type 1) of 60 t and 1.52 conditional wagons, and an
    /// empty eight-axle gondola (kind 5620, type 15) of 25 t and 1.81.
    void sendTwoCoaches() {
        send(groundlink::kAsoupTrainCoaches, {{0, 2, 7, 10, 0, 60, 152, 0}, {1, 0xF4, 0x15, 25, 181, 1}});
    }
};

TEST_F(GroundViews, TheMainParametersShowTheLengthInConditionalWagonsAndUnsetValuesAsDashes) {
    ui::CAsoupTrainScr view("Осн. параметры", ui::kDriverMode);
    EXPECT_EQ(rows(view), (Lines{"Основные параметры", "не передавались"}));

    // The flag of a received general record without its values: every value is unset.
    out().setRequestId(static_cast<int>(groundlink::RequestIdKind::TrainInfo), 10);
    Lines shown = rows(view);
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[0], "Вагонов:   ---");
    EXPECT_EQ(shown[2], "Длина:     ---усл.в.");
    EXPECT_EQ(shown[3], "Масса:     --- т");

    sendGeneralRecord();
    shown = rows(view);
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[0], "Вагонов:    50");
    EXPECT_EQ(shown[1], "Ваг.без торм.:  2");
    EXPECT_EQ(shown[2], "Длина:      50усл.в.") << "700 m x 0.0718 = 50.29, truncated";
    EXPECT_EQ(shown[3], "Масса:    3000 т");
    EXPECT_EQ(shown[4], "Осей:      200");
    EXPECT_EQ(shown[5], "Vмакс.(км/ч): 90");
}

TEST_F(GroundViews, TheWagonViewOpensOnTheSummaryAndKeyMStepsThroughItsPagesBackToIt) {
    ui::CAsoupCoachesScr view("Вагоны", ui::kDriverMode);
    EXPECT_EQ(rows(view), (Lines{"Повагонная загрузка ", " не передавалась"}));
    sendTwoCoaches();
    const Lines summary = rows(view);
    EXPECT_EQ(view.page(), ui::CAsoupCoachesScr::Page::Summary);
    ASSERT_GE(summary.size(), 7u);
    EXPECT_EQ(summary[0], "Вагоны... ");
    EXPECT_EQ(summary[1], "Вагонов:      2");
    EXPECT_EQ(summary[3], "Масса:       85 т");
    EXPECT_EQ(summary[4], "Осей:        12");
    EXPECT_EQ(summary[5], "Вагонов прж:  1");

    press(view, Key::Enter);
    EXPECT_THAT(rows(view), ElementsAre("Вагоны... ", "Длина    Вес", "N  усл.в.   тонн", "  1  1.52    60 ",
                                        "  2  1.81    25прж"));
    press(view, Key::Enter);
    EXPECT_THAT(rows(view),
                ElementsAre("Вагоны... ", "N Описание вагонов:", "  1 пасс-кий 4 ос.", "  2 п/вагон  8 oc."));
    press(view, Key::Enter);
    EXPECT_THAT(rows(view), ElementsAre("Вагоны... ", "    Тип     Тип", "N   ОЗЕМБ   АСОУП", "  1   1       10",
                                        "  2  15     5620"));
    press(view, Key::Enter);
    EXPECT_EQ(rows(view), summary);

    EXPECT_EQ(ui::CAsoupCoachesScr::wagonDescription(0), "  ");
    EXPECT_EQ(ui::CAsoupCoachesScr::wagonDescription(16), "  ");
}

TEST_F(GroundViews, ACompositionReportedWithoutWagonsIsToldFromOneNeverSent) {
    ui::CAsoupCoachesScr view("Вагоны", ui::kDriverMode);
    // Record 0 of list 7 announcing no coach: taken over at once, acknowledged, and not stored.
    fromModem(groundlink::kAsoupTrainCoaches, {0, 0, 7});
    EXPECT_EQ(rows(view), (Lines{"В составеВагонов нет"}));

    // A later list whose wagons all weigh nothing is not stored either, but it had wagons.
    send(groundlink::kAsoupTrainCoaches, {{0, 2, 8, 10, 0, 0, 152, 0}, {1, 0xF4, 0x15, 0, 181, 1}});
    EXPECT_EQ(rows(view), (Lines{"Повагонная загрузка ", " не передавалась"}));

    // Without the output side's mark of a received coach list the empty one is not claimed.
    fromModem(groundlink::kAsoupTrainCoaches, {0, 0, 9});
    out().setRequestId(static_cast<int>(groundlink::RequestIdKind::Train), 0);
    EXPECT_EQ(rows(view), (Lines{"Повагонная загрузка ", " не передавалась"}));
}

TEST_F(GroundViews, ATwentyCharacterDriverNameTakesALineOf18AndOneOf2BeforeTheBlanks) {
    ui::CAsoupDriverScr view("Машинист", ui::kDriverMode);
    EXPECT_EQ(rows(view), (Lines{"Информация о ", "машинисте", "не передавалась "}));
    out().queryDriver(true);
    // Record 0: table number 1234 and three characters of the name; each later record seven.
    send(groundlink::kAsoupDriver, {{0, 24, 0xD2, 0x04, 0, 'A', 'B', 'C'},
                                    {1, 'D', 'E', 'F', 'G', 'H', 'I', 'J'},
                                    {2, 'K', 'L', 'M', 'N', 'O', 'P', 'Q'},
                                    {3, 'R', 'S', 'T'}});
    const Lines shown = rows(view);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0], "Табель N 1234");
    EXPECT_EQ(shown[1], "ФИО:  ");
    EXPECT_EQ(shown[2], "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(shown[3], "ST");
    EXPECT_EQ(shown[4], std::string(33, ' '));
    EXPECT_FALSE(shown[5].empty()) << "the reception time";
}

TEST_F(GroundViews, AnAllZeroLimitIsSkippedAndTheNextKeepsItsNumber) {
    ui::CAsoupLimitsScr view("Ограничения", ui::kDriverMode);
    EXPECT_EQ(rows(view), (Lines{"Ограничения", " не передавались "}));
    send(groundlink::kLimits, {{0, 9, 3},
                               {1, 0xE8, 0x03, 0xE2, 0x04, 0x12, 0, 40},
                               {2, 0, 0, 0, 0, 0, 1, 60},
                               {3, 0xDC, 0x05, 0xD6, 0x06, 0x34, 2, 50}});
    EXPECT_THAT(rows(view), ElementsAre("Ограничений: 3", "1 1000.2 -1250 .1 ", "гружен.ваг.  40 км/ч",
                                        "3 1500.4 -1750 .3 ", "порожн.цист. 50 км/ч"));
}

TEST_F(GroundViews, ThePositionIsShownInDegreesAndRadiansAlsoWhenTheModemMarksItInvalid) {
    ui::CGpsDataScr view("GPS", ui::kExtendedBit);
    position(97302000, 55749939);
    EXPECT_THAT(rows(view), ElementsAre("GPS действител.: Да", "В градусах:", "Ш: 55.7499394", "Д: 31.9423621",
                                        "В радианах:", "Ш: 0.97302000 рад", "Д: 0.55749939 рад"));
    position(97302000, 0x80000000u | 55749939);
    const Lines shown = rows(view);
    EXPECT_EQ(shown[0], "GPS действител.: Нет");
    EXPECT_EQ(shown[2], "Ш: 55.7499394");
}

TEST_F(GroundViews, TheTrainAheadShowsWhatIsKnownAndSaysWhatIsNot) {
    ui::CTrainAheadScr view("Впер. идущ. поезд", ui::kExtendedBit);
    fromModem(groundlink::kAheadBusy, {0, 0, 0, 0, 0, 0, 0, 255});
    EXPECT_THAT(rows(view), ElementsAre("Текущая скорость: ", "0.0   ", "Координата: ", "не известна", "Длина занятого",
                                        "участка: ", "не известна", "Скорость: не известна"));
    fromModem(groundlink::kAheadBusy, {0, 0, 0x10, 0x27, 0, 0xF4, 0x01, 60});
    const Lines shown = rows(view);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[3], "10000");
    EXPECT_EQ(shown[6], "500 м");
    EXPECT_EQ(shown[7], "Скорость: 60 км/ч");
}

}  // namespace
