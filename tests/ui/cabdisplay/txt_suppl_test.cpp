// The text supplier's records, icons, timetable records and text lines over a small route, through a sender that
// records them.
#include "ui/cabdisplay/txt_suppl.h"

#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "drivers/klub/saut_value_store.h"
#include "facades/controller.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/route/work_devision.h"
#include "support/installation.h"
#include "ui/cabdisplay/vora_transmitters.h"

namespace ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingSender final : public IscrDataSender {
public:
    void sendCoordinate(std::uint16_t a, std::uint8_t b, std::uint8_t c) override { put("coord", {a, b, c}); }
    void sendSpeedAndAccel(std::uint8_t a, std::uint16_t b, std::uint16_t c) override { put("speed", {a, b, c}); }
    void sendSpeedLimit(std::uint16_t a, std::uint8_t b, std::uint8_t c) override { put("limit", {a, b, c}); }
    void sendCircuitState(std::uint8_t a, std::uint8_t b, std::uint8_t c, const std::uint8_t* p) override {
        put("circuit", {a, b, c, p[0], p[1], p[2], p[3], p[4]});
    }
    void sendOperationString(const std::uint8_t*, int) override { put("operation", {}); }
    void sendTextLine(const std::uint8_t* t, int n, bool first) override {
        records[first ? "line1" : "line2"].emplace_back(t, t + n);
    }
    void sendSautData(std::uint16_t a, std::uint8_t b, std::uint8_t c) override { put("saut", {a, b, c}); }
    void sendBBlocksATrain(const std::uint8_t* p, std::uint8_t b, std::uint16_t c) override {
        put("blocks", {p[0], p[1], p[2], p[3], p[4], b, c});
    }
    void sendControlIcons(const std::uint8_t* p, int n) override { records["icons"].emplace_back(p, p + n); }
    void sendStoppingData(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                          std::uint8_t) override {
        put("stopping", {});
    }
    void sendPressures(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) override {
        put("pressures", {a, b, c, d});
    }
    void sendBHVState(const std::uint8_t* p, int n) override { records["bhv"].emplace_back(p, p + n); }
    void sendForce(std::uint32_t a) override { put("force", {a}); }
    void sendForceAndPressRLoco(std::uint16_t a, std::uint16_t b, std::uint32_t c) override {
        put("partner", {a, b, c});
    }
    void sendCurrentsChart(const std::uint8_t* p) override { records["currents"].emplace_back(p, p + 12); }
    void sendWheelsSpeedChart(const std::uint8_t* p) override { records["wheels"].emplace_back(p, p + 12); }
    void sendSIMState(int a, int b, int c, int d) override {
        put("sim", {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c),
                    static_cast<std::uint32_t>(d)});
    }

    /// The values of the last record of a kind.
    std::vector<std::uint32_t> last(const std::string& kind) const {
        const auto& all = values.at(kind);
        return all.back();
    }
    std::map<std::string, std::vector<std::vector<std::uint32_t>>> values;
    std::map<std::string, std::vector<Bytes>> records;

private:
    void put(const std::string& kind, std::vector<std::uint32_t> v) { values[kind].push_back(std::move(v)); }
};

