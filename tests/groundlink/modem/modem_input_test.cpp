// The modem input on the demo node: each message kind goes where it belongs, the modem's state becomes its status
// codes and texts, the frame queues hand every frame on in order without ever blocking the receive thread, and the
// stand tests feed their fixed data through the same paths.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "groundlink/modem/lork_in.h"
#include "groundlink/modem/modem_fixture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/positioning/gps_manager.h"

namespace groundlink {
namespace {

using test::Bytes;
using test::EventLog;

// Copies the viewed text into an owning std::string, the form in which the expected texts are
// compared.
std::string cp(std::string_view text) {
    return std::string(text);
}

// Lays two 32-bit values out least significant byte first, which fills one 8-byte PDO: 0x80000001
// becomes 01 00 00 80.
Bytes le32(std::uint32_t a, std::uint32_t b) {
    Bytes r;
    for (std::uint32_t v : {a, b})
        for (int i = 0; i < 4; ++i) r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return r;
}

class ModemInput : public test::ModemOnNode {
protected:
    // Byte 0 carries the link bits, byte 1 the timetable state and byte 4 the signal quality,
    // fixed at 55 so that a test can read it back through gsmQuality().
    void states(std::uint8_t modemState, std::uint8_t schedule = 0) {
        fromModem(kDispSchedCommStatesA, {modemState, schedule, 0, 0, 55, 0, 0, 0});
    }
    void version(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        fromModem(kSvltrSoftware, {a, b, c, d});
    }
    // The start value 99 is none of the codes expected here, so a call that left its argument
    // untouched would show up as a mismatch.
    std::uint8_t statusCode() {
        std::uint8_t code = 99;
        in().modemStatusCode(code);
        return code;
    }
};

TEST_F(ModemInput, ThePositionGoesToTheGpsManagerInRadiansAndOnlyAValidOneCounts) {
    // The modem counts in units of 1e-8 rad: 97302000 stays as it is in GpsPosition and becomes
    // 0.97302 rad in the GPS manager's fix.
    fromModem(kSvltrLocation, le32(97302000, 55749939));
    GpsPosition p;
    EXPECT_TRUE(in().getGpsPosition(&p));
    EXPECT_DOUBLE_EQ(p.latitude, 97302000.0) << "the modem's own units";
    sensors::GPSData fix;
    sensors::GPSManager::getData(fix);
    EXPECT_EQ(fix.getSource(), sensors::GPSData::Modem);
    EXPECT_TRUE(fix.isValid());
    EXPECT_NEAR(fix.getLatitude(), 0.97302, 1e-12);
    EXPECT_NEAR(fix.getLongitude(), 0.55749939, 1e-12);

    kelvo::test::LogCapture capture;
    logs::get(logs::Eos).setThreshold(logs::Trace);
    // The top bit of the longitude word marks the position invalid and is masked off before the
    // value is stored, so 0x80000001 reads as longitude 1 with no valid fix.
    fromModem(kSvltrLocation, le32(97302000, 0x80000001));
    EXPECT_FALSE(in().getGpsPosition(&p));
    EXPECT_DOUBLE_EQ(p.longitude, 1.0);
    EXPECT_NE(capture.text().find("Shirota:97302000  Dolgota:1"), std::string::npos) << capture.text();
    sensors::GPSManager::getData(fix);
    EXPECT_FALSE(fix.isValid());

    // pi/2 is 157079632.68 in these units, so this is the largest whole number below it; the range
    // check has to exclude the limit itself.
    fromModem(kSvltrLocation, le32(157079632, 1000));  // a latitude on the limit is out of range
    sensors::GPSManager::getData(fix);
    EXPECT_FALSE(fix.isValid());

    fromModem(kSvltrLocation, le32(0, 0));
    EXPECT_FALSE(in().getGpsPosition(&p)) << "a zero position is no position";
    // With a null target the call returns true although the same stored position has just been
    // refused, so this result says nothing about a fix.
    EXPECT_TRUE(in().getGpsPosition(nullptr));
}

TEST_F(ModemInput, SpeedAheadBusyClockAndTrainNumber) {
    // The speed has nine bits: 0x2C is 44, and bit 0 of 0x03 adds 256, which gives 300. Taking the
    // whole second byte would give 812.
    fromModem(kSvltrTravel, {0x2C, 0x03});
    EXPECT_DOUBLE_EQ(gpsSpeed(), 300.0) << "only bit 0 of byte 1 counts";

    struct Case {
        std::uint32_t distance;
        int km, pk;
    };
    // Kilometres and pickets both count from 1: 12345 m is 12 full kilometres and 3 full hundreds,
    // so km 13, pk 4; 999 m is still km 1 but already its last picket, 10.
    for (const Case c : {Case{12345, 13, 4}, {999, 1, 10}}) {
        // The distance takes bytes 2 to 4, low byte first, followed by the word 0x1234 in bytes 5
        // and 6 and the single byte 7.
        fromModem(kAheadBusy, {0, 0, static_cast<std::uint8_t>(c.distance), static_cast<std::uint8_t>(c.distance >> 8),
                               static_cast<std::uint8_t>(c.distance >> 16), 0x34, 0x12, 7});
        double updated = 0.0;
        const storage::KmPiket at = in().aheadBusyPosition(updated);
        EXPECT_EQ(at.km, c.km) << c.distance;
        EXPECT_EQ(at.pk, c.pk) << c.distance;
        EXPECT_EQ(in().aheadBusyDistance(), c.distance);
    }
    EXPECT_EQ(in().aheadBusyWord(), 0x1234);
    EXPECT_EQ(in().aheadBusyByte(), 7);
    // A zero distance must not be converted, as it would turn into km 1, pk 1. The 10 checked
    // below is left from the 999 m case.
    fromModem(kAheadBusy, {0, 0, 0, 0, 0});
    double updated = 0.0;
    EXPECT_EQ(in().aheadBusyPosition(updated).pk, 10) << "a distance of 0 keeps the position";

    // The year comes low byte first (0x07E4 is 2020), then month and day, while the text puts the
    // day first.
    fromModem(kSvltrTime, {0xE4, 0x07, 12, 31, 23, 59, 59});
    EXPECT_EQ(in().noteText(), "31/12/2020  23:59:59");
    fromModem(kSvltrTime, {0xE4, 0x07, 1, 2, 3, 4, 5});
    EXPECT_EQ(in().noteText(), "02/01/2020  03:04:05");

    // The log is created this late so that it holds nothing from the messages above and can be
    // compared as a whole.
    EventLog events;
    // 0xC1 without its two top bits is 1, so the number is 0x0134, or 308.
    fromModem(kAsoupTrainInfo1, {0, 0, 0, 0, 0x34, 0xC1, 0, 0});
    EXPECT_EQ(in().trainNumber(), 308u) << "the two top bits of byte 5 are dropped";
    EXPECT_EQ(events.all(), (std::vector<int>{evAsoupTrainInfo1}));
}

TEST_F(ModemInput, EachListKindIsStoredAndAnnounced) {
    EventLog events;
    fromModem(kAsoupDriver, {0, 14, 0xD2, 0x04, 0, 'A', 'B', 'C'});
    fromModem(kAsoupTrainCoaches, {1, 2, 3, 4, 5, 6, 7, 8});
    fromModem(kLimits, {0, 3, 9, 0, 0, 0, 0, 0});
    fromModem(kSvltrLoc, {1, 2, 3, 4, 5, 6, 7, 8});
    fromModem(kAsoupTrainInfo2, {9, 9, 9, 9, 9, 9, 9, 9});
    // The modem's state message closes the list, which makes its event the last one and supplies
    // both the timetable state 6 and the quality 55 checked below.
    states(0x07, 6);
    EXPECT_EQ(events.all(), (std::vector<int>{evAsoupDriver, evAsoupTrainCoach, evLimits, evSvltrLoc, evAsoupTrainInfo2,
                                              evSchedCommStates}));
    CSimEventServer* server = CSimEventServer::instance();
    EXPECT_EQ(server->getDriverRecord().toPayload(), (Payload{0, 14, 0xD2, 0x04, 0, 'A', 'B', 'C'}));
    EXPECT_EQ(server->getCoachRecord().number, 1);
    // The record's data starts behind byte 0, so data[1] is byte 2 of the message.
    EXPECT_EQ(server->getLimitsRecord().data[1], 9);
    EXPECT_EQ(server->getSvltrLoc(), (CSimEventServer::SvltrLoc{1, 2, 3, 4, 5}));
    EXPECT_EQ(server->getDataStates().scheduleState, 6);
    EXPECT_EQ(in().gsmQuality(), 55);
}

TEST_F(ModemInput, TheStatusCodeFollowsTheModemStateAndRecordsTheLinkLossOnce) {
    EXPECT_EQ(statusCode(), 1) << "never heard";
    EXPECT_EQ(in().modemStatusText(), cp("Нет связи с\nGPRS модемом"_cp));
    version(5, 8, 0, 1);
    EXPECT_EQ(in().versionText(), "5.8.0.1");
    struct Case {
        std::uint8_t state, code;
    };
    // Against the working state 0x07 each case changes one bit: bit 1 cleared gives 2, bit 2
    // cleared gives 4, bit 3 set gives 14 and bit 4 set gives 15. Bit 0 cleared, the lost server
    // link, follows below with code 3.
    for (const Case c : {Case{0x07, 0}, {0x05, 2}, {0x17, 15}, {0x03, 4}, {0x0F, 14}}) {
        states(c.state);
        EXPECT_EQ(statusCode(), c.code) << int{c.state};
    }
    states(0x07);
    EXPECT_TRUE(in().modemStatusText().empty()) << "a working link has no text";

    os::setDayTime(10 * 3600 + 20 * 60 + 30);
    states(0x06);
    EXPECT_EQ(statusCode(), 3);
    const std::string lost = in().modemStatusText();
    EXPECT_EQ(lost.rfind(cp("У модема\nнет связи с сервером\nc "_cp), 0), 0u) << lost;
    // One second is enough to change the text if the loss time were taken again, yet shorter than
    // the 2 s of silence that would turn the status into code 1.
    os::delay(1.0);
    states(0x06);
    EXPECT_EQ(in().modemStatusText(), lost) << "the loss time is recorded once";
    // The working state in between ends the first loss; without it the next 0x06 would count as
    // the same loss and keep the old time.
    states(0x07);
    EXPECT_EQ(statusCode(), 0);
    os::delay(1.0);
    states(0x06);
    EXPECT_NE(in().modemStatusText(), lost) << "a new loss after the link came back has its own time";

    // With the link bits all in order, code 8 can come from the version alone.
    states(0x07);
    version(5, 7, 0, 0);
    EXPECT_EQ(statusCode(), 8);
    EXPECT_EQ(in().modemStatusText(), cp("В модеме прошита\nстарая версия ПО"_cp));

    // Silence outranks the old version: the status moves from 8 back to 1 although the version
    // held is still 5.7.
    os::delay(2.0);
    EXPECT_FALSE(in().isOnline());
    EXPECT_EQ(statusCode(), 1) << "2 s without a message";
    EXPECT_FALSE(modemLinkState().alive);
}

TEST_F(ModemInput, AnIndexThatIsNoModemMessageLeavesTheModemUnheard) {
    // An index the input doesn't know must not count as a sign of life, or other traffic on the
    // bus would keep a silent modem online. The known travel message afterwards shows that a
    // single byte of data is enough to bring it online.
    const canopen::CanObjAddr foreign{0x14CE, canopen::kWholePdo};
    in().onPdo(&foreign);
    EXPECT_FALSE(in().isOnline());
    fromModem(kSvltrTravel, {1});
    EXPECT_TRUE(in().isOnline());
}

TEST_F(ModemInput, OldVersionsAndTheirWarning) {
    struct Case {
        std::array<std::uint8_t, 4> v;
        bool old;
    };
    for (const Case c : {Case{{5, 7, 9, 9}, true},
                         {{5, 8, 0, 0}, false},
                         {{6, 0, 0, 0}, false},
                         {{4, 9, 0, 0}, true},
                         {{0, 0, 0, 0}, false}}) {
        version(c.v[0], c.v[1], c.v[2], c.v[3]);
        EXPECT_EQ(in().isOldVersion(), c.old) << int{c.v[0]} << "." << int{c.v[1]};
        EXPECT_EQ(in().versionWarningText().empty(), !c.old);
    }
    // The loop ended on a version without a warning, so an old one is sent again before the full
    // text is compared.
    version(5, 7, 9, 9);
    EXPECT_EQ(in().versionWarningText(), cp("Версия ПО ЛОРК: 5.7.9.9\n  Внимание !!! \nОбновите ПО ЛОРК\nномер "
                                            "версии должен\nбыть >= 5.8\n"_cp));
}

TEST_F(ModemInput, DataStatesByMask) {
    // State 6 is the one that counts as searching. Byte 1 holds it for the timetable, while the
    // other data kinds carry 1, 2 and 3 here and must answer false.
    fromModem(kDispSchedCommStatesA, {7, 6, 1, 2, 0, 3, 0, 0});  // timetable searching, the others not
    EXPECT_TRUE(in().hasModemState(0x08));
    EXPECT_FALSE(in().hasModemState(0x10));
    EXPECT_FALSE(in().hasModemState(0x20));
    EXPECT_FALSE(in().hasModemState(0x40));
    EXPECT_TRUE(in().hasModemState(0x80)) << "any of them";
    // A combined mask is not an "or" of its bits: the driver bit alone decides, so the answer is
    // false although the timetable bit by itself gives true.
    EXPECT_TRUE(in().hasModemState(0x10 | 0x08) == false) << "the driver bit is tested first";
    EXPECT_TRUE(in().hasModemState(0x01)) << "a mask without a data bit";
    // The 6 now sits in byte 5, which belongs to mask 0x20, and the timetable byte is back at 0.
    fromModem(kDispSchedCommStatesA, {7, 0, 0, 0, 0, 6, 0, 0});
    EXPECT_TRUE(in().hasModemState(0x20));
    EXPECT_FALSE(in().hasModemState(0x08));
}

TEST_F(ModemInput, ScheduleTexts) {
    struct Case {
        std::uint8_t status;
        const char* text;
    };
    fromModem(kAsoupTrainInfo1, {0, 0, 0, 0, 0xFF, 0x3F});  // train 16383
    // States 0, 4 and 7 name the train, 36 and 102 give a text without it, and 1 and 2 give none.
    // The issue code passes the raw state on in every case, including those with an empty text.
    for (const Case c : {Case{0, "Для поезда N16383\nданных нет"},
                         {4, "Для поезда N16383\nрасп.не найдено"},
                         {7, "Для поезда N16383\nидет поиск расп."},
                         {36, "Сервер: \nБК не зарегистр."},
                         {102, "\n нового расп. нет"},
                         {1, ""},
                         {2, ""}}) {
        fromModem(kDispSchedCommStatesA, {7, c.status});
        EXPECT_EQ(in().scheduleText(), util::cp1251::fromUtf8(c.text)) << int{c.status};
        EXPECT_EQ(getScheduleIssueCode(), c.status);
    }
    fromModem(kAsoupTrainInfo1, {0, 0, 0, 0, 0, 0});
    fromModem(kDispSchedCommStatesA, {7, 0});
    EXPECT_EQ(in().scheduleText(), cp("Для поезда N \nданных нет"_cp)) << "train 0 is a blank";
    EXPECT_EQ(InDevice::shortStatusText(8), cp("Старая версия ПО"_cp));
    EXPECT_EQ(InDevice::shortStatusText(9), "");
    EXPECT_EQ(in().title(), cp(" Модем ЛОРК..."_cp));
}

TEST_F(ModemInput, ABurstOfFramesReachesTheReceiverWholeAndInOrderWhileOtherMessagesKeepComing) {
    EventLog events;
    startModem();
    // 200 frames stay below the 255 the arrival queue holds, so none may be lost even if the input
    // thread takes nothing until the burst is over.
    for (int i = 1; i <= 200; ++i) {
        SchedFrame f{7, static_cast<std::uint8_t>(i), 200, 833001u + static_cast<std::uint32_t>(i), 10, 5};
        const SchedFrame::Bytes b = f.pack();
        fromModem(kDispShedA, Bytes(b.begin(), b.end()));
        fromModem(kSvltrTravel, {static_cast<std::uint8_t>(i)});
        double speed = 0.0;
        // The speed is read with no delay after the message, so it matches i only if the message
        // was handled within the receiving call itself.
        in().getGpsSpeed(speed);
        ASSERT_EQ(speed, i) << "the receive thread is never held up by the frames";
    }
    os::delay(5.0);
    ASSERT_EQ(events.arrivals().size(), 200u);
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(events.arrivals()[i - 1].index, i);
}

TEST_F(ModemInput, AFullQueueDropsTheFrameWithALogLineAndAnArrivalGoesBeforeADeparture) {
    EventLog events;
    kelvo::test::LogCapture capture;
    // No modem thread runs here, so nothing drains the queue: it takes 255 frames and the last 5
    // of the 260 are dropped.
    for (int i = 1; i <= 260; ++i) fromModem(kDispShedA, {1, static_cast<std::uint8_t>(i), 4});
    // Departures have a queue of their own, so this frame is accepted although the arrival queue
    // is full.
    fromModem(kDispShedDepA, {1, 1, 4});
    int dropped = 0;
    for (const std::string& line : capture.lines()) dropped += line.find("queue is full") != std::string::npos;
    EXPECT_EQ(dropped, 5);

    in().process();
    in().processDeparture();
    EXPECT_EQ(events.all(), (std::vector<int>{evSchedArrivalFrame, evSchedDepartureFrame}));
    // 254 arrivals are left, one per call, and the remaining calls find the queue empty. The last
    // index being 255 shows that the newest frames were dropped and the oldest kept.
    for (int i = 0; i < 300; ++i) in().process();
    EXPECT_EQ(events.arrivals().size(), 255u);
    EXPECT_EQ(events.arrivals().back().index, 255);
}

TEST_F(ModemInput, TheInputThreadSleepsOnlyWhileBothQueuesAreEmpty) {
    fromModem(kDispShedDepA, {1, 1, 4});
    const double t0 = os::time();
    // This call has no arrival to hand on, but it must return at once, because sleeping would hold
    // up the departure frame that is waiting.
    in().process();
    EXPECT_LT(os::time() - t0, 0.1) << "a departure frame waits";
    in().processDeparture();
    const double t1 = os::time();
    in().process();
    EXPECT_GE(os::time() - t1, 1.0);
}

TEST_F(ModemInput, TheTimetableStandTestsSendTheirTenStationsToBothQueues) {
    EventLog events;
    in().startScheduleTestB();
    // Twelve steps for ten stations: the two extra ones must add nothing. Each departure is taken
    // as it is queued, while this run's arrivals stay in their queue until the loop over process()
    // below.
    for (int step = 0; step < 12; ++step) {
        in().runScheduleTestB();
        in().processDeparture();
    }
    ASSERT_EQ(events.departures().size(), 10u);
    EXPECT_EQ(events.departures()[0], (SchedFrame{1, 1, 10, 970001, 12, 25}));
    EXPECT_EQ(events.departures()[4], (SchedFrame{1, 5, 10, 963525, 13, 0}));
    EXPECT_EQ(events.departures()[9], (SchedFrame{1, 10, 10, 962804, 13, 52}));

    in().startScheduleTestA();
    for (int step = 0; step < 12; ++step) in().runScheduleTestA();
    // One frame a call: first the ten arrivals left by the B run, then the ten of the A run, which
    // therefore start at position 10.
    for (int i = 0; i < 20; ++i) in().process();
    ASSERT_EQ(events.arrivals().size(), 20u) << "ten of each test";
    EXPECT_EQ(events.arrivals()[10], (SchedFrame{13, 1, 10, 970001, 9, 9})) << "the number moved on by 2";
    EXPECT_EQ(events.arrivals()[16], (SchedFrame{13, 7, 10, 963421, 10, 37}));
    EXPECT_EQ(events.arrivals()[19], (SchedFrame{13, 10, 10, 962804, 11, 21}));
}

TEST_F(ModemInput, TheCoachesAndDriverStandTestsFeedTheirListsRecordByRecord) {
    EventLog events;
    in().startCoachesTest();
    in().runCoachesTest();
    EXPECT_EQ(events.count(evAsoupTrainCoach), 5) << "five records a call";
    // At five records a call, 92 records need 19 calls, the last one feeding two; the other calls
    // up to the 31st must feed nothing.
    for (int i = 0; i < 30; ++i) in().runCoachesTest();
    EXPECT_EQ(events.count(evAsoupTrainCoach), 92);
    // The server holds the latest record, so after the whole list this is the last one, number 91.
    const SimListRecord first = CSimEventServer::instance()->getCoachRecord();
    EXPECT_EQ(first.number, 91);

    // The short form sends its table of 8 records one a call, then starts over.
    std::vector<int> numbers;
    for (int i = 0; i < 10; ++i) {
        in().runCoachesTestShort();
        numbers.push_back(CSimEventServer::instance()->getCoachRecord().number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));

    in().startDriverTest();
    // One record a call from a list of five, so calls 6 and 7 add no event and number 4 stays the
    // latest.
    for (int i = 0; i < 7; ++i) in().runDriverTest();
    EXPECT_EQ(events.count(evAsoupDriver), 5);
    EXPECT_EQ(CSimEventServer::instance()->getDriverRecord().number, 4);

    in().startTrainInfoTest();
    in().runTrainInfoTest();
    in().runTrainInfoTest();
    EXPECT_EQ(events.count(evAsoupTrainInfo1), 1);
    EXPECT_EQ(CSimEventServer::instance()->getTrainInfo2(), (Payload{0x1E, 0x01, 0x78, 0x00, 0x46, 0x00, 0x00, 0x14}));
}

}  // namespace
}  // namespace groundlink
