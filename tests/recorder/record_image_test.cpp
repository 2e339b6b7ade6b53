// An image of the record kinds that the stand's trips do not make (the tail unit, the SUTP unit among them, the
// timetable and the coach loading received from the ground, the driver record, the radio link), each built by the
// recorder's own builders, framed and written by the registration log. tests/tools/trip_record_kinds_test.py runs this
// test with KELVO_RECORD_IMAGE naming a file, decodes the copy with tools/read_trip_records.py and checks every field
// against the values below as the record layouts store them.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../drivers/bhv/tail_unit.h"
#include "../drivers/radio_modem/modem_settings.h"
#include "controller/settings/controller_settings.h"
#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_kkm_braking.h"
#include "drivers/radio_modem/most_modem.h"
#include "drivers/sutp/otherbhv.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "recorder/trip_records/coupling_records.h"
#include "recorder/trip_records/record_sources.h"
#include "recorder/trip_records/registration_log.h"
#include "recorder/trip_records/series_records.h"
#include "recorder/trip_records/text_records.h"
#include "recorder/trip_records/unit_records.h"
#include "rig/most_modem.h"
#include "rig/sutp_unit.h"

namespace recorder {
namespace {

constexpr std::size_t kRecordSize = std::tuple_size_v<RegRecord>;
constexpr double kMinute = 60.0;              // s
constexpr int kSystemPort = 5, kRigPort = 6;  // the serial pair of the SUTP unit's modem
constexpr double kModemSetUp = 0.5;           // s: the modem driver's first query and set-up

class RecordImage : public driver::bhv::test::TailUnitFixture {
protected:
    void SetUp() override {
        TailUnitFixture::SetUp();
        controller::setRegistrationLog(true);
    }
    void TearDown() override {
        controller::setRegistrationLog(false);
        TailUnitFixture::TearDown();
    }

    /// Frames the record as the registrator does and hands it to the log.
    void add(RegRecord& record, RegState kind) {
        frame(record, kindCode(kind).type);
        _log.append(record);
        _kinds.push_back(kind);
    }
    void addTailUnit() {
        RegRecord r{};
        buildTailUnit(r, sources::isTailUnitInUse(), sources::fillTailUnit);
        add(r, TailUnit);
    }
    template <class Entry, class Build>
    void addSeries(Series series, const std::vector<Entry>& list, RegState kind, Build build) {
        series.restart(static_cast<int>(list.size()));
        while (series.hasRecordsLeft()) {
            RegRecord r{};
            build(r, series, list);
            add(r, kind);
        }
    }