// One part with kilometres 1 to 11 over [3500, 13500), level; 80 km/h with 60 km/h over [7500, 9500); stations
// "Первая" at 4500 (a control point, scheduled 24 h 10 min after the departure) and "Вторая" at 9500.
std::unique_ptr<storage::CWorkDevision> textRoute(bool twoStops = false) {
    using namespace storage;
    auto wd = std::make_unique<CWorkDevision>();
    wd->setRouteId(LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 7, 1));
    wd->addContPartDescr(SContPartDescr(1, 0, 1, 1, 10000, 11, 1));
    wd->chuProfiles_0().add(CProfilChunk(0, -250));
    wd->chuProfiles_0().add(CProfilChunk(10000, 0));
    wd->chuPlans().add(CPlanChunk(0, 0));
    wd->chuPlans().add(CPlanChunk(10000, 0));
    wd->secAllPermanentVelLims().add(CVelLim(0, 4000, 80 / 3.6, 0));
    wd->secAllPermanentVelLims().add(CVelLim(4000, 6000, 60 / 3.6, 0));
    wd->secAllPermanentVelLims().add(CVelLim(6000, 10000, 80 / 3.6, 0));
    // With two stops: "Первая" due 600 s and "Вторая" 7200 s after the departure, both control points.
    wd->spoStations().add(CStation(1000, std::string("Первая"_cp), twoStops ? 600 : 86400 + 600,
                                   twoStops ? 660 : 86400 + 660, true, 1, 100000));
    wd->spoStations().add(
        CStation(6000, std::string("Вторая"_cp), twoStops ? 7200 : 0, twoStops ? 7260 : 0, twoStops, 2, 200000));
    wd->setSchedule(std::make_unique<CSchedule>(0, 0));
    return wd;
}

class TextSupplier : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        scrDataSender::setInstance(&tx);
        // As at the system's start, the supplier hears of every change of the temporary limits (it stays listening
        // for the whole run), so the nearest limit it keeps is never one an earlier test left behind.
        storage::vlims::addChangeListener(&supplier());
    }
    void TearDown() override {
        scrDataSender::setInstance(nullptr);
        driver::SautValueStore::setCurrent(nullptr);
        sensors::setEmulation(false);
        rt::setOff();
        storage::vlims::setDynVlims({});
        storage::destroy();
        InstallationFixture::TearDown();
    }
    void buildRoute(double x, bool twoStops = false) {
        storage::construct(textRoute(twoStops));
        ASSERT_TRUE(storage::isConstructed());
        sensors::setEmulation(true);
        sensors::dps::setX(x, false);
    }
    static GuiVora_TxtSuppl& supplier() { return GuiVora_TxtSuppl::instance(); }

    RecordingSender tx;
};

TEST_F(TextSupplier, NothingIsSentBeforeTheRouteDatabaseIsConstructed) {
    supplier().step();
    EXPECT_TRUE(tx.values.empty());
    EXPECT_TRUE(tx.records.empty());
}

