// The figure supplier's figures over a small route built in code, through a transmitter that records them.
#include "ui/cabdisplay/fig_suppl.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "integrator/train/train.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/route/work_devision.h"
#include "support/installation.h"
#include "ui/cabdisplay/vora_transmitters.h"

namespace ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingFigures final : public IGuiVora_FigTrans {
public:
    void sendFigure(int id, const std::uint8_t* data, int length) override {
        figures[id] = Bytes(data, data + length);
        order.push_back(id);
    }
    void sendOperVlim(std::uint8_t speed, std::uint16_t length) override { operVlim = {speed, length}; }
    void sendFigRefresh(bool done, int) override { order.push_back(done ? 101 : 100); }

    std::map<int, Bytes> figures;
    std::vector<int> order;
    std::pair<int, int> operVlim{-1, -1};
};

// Shifted by the route's 3500 m lead-in: one part with kilometres 1 to 11 over [3500, 13500), level to 8500 m and
// 5 per mille up after it; limits 80 km/h with 60 km/h over [7500, 9500); signals "Ч1" at 5500 and an unnamed one at
// 7500 and 11500; stations at 4500 and 9500; level crossings at 6000 and 6500.
constexpr double kShift = 3500.0;
std::unique_ptr<storage::CWorkDevision> figureRoute(bool crowded = false, bool decreasing = false) {
    using namespace storage;
    auto wd = std::make_unique<CWorkDevision>();
    wd->setRouteId(LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 7, 1));
    // Decreasing: kilometres 11 down to 1.
    wd->addContPartDescr(decreasing ? SContPartDescr(1, 0, 11, 1, 10000, 1, 1)
                                    : SContPartDescr(1, 0, 1, 1, 10000, 11, 1));
    wd->chuProfiles_0().add(CProfilChunk(0, 0));
    wd->chuProfiles_0().add(CProfilChunk(5000, 500));
    wd->chuProfiles_0().add(CProfilChunk(10000, 0));
    wd->chuPlans().add(CPlanChunk(0, 0));
    wd->chuPlans().add(CPlanChunk(10000, 0));
    wd->secAllPermanentVelLims().add(CVelLim(0, 4000, 80 / 3.6, 0));
    wd->secAllPermanentVelLims().add(CVelLim(4000, 6000, 60 / 3.6, 0));
    wd->secAllPermanentVelLims().add(CVelLim(6000, 10000, 80 / 3.6, 0));
    // Crowded: a long signal name, and 21 level crossings from 2100 m on in place of the two.
    wd->spoSvetofors().add(CSvetofor(2000, 0, 0, crowded ? "ABCDEFGHIJKLMNOPQRST" : std::string("Ч1"_cp)));
    wd->spoSvetofors().add(CSvetofor(4000, 0, 0, ""));
    wd->spoSvetofors().add(CSvetofor(8000, 0, 0, ""));
    if (crowded) {
        for (int i = 0; i < 21; ++i) wd->spoPereezds().add(CPereezd(2100 + 100 * i, 0));
    } else {
        wd->spoPereezds().add(CPereezd(2500, 0));
        wd->spoPereezds().add(CPereezd(3000, 0));
    }
    wd->spoStations().add(CStation(1000, std::string("Первая"_cp), 0, 0, true, 1, 100000));
    wd->spoStations().add(CStation(6000, std::string("Вторая"_cp), 600, 660, false, 2, 200000));
    wd->setSchedule(std::make_unique<CSchedule>(0, 0));
    return wd;
}

class FigureSupplier : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        storage::construct(figureRoute());
        ASSERT_TRUE(storage::isConstructed());
        sensors::setEmulation(true);
        GuiVora_FigTrans::setInstance(&tx);
        supplier().requestRestart();
        supplier().setMinHeightRange(25);
        separateVlimCurves = true;
    }
    void TearDown() override {
        GuiVora_FigTrans::setInstance(nullptr);
        sensors::setEmulation(false);
        storage::destroy();
        InstallationFixture::TearDown();
    }
    static GuiVora_FigSuppl& supplier() { return GuiVora_FigSuppl::instance(); }
    void stepAt(double x, double v = 0.0) {
        sensors::dps::setX(x, false);
        sensors::dps::emuSet(x, v, 0.0);
        os::delay(GuiVora_FigSuppl::kIdleRefresh);
        supplier().step();
    }
    const Bytes& figure(int id) { return tx.figures.at(id); }

    RecordingFigures tx;
};

