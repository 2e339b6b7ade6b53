// The route survey file "uremdata.ur": a header and a station record at every start, appended; object records at
// their coordinates; GPS records of a moving train through the GPS manager; the periodic commit; and the survey's
// answers to a file that cannot be opened or is deleted under it.
#include <bit>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "facades/integrator.h"
#include "facades/recorder.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "integrator/motion_route.h"
#include "kernel/process/process.h"
#include "kernel/time/clock.h"
#include "recorder/route_survey/rwo_recorder.h"
#include "sensors/positioning/gps_manager.h"
#include "sensors/sensors.h"
#include "storage/limits/vlims.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RouteSurvey);

namespace recorder {
namespace {

constexpr std::size_t kSize = CRWORecorder::kRecordSize;

std::int64_t le(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    if (width < 8 && (value >> (8 * width - 1)) != 0) value |= ~std::uint64_t{0} << (8 * width);  // sign
    return static_cast<std::int64_t>(value);
}

double leDouble(const std::string& bytes, std::size_t at) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(le(bytes, at, 8)));
}

class RouteSurvey : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        sensors::dps::setEmulation(true);
        moveTo(1000.0, 0.0);
    }
    void TearDown() override {
        if (survey().isRegistering()) survey().stopRegistration();
        InstallationFixture::TearDown();
    }
    static CRWORecorder& survey() { return CRWORecorder::instance(); }
    std::filesystem::path file() const { return programDir() / "uremdata.ur"; }
    std::string content() const { return contentOf("bin/uremdata.ur"); }
    /// Record n of the file.
    std::string record(std::size_t n) const { return content().substr(n * kSize, kSize); }
    /// The emulated speed sensor's speed (m/s); its coordinate (m) is set, as no speed source moves it here.
    static void moveTo(double x, double v) {
        sensors::dps::emuSet(0.0, v, 0.0);
        sensors::dps::setX(x, false);
    }
};

TEST_F(RouteSurvey, AStartAppendsAHeaderAndAStationRecordBehindWhatTheFileHolds) {
    put("bin/uremdata.ur", std::string(kSize, 'x'));
    sensors::dps::init(1.2506, 42);
    survey().setTripName("12345");
    ASSERT_TRUE(survey().startRegistration());
    EXPECT_TRUE(rwo::isRecording());
    EXPECT_EQ(survey().getTripName(), "12345   ");  // the padding stays in the name

    ASSERT_EQ(content().size(), 3 * kSize);
    EXPECT_EQ(record(0), std::string(kSize, 'x'));
    const std::string header = record(1);
    EXPECT_EQ(header[0], 15);
    EXPECT_EQ(header.substr(1, 15), "URem121 GEOC >>");
    EXPECT_EQ(header[16], 8);
    EXPECT_EQ(header.substr(17, 8), "12345   ");
    EXPECT_EQ(le(header, 25, 2), 1251);  // round(1250.6) mm
    EXPECT_EQ(le(header, 27, 2), 42);
    EXPECT_EQ(header.substr(29), std::string(19, '\0'));

    const std::string station = record(2);
    EXPECT_EQ(station[8], 10);
    for (const std::size_t at : {0u, 4u}) EXPECT_EQ(le(station, at, 4), 0) << "offset " << at;
    for (const std::size_t at : {30u, 38u}) EXPECT_EQ(leDouble(station, at), 0.0) << "offset " << at;
    EXPECT_NEAR(leDouble(station, 14), os::time(), 0.01);
}