TEST_F(TextSupplier, AStepOnPageZeroSendsThePlainRecordsWithTheirNoDataValues) {
    buildRoute(5000);
    sensors::alsn::emuSetLight(sensors::alsn::White);
    supplier().step();
    // Kilometre 2, picket 6, falling 2.5 per mille whole per mille: -2.
    EXPECT_EQ(tx.last("coord"), (std::vector<std::uint32_t>{2, 6, 0xFE}));
    EXPECT_EQ(tx.last("limit"), (std::vector<std::uint32_t>{5, 1, 60}));
    // Emulated speed 0 in tenths of km/h.
    EXPECT_EQ(tx.last("speed")[1], 0u);
    EXPECT_EQ(tx.last("blocks"), (std::vector<std::uint32_t>{4, 4, 4, 4, 4, 0xFF, 0xFFFF}));
    // The SAUT state flag is never valid: lost, no alarm.
    EXPECT_EQ(tx.last("saut"), (std::vector<std::uint32_t>{0xFFFF, 0xFF, 4}));
    // No tail unit: no pressure and no state text; no modem: four zeros.
    EXPECT_EQ(tx.records["bhv"].back(), (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(tx.last("sim"), (std::vector<std::uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(tx.values.count("circuit"), 0u);
    EXPECT_EQ(tx.values.count("partner"), 0u);
}

TEST_F(TextSupplier, SautDistanceAndAllowedSpeedWhileFresh) {
    buildRoute(5000);
    driver::SautValueStore store;
    driver::SautValueStore::setCurrent(&store);
    store.setDistance(0x12345);
    store.setAllowedSpeed(0x150);
    supplier().sendSautData(tx);
    EXPECT_EQ(tx.last("saut"), (std::vector<std::uint32_t>{0x2345, 0x50, 4}));
    os::delay(3.5);
    supplier().sendSautData(tx);
    EXPECT_EQ(tx.last("saut"), (std::vector<std::uint32_t>{0xFFFF, 0xFF, 4}));
}

TEST_F(TextSupplier, ChartBarsStartAtOneAboveTheLowestAndSaturateAtTen) {
    buildRoute(5000);
    const double currents[] = {100, 150, 400, 5000, 100, 100, 100, 100};
    for (int k = 0; k < 8; ++k)
        sensors::current::setIarm(currents[k], static_cast<unsigned char>(k / 4 + 1),
                                  static_cast<unsigned char>(k % 4 + 1));
    for (int k = 1; k <= 8; ++k) ASSERT_EQ(sensors::current::IarmOfIndex(k), currents[k - 1]) << k;
    supplier().setCurrentScale(100);
    supplier().sendCharts(tx);
    // (150 - 100) / 100 = 0 → 1; 300 / 100 → 4; 4900 / 100 → 10, not its low byte; bars of missing motors 0.
    EXPECT_EQ(tx.records["currents"].back(), (Bytes{1, 1, 4, 10, 1, 1, 1, 1, 0, 0, 0, 0}));
    // All currents at or below the scale: no bars. A scale of 0 counts as 1.
    supplier().setCurrentScale(5000);
    supplier().sendCharts(tx);
    EXPECT_EQ(tx.records["currents"].back(), Bytes(12, 0));
    supplier().setCurrentScale(0);
    supplier().sendCharts(tx);
    EXPECT_EQ(tx.records["currents"].back()[1], 10);
    // Standing: no wheel-speed bars.
    EXPECT_EQ(tx.records["wheels"].back(), Bytes(12, 0));
}

// Without a partner, and with distributed traction but no connection, the partner's icons say nothing; only the
// link icon tells the broken link apart from no partner at all.
TEST_F(TextSupplier, WithoutAConnectedPartnerOnlyTheLinkIconSpeaks) {
    struct Case {
        const char* partner;
        bool master;
        std::uint8_t link;
    };
    buildRoute(5000);
    for (const Case& c : {Case{"none", false, 0}, Case{"distributed traction, no connection", true, 4}}) {
        SCOPED_TRACE(c.partner);
        if (c.master) rt::setMaster();
        const auto icons = supplier().controlIcons();
        rt::setOff();
        for (const std::size_t code : {1, 4, 6, 8}) EXPECT_EQ(icons[code], 0) << "code " << code;
        EXPECT_EQ(icons[10], ' ');
        EXPECT_EQ(icons[2], c.link);
        // Without a controller shunting mode counts as on.
        EXPECT_EQ(icons[0], 3);
    }
}

TEST_F(TextSupplier, ScheduledTimesWrapAtMidnightAndTheSecondRecordIsEmptyWithoutScheduleDriving) {
    buildRoute(4000);
    controller::setScheduleFit(true, 0);
    supplier().sendTimetableLines(tx);
    const Bytes first = tx.records["line1"].back();
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 7), (Bytes{0x8F, 0xA5, 0xE0, 0xA2, 0xA0, 0xEF, 0}));
    // Departure at 0:00 plus 24 h 10 min: 0:10, no deviation.
    EXPECT_EQ(Bytes(first.begin() + 16, first.end()), (Bytes{0, 10, 0xFF, 0x7F}));
    Bytes empty(18, 0);
    empty[16] = empty[17] = 0xFF;
    EXPECT_EQ(tx.records["line2"].back(), empty);
}

TEST_F(TextSupplier, Line39ShowsTheLimitsAndTheNearestTemporaryLimitAhead) {
    buildRoute(5000);
    sensors::setEmulation(false);
    std::string line = supplier().line39();
    // No speed known (no emulation, no KLUB-U); the 60 km/h limit 2500 m ahead, then the rise to 80 km/h.
    EXPECT_EQ(line.substr(0, 5), "Vф:--"_cp);
    EXPECT_NE(line.find(" огран:60*2500м  "_cp), std::string::npos) << util::cp1251::toUtf8(line);
    EXPECT_NE(line.find(" врем:--*----.--"_cp), std::string::npos);

    sensors::setEmulation(true);
    sensors::dps::setX(5000, false);
    storage::vlims::addDynVlim(storage::vlims::DinamicVelLimElem(11500, 12000, 25 / 3.6));
    supplier().onDynVlimsChanged();
    line = supplier().line39();
    EXPECT_EQ(line.substr(0, 5), "Vф: 0"_cp);
    // Kilometre 9, picket 1 at 11500 m.
    EXPECT_NE(line.find(" врем:25*   9.1 "_cp), std::string::npos) << util::cp1251::toUtf8(line);
}

TEST_F(TextSupplier, Line38AsksForTheCartridgeAndLine42ShowsTheMissingLink) {
    buildRoute(5000);
    EXPECT_EQ(supplier().line38(), std::string("вставьте картридж !"_cp));
    EXPECT_EQ(supplier().line42(), "");
    rt::setMaster();
    EXPECT_EQ(supplier().line42(), std::string("связи нет"_cp));
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(TextSupplier, WithoutALimitAheadLine39ShowsNoSecondLimitEither) {
    buildRoute(5000);
    sensors::dps::setX(storage::dataBaselength() - 10.0, false);
    const std::string line = supplier().line39();
    // No limit, then ten blanks in place of the second one.
    const std::string expected = std::string(" огран:--*---- "_cp) + std::string(10, ' ') + std::string(" врем:"_cp);
    EXPECT_NE(line.find(expected), std::string::npos) << util::cp1251::toUtf8(line);
}

TEST_F(TextSupplier, TheNearestTemporaryLimitIsSoughtAgainOncePassedAndAfterMovingBack) {
    buildRoute(5000);
    storage::vlims::addDynVlim(storage::vlims::DinamicVelLimElem(11500, 12000, 25 / 3.6));
    const auto shows = [&](std::string_view text) {
        const std::string line = supplier().line39();
        return line.find(text) != std::string::npos;
    };
    EXPECT_TRUE(shows(" врем:25*   9.1 "_cp));
    sensors::dps::setX(11600, false);
    EXPECT_TRUE(shows(" врем:--*----.--"_cp)) << "passed: none ahead any more";
    sensors::dps::setX(5000, false);
    EXPECT_TRUE(shows(" врем:25*   9.1 "_cp)) << "moved back: found again";
}

TEST_F(TextSupplier, DeviationWithoutAStopBehindIsNoDataAndWithAnUnpassedOneZero) {
    buildRoute(4000);
    controller::setScheduleEnabled(true);
    supplier().sendTimetableLines(tx);
    Bytes first = tx.records["line1"].back();
    EXPECT_EQ(Bytes(first.begin() + 18, first.end()), (Bytes{0xFF, 0x7F})) << "no stop behind";
    // Past the only stop, which was never passed, at speed: no next stop and no passing time.
    sensors::dps::setX(6000, false);
    sensors::dps::emuSet(6000, 20.0, 0.0);
    supplier().sendTimetableLines(tx);
    first = tx.records["line1"].back();
    EXPECT_EQ(Bytes(first.begin() + 18, first.end()), (Bytes{0, 0}));
    controller::setScheduleEnabled(false);
}

TEST_F(TextSupplier, OnTimeWithAStopBehindThatWasNeverPassedTheDeviationIsZero) {
    buildRoute(6500, true);
    sensors::dps::emuSet(6500, 20.0, 0.0);
    controller::setScheduleEnabled(true);
    supplier().sendTimetableLines(tx);
    controller::setScheduleEnabled(false);
    const Bytes first = tx.records["line1"].back();
    // Next station "Вторая", due 2:00; the stop behind has no passing time, so no deviation is counted from it.
    EXPECT_EQ(first[0], 0x82);
    EXPECT_EQ(Bytes(first.begin() + 16, first.end()), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(Bytes(tx.records["line2"].back().begin() + 16, tx.records["line2"].back().end()), (Bytes{2, 0}));
}

}  // namespace
}  // namespace ui
