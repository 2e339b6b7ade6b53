// A host of the shared library that links against libkelvo.so alone: what it calls here it reaches through the
// library's exports, so a symbol that the library hides fails its link. It fills the regime map, which nothing inside
// the system fills, and reads it back through the map's own operations; it writes and reads route records and their
// sets in their text and binary forms, whose inline code calls the library's field codec; and it asks a few exported
// functions whose answers need no running system.
#include <cstdint>
#include <dlfcn.h>
#include <sstream>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "integrator/regime/erg_results.h"
#include "integrator/traction/ftc_model.h"
#include "kelvo/kelvo.h"
#include "sensors/sensors.h"
#include "storage/records/sets.h"
#include "storage/route/cont_part.h"
#include "storage/route/schedule.h"

namespace {

/// The map emptied, for the next test of this process.
struct ExportedRegimeMap : testing::Test {
    CErgResults& map = *getErgDataAccessor();
    void TearDown() override { map.clear(); }
};

TEST_F(ExportedRegimeMap, AHostFillsTheMapRecordByRecordUnderItsLock) {
    ASSERT_EQ(&map, getErgDataAccessor()) << "one map for every caller";
    map.lock();
    map.allocate(3, 2);
    map.setSvwt(0, {1000.0, 10.0, 0.0, 0.0});
    map.setSvwt(1, {2000.0, 20.0, 5.0, 60.0});
    map.setSvwt(2, {3000.0, 20.0, 5.0, 110.0});
    map.setRegim(0, {1000.0, 1000.0, 15.0, 66.7, 0.0, 'a'});
    map.setRegim(1, {2000.0, 1000.0, 20.0, 50.0, 66.7, 'b'});
    map.updateExtent();
    map.unlock();

    EXPECT_EQ(map.svwtCount(), 3u);
    EXPECT_EQ(map.regimCount(), 2u);
    EXPECT_FALSE(map.isEmpty());
    EXPECT_DOUBLE_EQ(map.startX(), 1000.0);
    EXPECT_DOUBLE_EQ(map.endX(), 3000.0);
    EXPECT_DOUBLE_EQ(map.length(), 2000.0);
    EXPECT_EQ(map.findRegim(2500.0), 1);
    EXPECT_EQ(map.regim(1)->regime, 'b');
    EXPECT_EQ(map.regim(0)->shortName(), "\xF0\xE0\xE7") << "\"раз\" in code page 1251";
    EXPECT_DOUBLE_EQ(map.vAt(1500.0), 15.0) << "halfway between 10 and 20 m/s";
    EXPECT_DOUBLE_EQ(map.tAt(2500.0), 85.0);
    EXPECT_DOUBLE_EQ(map.vAt(500.0), 0.0) << "before the first point";
}

TEST_F(ExportedRegimeMap, AHostHandsOverWholeArraysOrTheTextForm) {
    auto* points = new SErgSvwt[2]{{0.0, 10.0, 0.0, 0.0}, {500.0, 10.0, 0.0, 50.0}};
    auto* records = new SErgRegim[1]{{0.0, 500.0, 10.0, 50.0, 0.0, 'c'}};
    map.attach(points, records, 2, 1);
    EXPECT_EQ(map.regimArray()->regime, 'c');
    EXPECT_EQ(map.svwtArray()[1].t, 50.0);
    EXPECT_TRUE(map.contains(250.0));
    EXPECT_DOUBLE_EQ(map.length(), 500.0);

    std::stringstream text;
    map.write(text);
    map.clear();
    EXPECT_TRUE(map.isEmpty());
    map.read(text);
    map.updateExtent();
    ASSERT_EQ(map.regimCount(), 1u);
    EXPECT_EQ(map.regim(0)->regime, 'c');
    EXPECT_DOUBLE_EQ(map.wAt(250.0), 0.0);
    EXPECT_DOUBLE_EQ(map.tAt(250.0), 25.0);
}

TEST_F(ExportedRegimeMap, AttachedArraysAreTheMapsOwnUntilReplaced) {
    auto* points = new SErgSvwt[2]{{0.0, 10.0, 0.0, 0.0}, {1000.0, 10.0, 0.0, 100.0}};
    auto* records = new SErgRegim[2]{{0.0, 600.0, 10.0, 60.0, 0.0, 'a'}, {600.0, 400.0, 10.0, 40.0, 60.0, 'b'}};
    map.attach(points, records, 2, 2);
    EXPECT_EQ(map.svwtArray(), points);
    EXPECT_EQ(map.regimArray(), records);
    EXPECT_EQ(map.svwt(1), &points[1]);
    EXPECT_DOUBLE_EQ(map.endX(), 1000.0);

    // The host goes on writing into what it handed over, and the map reads it.
    points[1].v = 30.0;
    records[1].regime = 'c';
    EXPECT_DOUBLE_EQ(map.vAt(500.0), 20.0);
    EXPECT_EQ(map.regim(1)->regime, 'c');
    EXPECT_EQ(map.regim(2), nullptr) << "an index past the records";

    // Attaching them again keeps them; new arrays replace (and free) them.
    map.attach(map.svwtArray(), map.regimArray(), 2, 2);
    EXPECT_EQ(map.svwtArray()[1].v, 30.0);
    auto* other = new SErgSvwt[1]{{5.0, 1.0, 0.0, 0.0}};
    map.attach(other, nullptr, 1, 0);
    EXPECT_EQ(map.svwtArray(), other);
    EXPECT_EQ(map.regimArray(), nullptr);
    EXPECT_EQ(map.regimCount(), 0u);
    EXPECT_DOUBLE_EQ(map.length(), 0.0) << "no regime records, no extent";
}

TEST(ExportedRouteRecords, APartsRecordsWriteAndReadTheirTextForm) {
    CContPart part;
    part.id = 7;
    part.chuProfiles.add(storage::CProfilChunk(0.0, 120));
    part.m_spoBridges.add(storage::CBridge(1500.0));
    part.m_spoAlarmPlaces.add(storage::CAlarmPlace(3000.0));
    part.m_secNeutralCells.add(storage::CNeutralSec(2000.0, 2100.0));
    part.m_secFallPlaces.add(storage::CFallPlaceSec(2500.0, 2600.0));

    std::ostringstream one, profile;
    one << part.m_spoBridges[0] << ' ' << part.m_secNeutralCells[0] << ' ' << part.chuProfiles[0];
    part.chuProfiles[0].print(profile);
    EXPECT_EQ(one.str(), "1500 2000\t2100 " + profile.str());
    std::ostringstream diagnostic;
    part.m_spoBridges[0].Print(diagnostic, 0);
    EXPECT_EQ(diagnostic.str(), "[CBridge] begin=1500\n");

    std::stringstream text;
    part.print(text);
    CContPart back;
    back.scan(text);
    ASSERT_FALSE(text.fail()) << text.str();
    EXPECT_EQ(back.id, 7);
    ASSERT_EQ(back.m_spoBridges.size(), 1u);
    EXPECT_DOUBLE_EQ(back.m_spoBridges[0].beginCoord(), 1500.0);
    ASSERT_EQ(back.m_spoAlarmPlaces.size(), 1u);
    EXPECT_DOUBLE_EQ(back.m_spoAlarmPlaces[0].beginCoord(), 3000.0);
    ASSERT_EQ(back.m_secFallPlaces.size(), 1u);
    EXPECT_DOUBLE_EQ(back.m_secFallPlaces[0].endCoord(), 2600.0);
    ASSERT_EQ(back.chuProfiles.size(), 1u);
    EXPECT_EQ(back.chuProfiles[0].getU(), 120);

    storage::CNeutralSec sector;
    std::istringstream("12.5\t40") >> sector;
    EXPECT_DOUBLE_EQ(sector.endCoord(), 40.0);
    storage::CKmPiket km(12, 3);
    std::stringstream kmText;
    kmText << km;
    storage::CKmPiket kmBack;
    kmText >> kmBack;
    EXPECT_EQ(kmBack.getKm(), 12);
}

TEST(ExportedRouteRecords, ARecordSetWritesAndReadsItsBinaryAndTextForms) {
    storage::CSpotSet<storage::CBridge> bridges;
    bridges.add(storage::CBridge(1500.0));
    bridges.add(storage::CBridge(2750.0));

    std::vector<std::uint8_t> bytes(64);
    util::bitstream bs{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    bridges.print(bs);
    bs.seek(0, util::bitstream::FromStart);
    storage::CSpotSet<storage::CBridge> fromBits;
    fromBits.scan(bs);
    ASSERT_EQ(fromBits.size(), 2u);
    EXPECT_DOUBLE_EQ(fromBits[1].beginCoord(), 2750.0);

    std::stringstream text;
    bridges.print(text);
    storage::CSpotSet<storage::CBridge> fromText;
    fromText.scan(text);
    ASSERT_EQ(fromText.size(), 2u) << text.str();
    EXPECT_DOUBLE_EQ(fromText[0].beginCoord(), 1500.0);
}

TEST(ExportedRouteRecords, AScheduleWritesItsDeparture) {
    const storage::CSchedule schedule;
    std::ostringstream text;
    text << schedule;
    EXPECT_EQ(text.str(), "Departure from first station at:  01.01.2002 12:00:00\n\nSchedule: \n")
        << "a new schedule departs at the time of a new date-time record";
}

TEST(ExportedFunctions, AnswerBeforeTheSystemStarts) {
    EXPECT_FALSE(ftcont::isConstructed());
    EXPECT_EQ(ftcont::getIFtcData()->getPositionCount(), 0) << "nothing fills the data table";
    EXPECT_DOUBLE_EQ(ftcont::force(1, 0, 10.0), 0.0);
    EXPECT_DOUBLE_EQ(ftcont::current(1, 0, 10.0), 0.0);
    EXPECT_DOUBLE_EQ(sensors::voltage::Ubat(), -1.0) << "no battery voltage is measured";
    EXPECT_STREQ(dllInfo(), "1.0.0.0@kelvo.dll");
}

// The traction command is the host's own value, made, copied and passed by value with the library's type.
TEST(ExportedFunctions, TellTheEnglishTextOfATractionCommandTheHostMakes) {
    const tractor::CComand command(tractor::stabilisate, 60.0 / 3.6);
    char text[32];
    kelvo::getCommandStringEng(command, text, sizeof text);
    EXPECT_STREQ(text, "stabilisate60 km/h");
    EXPECT_EQ(typeid(command), typeid(tractor::CComand));
}

// A module holder of a host in library mode looks the four plain exports up by their plain names.
TEST(PlainExports, AreFoundInTheLibraryByTheirNames) {
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&dllInfo), &where), 0);
    void* library = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << where.dli_fname;
    for (const char* name : {"init", "dllInfo", "newObject", "delObject"})
        EXPECT_NE(dlsym(library, name), nullptr) << name << " is not in " << where.dli_fname << " by that name";
    if (auto info = reinterpret_cast<const char* (*)()>(dlsym(library, "dllInfo"))) {
        EXPECT_STREQ(info(), "1.0.0.0@kelvo.dll");
    }
    auto create = reinterpret_cast<void* (*)()>(dlsym(library, "newObject"));
    auto release = reinterpret_cast<void (*)(void*)>(dlsym(library, "delObject"));
    if (create && release) {
        void* object = create();
        release(object);
        EXPECT_EQ(create(), object) << "the main object is static and stays";
    }
    dlclose(library);
}

}  // namespace
