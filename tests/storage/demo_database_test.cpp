// The demo line of demo/data loads with the loader, and survives the text and binary route forms.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "bit_fields.h"
#include "kernel/util/cp1251.h"
#include "storage/loading/database.h"
#include "storage/loading/postprocess_data.h"
#include "storage/loading/route_builder.h"
#include "support/installation.h"

namespace {

struct DemoDatabase : kelvo::test::InstallationFixture {
    void SetUp() override {
        InstallationFixture::SetUp();
        putDemoDatabase();
        data_loader::createTables();
        data_loader::loadDatabase();
        data_loader::loadRoute(1, 1, route);
        data_loader::postprocessData(&route);
    }
    storage::CWorkDevision route;
};

// From demo/route_line.txt: parts of 40000, 35000 and 25050 m; every coordinate moves by the 3500 m kept before.
TEST_F(DemoDatabase, EveryStationOnceAtItsPartsOffsetWithItsTimetable) {
    struct Expected {
        const char* name;
        double x;
        double arrival;
        double departure;
        bool controlPoint;
    };
    const Expected expected[] = {
        {"Озёрная", 0 + 1000 + 3500, 0, 0, true},
        {"Кедровый Лог", 0 + 16000 + 3500, 1080, 1080, false},
        {"Сосновка", 0 + 32000 + 3500, 2280, 2880, true},
        {"Малиновка", 40000 + 10000 + 3500, 4260, 4260, false},
        {"Светлый Ключ", 40000 + 27000 + 3500, 5580, 6180, true},
        {"Ярцево", 75000 + 9000 + 3500, 7500, 7500, false},
        {"Гремячий", 75000 + 23500 + 3500, 8640, 8640, true},
    };
    ASSERT_EQ(route.spoStations().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const storage::CStation& s = route.spoStations()[i];
        const Expected& e = expected[i];
        EXPECT_EQ(util::cp1251::toUtf8(s.getName()), e.name);
        EXPECT_EQ(s.beginCoord(), e.x) << e.name;
        EXPECT_EQ(s.getTimeArrival(), e.arrival) << e.name;
        EXPECT_EQ(s.getTimeDeparture(), e.departure) << e.name;
        EXPECT_EQ(s.isControlPoint(), e.controlPoint) << e.name;
    }
    EXPECT_EQ(route.getLength(), 100050.0 + 3500.0 + 20000.0);
    EXPECT_EQ(route.getRouteId().routeNumber(), 1u);
    EXPECT_EQ(route.getContPartDescr().size(), 3u);
}

TEST_F(DemoDatabase, KilometrageOfTheThreeParts) {
    struct Case {
        double x;  // route metres
        int km;
        int pk;
    };
    for (const Case& c : {Case{3500 + 1000 + 50, 121, 1},            // rising from 120.1
                          Case{3500 + 40000 + 10000 + 50, 290, 10},  // falling from 300.10
                          Case{3500 + 75000 + 10120, 510, 1},        // inside the 150 m picket
                          Case{3500 + 75000 + 10160, 510, 2}}) {     // the picket after it
        const storage::CKmPiket kp = route.FindKmPiketByCoord(c.x);
        EXPECT_EQ(kp.getKm(), c.km) << "at " << c.x;
        EXPECT_EQ(kp.getPk(), c.pk) << "at " << c.x;
    }
}

void expectSameRoute(const storage::CWorkDevision& a, const storage::CWorkDevision& b, const char* form) {
    ASSERT_EQ(a.spoStations().size(), b.spoStations().size()) << form;
    for (std::size_t i = 0; i < a.spoStations().size(); ++i) {
        EXPECT_EQ(a.spoStations()[i].beginCoord(), b.spoStations()[i].beginCoord()) << form;
        EXPECT_EQ(a.spoStations()[i].getName(), b.spoStations()[i].getName()) << form;
        EXPECT_EQ(a.spoStations()[i].getTimeDeparture(), b.spoStations()[i].getTimeDeparture()) << form;
    }
    ASSERT_EQ(a.secAllPermanentVelLims().size(), b.secAllPermanentVelLims().size()) << form;
    for (std::size_t i = 0; i < a.secAllPermanentVelLims().size(); ++i) {
        const auto& la = a.secAllPermanentVelLims()[i];
        const auto& lb = b.secAllPermanentVelLims()[i];
        EXPECT_EQ(la.beginCoord(), lb.beginCoord()) << form << " limit " << i;
        EXPECT_EQ(la.endCoord(), lb.endCoord()) << form << " limit " << i;
        EXPECT_NEAR(la.getVel() * 3.6, lb.getVel() * 3.6, 1e-9) << form << " limit " << i;
    }
    for (double x = 0.0; x < a.getLength(); x += 770.0) {
        const storage::CKmPiket ka = a.FindKmPiketByCoord(x);
        const storage::CKmPiket kb = b.FindKmPiketByCoord(x);
        EXPECT_EQ(ka.getKm(), kb.getKm()) << form << " at " << x;
        EXPECT_EQ(ka.getPk(), kb.getPk()) << form << " at " << x;
    }
}

TEST_F(DemoDatabase, TheTextAndTheBinaryFormGiveTheSameRouteBack) {
    std::stringstream text;
    route.print(text);
    storage::CWorkDevision fromText;
    fromText.scan(text);
    fromText.CalcLength();
    expectSameRoute(route, fromText, "text");

    storage::test::BitBuffer bits(1 << 20);
    route.print(bits.stream);
    util::bitstream reader = bits.reader();
    storage::CWorkDevision fromBits;
    fromBits.scan(reader);
    fromBits.CalcLength();
    expectSameRoute(route, fromBits, "binary");
}

}  // namespace