TEST_F(RouteSurvey, TheTripNameIsTodaysDateUntilOneIsSet) {
    EXPECT_EQ(survey().getTripName().size(), 6u);
    EXPECT_EQ(survey().getTripName().find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(RouteSurvey, ObjectRecordsCarryTheirDistancesAndValueWhichThenReturnsToZero) {
    ASSERT_TRUE(survey().startRegistration());
    moveTo(1500.0, 10.0);
    survey().markStation();
    moveTo(1212.6, 10.0);  // behind the station mark: a negative distance
    survey().setValue(212);
    survey().writeObjectHere(RwoKind::NeutralSection);
    survey().setCoordinate(1100.4);
    survey().writeObject(RwoKind::KilometrePost);

    const std::string section = record(2);
    EXPECT_EQ(section[8], 2);
    EXPECT_EQ(le(section, 0, 4), 213);   // round(212.6)
    EXPECT_EQ(le(section, 4, 4), -287);  // round(-287.4)
    EXPECT_EQ(le(section, 12, 2), 212);
    EXPECT_NEAR(leDouble(section, 30), 212.6, 1e-9);
    EXPECT_NEAR(leDouble(section, 38), -287.4, 1e-9);
    EXPECT_EQ(section.substr(9, 3), std::string(3, '\0'));
    EXPECT_EQ(section.substr(46), std::string(2, '\0'));

    const std::string post = record(3);
    EXPECT_EQ(post[8], 0);
    EXPECT_EQ(le(post, 0, 4), 100);
    EXPECT_EQ(le(post, 12, 2), 0);
    EXPECT_NEAR(survey().distanceFromStation(), -287.4, 1e-9);
}

TEST_F(RouteSurvey, WithNoFileAndNoRegistrationNothingIsWrittenAndTheValueStays) {
    survey().setValue(7);
    survey().writeObjectHere(RwoKind::Signal);
    survey().writeHeader();
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(survey().getValue(), 7);
}

TEST_F(RouteSurvey, MarksAreNumberedAcrossRegistrations) {
    EXPECT_EQ(survey().nextMarkNumber(), 0);
    EXPECT_EQ(survey().nextMarkNumber(), 1);
    survey().stopRegistration();
    ASSERT_TRUE(survey().startRegistration());
    EXPECT_EQ(survey().nextMarkNumber(), 2);
    EXPECT_EQ(survey().markCount(), 3);
}

sensors::GPSData fix(bool valid, std::uint32_t source) {
    sensors::GPSData f;
    f.setValid(valid);
    f.setSource(source);
    f.setLatitude(0.9712345678);
    f.setLongitude(-0.5312345678);
    return f;
}

TEST_F(RouteSurvey, TheGpsManagerWritesTheFixesOfAMovingTrainOnly) {
    ASSERT_TRUE(survey().startRegistration());
    const std::size_t before = content().size();
    struct Case {
        bool valid;
        std::uint32_t source;
        double v;  // m/s
        int kind;  // -1: no record
    };
    for (const Case c : {Case{true, 1, 0.0, -1}, Case{true, 2, 0.02, -1}, Case{false, 1, 10.0, -1},
                         Case{true, 2, 10.0, 18}, Case{true, 3, 0.035, 19}}) {
        moveTo(1250.0, c.v);
        const std::size_t size = content().size();
        sensors::GPSManager::putData(fix(c.valid, c.source));
        os::delay(0.5);  // the manager's thread hands it on
        const std::string bytes = content();
        if (c.kind < 0) {
            EXPECT_EQ(bytes.size(), size) << "valid " << c.valid << ", " << c.v << " m/s";
            continue;
        }
        ASSERT_EQ(bytes.size(), size + kSize) << "source " << c.source;
        const std::string gps = bytes.substr(size);
        EXPECT_EQ(gps[8], c.kind);
        EXPECT_EQ(le(gps, 0, 4), 97123457);
        EXPECT_EQ(le(gps, 4, 4), -53123457);
        EXPECT_EQ(le(gps, 12, 2), 1);
        EXPECT_DOUBLE_EQ(leDouble(gps, 30), 250.0);
        EXPECT_DOUBLE_EQ(leDouble(gps, 38), 250.0);
    }
    EXPECT_EQ(content().size(), before + 2 * kSize);
}

// Reopening is seen from outside as a file that comes back after it was deleted behind the open handle.
TEST_F(RouteSurvey, DuringARegistrationTheFileIsCommittedAfterTheFirstRecordMoreThan30sAfterTheLast) {
    ASSERT_TRUE(survey().startRegistration());  // the station record starts the count
    std::filesystem::remove(file());
    os::delay(29.9);
    survey().writeObjectHere(RwoKind::Switch);  // within 30 s: still the old handle
    EXPECT_FALSE(std::filesystem::exists(file()));
    os::delay(0.2);
    survey().writeObjectHere(RwoKind::Switch);  // more than 30 s: reopened after it
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(content().size(), 0u);
    survey().writeObjectHere(RwoKind::Bridge);
    ASSERT_EQ(content().size(), kSize);
    EXPECT_EQ(record(0)[8], 9);
    std::filesystem::remove(file());
    os::delay(29.0);
    survey().writeObjectHere(RwoKind::Switch);  // the count began again at the reopen
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(RouteSurvey, AFileThatCannotBeOpenedLeavesTheRegistrationOff) {
    std::filesystem::create_directory(file());
    EXPECT_FALSE(survey().startRegistration());
    EXPECT_FALSE(survey().isRegistering());
    EXPECT_FALSE(survey().isOpen());
}

TEST_F(RouteSurvey, ARegistrationWithoutAnOpenFileOpensItBeforeTheNextRecord) {
    ASSERT_TRUE(survey().startRegistration());
    survey().close();
    survey().writeObjectHere(RwoKind::Signal);
    EXPECT_TRUE(survey().isOpen());
    ASSERT_EQ(content().size(), 3 * kSize);
    EXPECT_EQ(record(2)[8], 5);
}

TEST_F(RouteSurvey, DeletingTheOpenFileEndsTheRegistration) {
    ASSERT_TRUE(survey().startRegistration());
    EXPECT_TRUE(survey().deleteFile());
    EXPECT_FALSE(survey().isRegistering());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_FALSE(survey().deleteFile());  // nothing left to delete
}

TEST_F(RouteSurvey, DeletingWhileNoFileIsOpenKeepsTheRegistration) {
    ASSERT_TRUE(survey().startRegistration());
    survey().close();
    EXPECT_TRUE(survey().deleteFile());
    EXPECT_TRUE(survey().isRegistering());
}

}  // namespace
}  // namespace recorder

namespace recorder {
namespace {

using kelvo::test::kmh;
using kelvo::test::kRouteShift;

// On a loaded route, where the survey's refusal of curve rebuilds shows in the integrator's window.
class RouteSurveyOnARoute : public kelvo::test::MotionRouteFixture {
protected:
    void SetUp() override {
        MotionRouteFixture::SetUp();
        sensors::dps::setEmulation(true);
        setTrain();
        loadRoute(20000, {{0, 0}}, {{0, 20000, kmh(80)}});
        ASSERT_TRUE(integrator::isConstructed());
        sensors::dps::setX(kRouteShift + 2000.0, false);
    }
    void TearDown() override {
        if (survey().isRegistering()) survey().stopRegistration();
        MotionRouteFixture::TearDown();
    }
    static CRWORecorder& survey() { return CRWORecorder::instance(); }
};

TEST_F(RouteSurveyOnARoute, DeletingTheFileOfARunningSurveyRebuildsTheCurvesItRefused) {
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
    const double before = integrator::getCalcedFrom();
    ASSERT_TRUE(survey().startRegistration());
    sensors::dps::setX(kRouteShift + 9000.0, false);
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(integrator::getCalcedFrom(), before) << "refused during the survey";
    ASSERT_TRUE(survey().deleteFile());
    EXPECT_FALSE(survey().isRegistering());
    // The window now begins a kilometre behind the train.
    EXPECT_NEAR(integrator::getCalcedFrom(), kRouteShift + 8000.0, 40.0);
}

}  // namespace
}  // namespace recorder