    RegistrationLog _log;
    std::vector<RegState> _kinds;
};

TEST_F(RecordImage, TailUnitTimetableDriverCoachLoadingAndRadioLinkRecordsReachTheImage) {
    // Kind 3: a unit at address 0x1234 that answered with 4.9 atm and shows valve code 2, no command given, the tail's
    // charge pressure 0.2 atm below the locomotive's 5.0; the second record follows without new traffic, the first
    // one having cleared the fresh pressure.
    driver::bhv::setBhvBrakingEnabled(true);
    const auto unit = startUnit(0x1234);
    unit->valve = 2;
    os::delay(3.0);
    ASSERT_TRUE(unit->isAnswering());
    addTailUnit();
    addTailUnit();
    // The simulator marks its records with device kind 7.
    driver::bhv::startBhvEmulator();
    driver::bhv::BhvDevice::instance()->requestAddress(0x42);
    os::delay(3.0);
    addTailUnit();

    // Kind 6: seven stations make two records (six and one).
    const std::vector<ScheduleStation> stations{
        {101, 0.0, 480 * kMinute},
        {1000, 500 * kMinute + 14, 501 * kMinute + 59},
        {1025, 1439 * kMinute, 2047 * kMinute + 59},  // the number keeps its low 10 bits, both minutes fill theirs
        {104, 600 * kMinute, 601 * kMinute},
        {105, 610 * kMinute, 611 * kMinute},
        {106, 620 * kMinute, 621 * kMinute},
        {107, 630 * kMinute + 30, 0.0},
    };
    addSeries(scheduleSeries(), stations, GroundSchedule,
              [](RegRecord& r, Series& s, const auto& list) { buildSchedule(r, s, list, 9); });

    // Kind 15: a name of 30 characters is cut to 24, the table number keeps its low 24 bits; without the data only
    // the record code.
    RegRecord driver{};
    buildDriver(driver, DriverValues{std::string("КОНСТАНТИНОПОЛЬСКИЙ АЛЕКСЕЙ В"_cp), 0x12345678});
    add(driver, Driver);
    RegRecord noDriver{};
    buildDriver(noDriver, std::nullopt);
    add(noDriver, Driver);

    // Kind 17: six coaches make two records (five and one).
    const std::vector<GroundCoach> coaches{
        {0x1234, 57, 14.0, false},  // L: 1400 keeps its low 8 bits
        {65535, 130, 0.5, true},    // W clamped to 127
        {0, -3, 1.234, false},      // a negative W keeps its low 7 bits
        {22, 0, 2.56, false},       // L: 256 keeps its low 8 bits
        {300, 100, 0.0, true},     {7, 5, 0.1, false},
    };
    addSeries(groundCoachSeries(), coaches, GroundCoaches,
              [](RegRecord& r, Series& s, const auto& list) { buildGroundCoaches(r, s, list); });

    // Kind 24: a measured standing-wave ratio and the first channel's modem off, then an unmeasured one with
    // everything on.
    RadioLinkValues link;
    link.addressWord = 0xBEEF;
    link.addressByte = 0x1A;  // keeps its low 4 bits
    link.partnerSeries = 37;  // keeps its low 5 bits
    link.protocolVersion = 10;
    link.swr = 1.5;
    link.channel2HasLink = true;
    link.testResult = 200;
    RegRecord measured{};
    buildRadioLink(measured, link);
    add(measured, CouplingRecord);
    link.swr = 0.0;
    link.adaptive = link.channel1ModemOn = link.channel2ModemOn = true;
    link.channel2HasLink = false;
    link.testResult = 0;
    RegRecord unmeasured{};
    buildRadioLink(unmeasured, link);
    add(unmeasured, CouplingRecord);

    // Kind 3 of the SUTP unit behind its radio modem (power code 2), at address 7: status 4.9 atm with debug code 2,
    // voltage band 3 and 30 x 0.04 bar in the chamber; the voltage answer 11.0 V received, 10.6 V sent, code 3 and
    // every failure; since the set-up one full and one short status and the running position.
    platform::sim::connectPorts(kSystemPort, kRigPort);
    driver::configureModem(os::SerialDevice, kSystemPort, 2);
    controller::setRegistrationLog(true);  // reading the settings again took the log's switch back
    rig::MostModem modem{rig::MostModem::Serial{kRigPort}};
    modem.switchOn();
    {
        rig::SutpUnit sutp{modem, 7};
        sutp.setStatusOverride(std::array<std::uint8_t, 3>{0xE1, 0xEA, 30});
        sutp.setVoltageAnswer(0x25, 0xF3);
        driver::bhv::otherbhv device(driver::createModem(driver::CMostModem::kTypeCode, 0));
        os::delay(kModemSetUp);
        device.setAddress(7);
        ASSERT_TRUE(device.initialize());
        ASSERT_EQ(device.requestStatus().first, driver::bhv::BhvExchangeResult::Answered);
        ASSERT_EQ(device.requestStatus().first, driver::bhv::BhvExchangeResult::Answered);
        ASSERT_TRUE(device.setPoezdnoe());
        RegRecord r{};
        buildTailUnit(r, sources::isTailUnitInUse(), [&device](std::span<std::uint8_t> p) { device.fillRecord(p); });
        add(r, TailUnit);
    }
    modem.switchOff();

    _log.flush();
    const std::string image = contentOf("bin/cartrig.img");
    ASSERT_EQ(image.size(), _kinds.size() * kRecordSize);
    for (std::size_t i = 0; i < _kinds.size(); ++i) {
        RegRecord r{};
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize), kRecordSize, r.begin());
        const KindCode code = kindCode(_kinds[i]);
        EXPECT_EQ(r[0], static_cast<std::uint8_t>(code.type)) << "record " << i;
        EXPECT_EQ(recordCrc(r), r[30] << 8 | r[31]) << "record " << i;
    }
    if (const char* copy = std::getenv("KELVO_RECORD_IMAGE"))
        std::filesystem::copy_file(programDir() / "cartrig.img", copy,
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace recorder