TEST_F(FigureSupplier, AStepSendsEveryFigureBetweenTheTwoRefreshMarkers) {
    stepAt(8000);
    EXPECT_EQ(tx.order, (std::vector<int>{100, 0, 1, 2, 8, 3, 4, 5, 6, 7, 9, 10, 101}));
    EXPECT_EQ(figure(0).size(), 85u);
    EXPECT_EQ(figure(1).size(), 51u);
    EXPECT_EQ(figure(8).size(), 31u);
    tx.order.clear();
    // Within 3 s and without the display asking for graphics nothing is sent.
    sensors::dps::emuSet(8000, 0, 0);
    supplier().step();
    EXPECT_TRUE(tx.order.empty());
}

TEST_F(FigureSupplier, TheProfileIsScaledToItsSpanOfAtLeastTheMinimumRange) {
    // Window [5000, 13000): level up to 8500 m, then 5 per mille: the last 45 points climb 0.5 m each.
    stepAt(8000);
    Bytes expected(85, 0);
    for (int i = 36; i <= 80; ++i) expected[i] = static_cast<std::uint8_t>((i - 35) * 50 / 25);
    expected[83] = 25;
    // 22.5 m of climb lies within the 25 m minimum span.
    EXPECT_EQ(figure(0), expected);

    // A level window without a minimum span has no scale: all heights at the bottom, span 0.
    supplier().setMinHeightRange(0);
    stepAt(3500);
    EXPECT_EQ(figure(0), Bytes(85, 0));
}

TEST_F(FigureSupplier, TheGridStartsAtTheFirstPicketBoundaryOfTheWindow) {
    // From 5050 m (kilometre 2, picket 6 begins at 5000): the next boundary, picket 7, lies at 5100 m.
    stepAt(8050);
    const Bytes& grid = figure(3);
    ASSERT_GE(grid.size(), 8u);
    EXPECT_EQ(Bytes(grid.begin(), grid.begin() + 8), (Bytes{6, 0, 0x01, 2, 0, 7, 0x7A, 0xF4}));
    const auto marks = supplier().getGridMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(marks[0].first);
    EXPECT_EQ(marks[0].km, 2);
    EXPECT_EQ(marks[0].pk, 7);
    EXPECT_EQ(marks[0].distance, -2950);
}

TEST_F(FigureSupplier, APartWithDecreasingPicketsMarksItsGridRecords) {
    storage::construct(figureRoute(false, true));
    stepAt(8050);
    const auto marks = supplier().getGridMarks();
    ASSERT_FALSE(marks.empty());
    EXPECT_TRUE(marks[0].first);
    EXPECT_TRUE(marks[0].decreasing);
    EXPECT_EQ(figure(3)[2], 0x81);
    // Stepped down the pickets, still the first boundary at or after the window start.
    EXPECT_EQ(marks[0].distance, -2950);
}

TEST_F(FigureSupplier, SignalsAndStationsCarryTheirNamesAndTheSecondSignalItsGap) {
    stepAt(5000);
    const Bytes expected = {// header: 6 records, 43 bytes
                            43, 0,
                            // "Ч1" 500 m ahead, recoded
                            0, 0xF4, 0x01, 2, 0x97, '1',
                            // the unnamed one 2000 m further: "2000м"
                            0, 0xC4, 0x09, 5, '2', '0', '0', '0', 0xAC,
                            // level crossings at 6000 and 6500
                            4, 0xE8, 0x03, 0, 4, 0xDC, 0x05, 0,
                            // "Первая" behind, "Вторая" ahead
                            1, 0x0C, 0xFE, 6, 0x8F, 0xA5, 0xE0, 0xA2, 0xA0, 0xEF, 1, 0x94, 0x11, 6, 0x82, 0xE2, 0xAE,
                            0xE0, 0xA0, 0xEF};
    EXPECT_EQ(figure(7), expected);
    // No fall place and no virtual coupling: an empty extended-object figure.
    EXPECT_EQ(figure(9), (Bytes{0, 0}));
}

TEST_F(FigureSupplier, NamesAreCutTo16AndTheObjectFigureHoldsAtMost20Records) {
    storage::construct(figureRoute(true));
    stepAt(5000);
    const Bytes& obj = figure(7);
    EXPECT_EQ(Bytes(obj.begin() + 2, obj.begin() + 22), (Bytes{0,   0xF4, 0x01, 16,  'A', 'B', 'C', 'D', 'E', 'F',
                                                               'G', 'H',  'I',  'J', 'K', 'L', 'M', 'N', 'O', 'P'}));
    // Two signals, then level crossings until 20 records; the stations no longer fit.
    std::vector<int> kinds;
    for (std::size_t p = 2; p < obj.size(); p += 4 + obj[p + 3]) kinds.push_back(obj[p]);
    std::vector<int> expected(20, 4);
    expected[0] = expected[1] = 0;
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(obj[0] | (obj[1] << 8), static_cast<int>(obj.size()) - 2);
}

TEST_F(FigureSupplier, LimitCurvesShiftARiseByTheTrainLength) {
    stepAt(8000);
    const double length = integrator::train::main().getLength();
    // The resulting limits hold each limit on for the train's length; the figure moves the rise back by it.
    const auto resulting = storage::vlims::findElemsInRange(5000, 13000 + length, false);
    ASSERT_GE(resulting.size(), 3u);
    EXPECT_GT(resulting[2].begin, 9500.0);
    const auto distance = static_cast<std::int16_t>(std::trunc(resulting[2].begin - length - 8000));
    const auto lo = static_cast<std::uint8_t>(distance & 0xFF);
    const auto hi = static_cast<std::uint8_t>((distance >> 8) & 0xFF);
    // Main limits as they lie.
    EXPECT_EQ(figure(4), (Bytes{9, 0, 0x48, 0xF4, 80, 0x0C, 0xFE, 60, 0xDC, 0x05, 80}));
    EXPECT_EQ(figure(5), (Bytes{9, 0, 0x48, 0xF4, 80, 0x0C, 0xFE, 60, lo, hi, 80}));
    EXPECT_EQ(tx.operVlim.second, static_cast<int>(length));

    separateVlimCurves = false;
    stepAt(8000);
    EXPECT_EQ(figure(4), (Bytes{9, 0, 0x48, 0xF4, 80, 0x0C, 0xFE, 60, lo, hi, 80}));
    EXPECT_TRUE(figure(5).empty());
    EXPECT_TRUE(figure(6).empty());
}

TEST_F(FigureSupplier, ActualSpeedSamplesEvery99MetresAndStandingShowsZero) {
    stepAt(8000, 10.0);
    EXPECT_EQ(figure(8)[0], 36);
    stepAt(8050, 10.0);  // 50 m: no sample
    EXPECT_EQ(figure(8)[0], 36);
    stepAt(8100, 15.0);  // 100 m: sample, the previous one moves on
    EXPECT_EQ(figure(8)[0], 54);
    EXPECT_EQ(figure(8)[1], 36);
    stepAt(8120, 0.0);  // standing: the newest sample reads 0
    EXPECT_EQ(figure(8)[0], 0);
    EXPECT_EQ(figure(8)[1], 36);
    stepAt(8170, 0.0);  // a jump of 70 m while standing shifts in a 0
    EXPECT_EQ(Bytes(figure(8).begin(), figure(8).begin() + 3), (Bytes{0, 0, 36}));
}

TEST_F(FigureSupplier, UnderARedLightTheForecastEnds50MetresBeforeTheSignal) {
    // Green: the forecast at 36 km/h runs on far beyond the signal 500 m ahead.
    sensors::alsn::emuSetLight(sensors::alsn::Green);
    stepAt(5000, 10.0);
    EXPECT_EQ(figure(1)[0], 36);
    EXPECT_EQ(figure(1)[10], 36);
    // Red: it ends 450 m ahead; no point from 500 m on.
    sensors::alsn::emuSetLight(sensors::alsn::Red);
    stepAt(5000, 10.0);
    const Bytes& red = figure(1);
    EXPECT_EQ(red[0], 36);
    EXPECT_EQ(Bytes(red.begin() + 5, red.end()), Bytes(46, 0));
}

TEST_F(FigureSupplier, WithoutAForecastModeTheWhatIfCurveIsNoData) {
    controller::setForecastMode(0);
    stepAt(8000);
    EXPECT_EQ(figure(2), Bytes(51, 0xFF));
}

}  // namespace
}  // namespace ui
