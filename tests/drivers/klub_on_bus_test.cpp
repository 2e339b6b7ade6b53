// The KLUB-U on its own CAN gateway, the driver layer on both links: decoding of its messages into the sensors, the
// speed limit and the GPS manager, their time-outs, the retransmission of the coordinates to the main link, the
// data queries of the parameter reader and the SAUT values written into the link's dictionary.
#include <cmath>
#include <mutex>
#include <optional>
#include <tuple>

#include <gtest/gtest.h>

#include "canopen/node/icanopen.h"
#include "drivers/klub/klub_driver.h"
#include "drivers/klub/klub_in.h"
#include "drivers/klub/klub_retrans.h"
#include "drivers/klub/saut_value_store.h"
#include "drivers/layer_on_gateway.h"
#include "facades/drivers.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "rig/can_gateway.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/positioning/gps_manager.h"
#include "sensors/sensors.h"
#include "sensors/signal/alsn_sensor.h"
#include "storage/limits/vlims.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(KlubOnBus);
KELVO_TEST_IN_OWN_PROCESS(KlubEpkRequest);

namespace driver {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Results scaled with this factor are compared within 1e-9, as a product with the factor
// 0.2777777777777778 may differ in the last bit.
constexpr double kKmh = 1.0 / 3.6;

/// The KLUB-U's side of the data queries: answers a query for an id it knows with SYS_DATA, the value most
/// significant byte first.
class KlubPeer final : public rig::SimulatedNode {
public:
    std::uint32_t queryCob = 0;
    std::uint32_t answerCob = 0;

    void answer(std::uint8_t id, std::uint32_t value) {
        std::lock_guard lock(_mutex);
        _values[id] = value;
    }
    // Queries are still recorded after this, they just get no answer.
    void silence() {
        std::lock_guard lock(_mutex);
        _values.clear();
    }
    // Hands out a copy, so the caller can compare it while further queries come in.
    std::vector<std::uint8_t> queries() {
        std::lock_guard lock(_mutex);
        return _queries;
    }
    void onFrame(const rig::BusFrame& frame, rig::CanGateway& bus) override {
        if (frame.id != queryCob || frame.data.size() != 1) return;
        std::optional<std::uint32_t> value;
        {
            // The query is recorded before its id is looked up, so unanswered ones are listed too.
            // The lock ends with this block, and the answer is sent without holding it.
            std::lock_guard lock(_mutex);
            _queries.push_back(frame.data[0]);
            if (auto it = _values.find(frame.data[0]); it != _values.end()) value = it->second;
        }
        if (value)
            bus.send({answerCob,
                      false,
                      false,
                      {frame.data[0], static_cast<std::uint8_t>(*value >> 24), static_cast<std::uint8_t>(*value >> 16),
                       static_cast<std::uint8_t>(*value >> 8), static_cast<std::uint8_t>(*value)}},
                     this);
    }

private:
    // Guards the answers and the recorded queries, which the test changes and reads while the
    // gateway may be calling onFrame.
    std::mutex _mutex;
    std::map<std::uint8_t, std::uint32_t> _values;
    std::vector<std::uint8_t> _queries;
};

class KlubOnBus : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(kNoRegistrationUnit, true);
        // The ids are read from the link's own node, so the layer has to be started first. The
        // peer is attached after that, when it knows what to listen for.
        peer.queryCob = klubTpdo(0x1810);
        peer.answerCob = klubRpdo(0x1426);
        klubGateway.attach(&peer);
        os::delay(0.5);  // the node passes its start-up states before it takes PDOs
    }
    void TearDown() override {
        klubGateway.detach(&peer);
        stopLayer();
        LayerOnGateway::TearDown();
    }
    canopen::ICanopen& klubLink() { return *KlubDriver::instance().canopen; }
    std::uint32_t klubRpdo(std::uint32_t index) { return klubLink().getRpdoInfo(index).cobId.id; }
    std::uint32_t klubTpdo(std::uint32_t index) { return klubLink().getTpdoInfo(index).cobId.id; }
    // The pause gives the link time to receive and decode the message. The checks that follow a
    // call depend on it, and a loop that keeps a schedule has to allow for these 50 ms.
    void send(std::uint32_t index, Bytes data) {
        klubGateway.send({klubRpdo(index), false, false, std::move(data)});
        os::delay(0.05);
    }
    // Usable just while the layer is running, because the unit's pointer is dereferenced without a
    // check.
    KLUBuIn& unit() { return *KLUBuIn::instance(); }
    sensors::GPSData lastFix() {
        sensors::GPSData fix;
        sensors::GPSManager::getData(fix);
        return fix;
    }
    // Looks at the main link's gateway, not at the KLUB-U's: this is where retransmitted messages
    // come out.
    std::vector<rig::BusFrame> mainFrames(std::uint32_t index) {
        std::vector<rig::BusFrame> out;
        for (const auto& f : gateway.received())
            if (f.id == tpdo(index)) out.push_back(f);
        return out;
    }

    KlubPeer peer;
};

/// MCO_STATE_A with the allowed speed, target speed and distance split into their fields.
Bytes mcoState(int allowed, int target, int distance, std::uint8_t light, std::uint8_t flags5 = 0,
               std::uint8_t byte0 = 0) {
    // Byte 3 collects the high bits: bit 7 of the allowed speed, bit 6 of the target speed, bits
    // 4-0 of the distance. For 60, 40 and 1234 (0x4D2) the bytes 1 to 4 are 3C 28 04 D2; for 511,
    // 0 and 8191 they are FF 00 9F FF. Speeds must stay within 0 to 511 and the distance within
    // 8191: a target of 512 would spill into the allowed speed's bit.
    return {byte0,
            static_cast<std::uint8_t>(allowed & 0xFF),
            static_cast<std::uint8_t>(target & 0xFF),
            static_cast<std::uint8_t>((allowed >> 8) << 7 | (target >> 8) << 6 | (distance >> 8 & 0x1F)),
            static_cast<std::uint8_t>(distance & 0xFF),
            static_cast<std::uint8_t>(flags5 | light),
            0,
            0};
}

TEST_F(KlubOnBus, CabSignalSpeedsAndDistanceFollowMcoStateAAndFallBackAfterThreeSeconds) {
    struct Case {
        int allowed, target, distance;
        std::uint8_t code;
        sensors::alsn::Light light;
    };
    using L = sensors::alsn::Light;
    // 511 and 8191 are the largest values the fields can hold. Codes 12 and 10 show the same
    // lights as 4 and 2, but 8 is no code whereas 0 is white, so bit 3 cannot simply be masked
    // off. The code itself is reported whole, as 12 and not as 4.
    for (const Case& c : {Case{511, 0, 8191, 4, L::Green}, Case{0, 511, 0, 12, L::Green}, Case{60, 40, 1234, 1, L::Red},
                          Case{80, 80, 300, 10, L::RedYellow}, Case{70, 0, 0, 3, L::Yellow},
                          Case{100, 0, 0, 0, L::White}, Case{90, 0, 0, 5, L::NoCode}, Case{90, 0, 0, 8, L::NoCode}}) {
        // The first byte 0xC7 has to yield 7 as the kind of target and set both EPK flags.
        send(0x1410, mcoState(c.allowed, c.target, c.distance, c.code, 0, 0xC7));
        // The start values are ones that no message of the table produces, so an output the unit
        // did not write is noticed.
        double allowed = -1, target = -1, distance = -1;
        std::int32_t code = -2;
        std::uint8_t kind = 0;
        EXPECT_TRUE(unit().getAllowedSpeed(&allowed));
        EXPECT_TRUE(unit().getTargetSpeed(&target));
        EXPECT_TRUE(unit().getTargetDistance(&distance));
        EXPECT_TRUE(unit().getAlsnCode(&code));
        EXPECT_TRUE(unit().getTargetKind(&kind));
        EXPECT_NEAR(allowed, c.allowed * kKmh, 1e-9) << c.allowed;
        EXPECT_NEAR(target, c.target * kKmh, 1e-9) << c.target;
        EXPECT_EQ(distance, c.distance);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(kind, 7);
        EXPECT_TRUE(unit().isEpkSec() && unit().isEpkFst());
        EXPECT_EQ(unit().getAlsnLight(), c.light) << "code " << int(c.code);
        // The sensor takes a fall to no code only once it has lasted 3 s.
        if (c.light != sensors::alsn::NoCode) {
            EXPECT_EQ(sensors::theAlsnSensor().light(), c.light);
        }
    }
    // 40 km/h has to arrive in the speed limits as about 11.11 m/s.
    send(0x1410, mcoState(40, 0, 0, 4));
    EXPECT_NEAR(storage::vlims::getOperatingVLim(), 40 * kKmh, 1e-9) << "the allowed speed is the safety unit's limit";

    // 4.1 s is the three-second time-out, plus up to one second until the next check, plus a small
    // margin.
    os::delay(4.1);  // the check runs once a second
    std::int32_t code = 0;
    EXPECT_FALSE(unit().getAlsnCode(&code));
    // An expired code is reported twice over, by the return value and by -1 in the output, which
    // keeps it apart from code 0, white.
    EXPECT_EQ(code, -1);
    EXPECT_EQ(unit().getAlsnLight(), sensors::alsn::NoCode);
    EXPECT_EQ(sensors::theAlsnSensor().light(), sensors::alsn::NoCode);
}

TEST_F(KlubOnBus, EachMcoStateASetsTheCabSignalAndTheSafetyUnitsLimitAnAllowedZeroIncluded) {
    using L = sensors::alsn::Light;
    // The row with 0 km/h must produce a limit of 0 m/s: zero is a real limit here and not a sign
    // that none is given. The target and the distance are the same in all rows and must not
    // influence the limit.
    for (const auto& [allowed, code, light] : std::initializer_list<std::tuple<int, std::uint8_t, L>>{
             {60, 4, L::Green}, {40, 3, L::Yellow}, {0, 1, L::Red}, {80, 2, L::RedYellow}, {120, 0, L::White}}) {
        send(0x1410, mcoState(allowed, 20, 500, code));
        EXPECT_EQ(sensors::theAlsnSensor().light(), light) << allowed << " km/h, code " << int(code);
        EXPECT_NEAR(storage::vlims::getOperatingVLim(), allowed * kKmh, 1e-9) << allowed << " km/h";
    }
}

TEST_F(KlubOnBus, InEmulationTheLimitIs93KmhAndTheCabSignalIsLeftAlone) {
    // 93 km/h scaled as every speed of the messages is, so that it equals a KLUB-U's own 93 km/h to the bit.
    constexpr double k93Kmh = 93 * 0.2777777777777778;
    double allowed = 0.0;
    // Without a message the call returns false and still fills in 93 km/h, about 25.83 m/s. A
    // caller that ignores the result works with that value.
    EXPECT_FALSE(unit().getAllowedSpeed(&allowed));
    EXPECT_EQ(allowed, k93Kmh) << "the allowed speed before the first message";
    // A message outside emulation first sets the signal to green, so that the red of the next one
    // would show if it got through.
    send(0x1410, mcoState(60, 0, 0, 4));
    ASSERT_EQ(sensors::theAlsnSensor().light(), sensors::alsn::Green);
    TrainEmu::activate(true);
    send(0x1410, mcoState(40, 0, 0, 1));
    // send has already waited for the message to be handled, so emulation can be switched off
    // before the results are read.
    TrainEmu::activate(false);
    // The limit is neither the 60 from before nor the 40 of the message received in emulation.
    EXPECT_EQ(storage::vlims::getOperatingVLim(), k93Kmh);
    EXPECT_EQ(sensors::theAlsnSensor().light(), sensors::alsn::Green);
    std::int32_t code = 0;
    unit().getAlsnCode(&code);
    EXPECT_EQ(code, 1) << "the unit itself still takes the message";
}

// The filter is given its times as arguments, so neither the clock nor the layer is involved. From
// 10.0 the request counts at exactly 14.5. The break at 15.5 clears it at once, and the count
// starts over at 16.0: 20.4 is 4.4 s later and too early, 20.6 is enough.
TEST(KlubEpkRequest, CountsOnlyOnceItsConditionHasHeldForFourAndAHalfSecondsWithoutABreak) {
    EpkRequestFilter filter;
    for (const auto& [t, request, counts] : std::initializer_list<std::tuple<double, bool, bool>>{{10.0, true, false},
                                                                                                  {12.0, true, false},
                                                                                                  {14.4, true, false},
                                                                                                  {14.5, true, true},
                                                                                                  {15.0, true, true},
                                                                                                  {15.5, false, false},
                                                                                                  {16.0, true, false},
                                                                                                  {20.4, true, false},
                                                                                                  {20.6, true, true}})
        EXPECT_EQ(filter.take(request, t), counts) << "at " << t << " s";
}

TEST_F(KlubOnBus, TheEpkInputFollowsTheFilteredRequest) {
    // Both flags share byte 5 with the light code: with code 4 the byte is 0x14 for a request and
    // 0x34 for one that EPK on cancels.
    constexpr std::uint8_t kPredv = 0x10, kEpkOn = 0x20;
    const double start = os::time();
    // The delay aims at a time counted from the start, so the 50 ms inside each send do not add up
    // over the loop.
    auto at = [&](double t, std::uint8_t flags) {
        os::delay(start + t - os::time());
        send(0x1410, mcoState(60, 0, 0, 4, flags));
        return sensors::theMiscSensor().isEPK();
    };
    for (double t = 0.0; t < 4.4; t += 0.5) EXPECT_FALSE(at(t, kPredv)) << t;
    // One message with the second flag, sent just before the 4.5 s are full, has to throw away the
    // whole time gathered so far.
    EXPECT_FALSE(at(4.4, kPredv | kEpkOn)) << "EPK on: no request";
    for (double t = 4.5; t < 8.9; t += 0.5) EXPECT_FALSE(at(t, kPredv)) << "the 4.5 s begin again; " << t;
    bool set = false;
    // The count began again at 4.5, so the message at 9.0 falls right on the limit. Either it or
    // one of the next few may be the first to set the input, which is why the loop runs on to
    // 11.5.
    for (double t = 9.0; t < 12.0 && !set; t += 0.5) set = at(t, kPredv);
    EXPECT_TRUE(set);
}

TEST_F(KlubOnBus, SpeedAndCourseComeFromIpdStateAAndDropToZeroAfterThreeSeconds) {
    // 0xA5 splits into the two warning halves A and 5. Bit 0 of 0x81 is the speed's ninth bit, 256
    // + 0x2C (44) = 300 km/h, and bit 7 is the course.
    send(0x1414, {0xA5, 0x81, 0x2C, 1, 2, 3, 4, 5});
    std::uint16_t kmh = 0;
    double speed = 0;
    std::uint8_t high = 0, low = 0;
    EXPECT_TRUE(unit().getSpeedKmh(&kmh));
    EXPECT_EQ(kmh, 300);
    EXPECT_TRUE(unit().getSpeed(&speed));
    EXPECT_NEAR(speed, 300 * kKmh, 1e-9);
    EXPECT_TRUE(unit().isCourse());
    EXPECT_TRUE(unit().getIpdWarningHigh(&high) && unit().getIpdWarningLow(&low));
    EXPECT_EQ(high, 0xA);
    EXPECT_EQ(low, 0x5);
    // Cleared so that the following reader has to deliver the 300 itself.
    kmh = 0;
    EXPECT_TRUE(klubSpeedKmh(kmh)) << "the sensors' reader";
    EXPECT_EQ(kmh, 300);

    os::delay(3.5);
    // Once expired, the call returns false and also overwrites the output with 0, so the old speed
    // cannot linger in the caller's variable.
    EXPECT_FALSE(unit().getSpeedKmh(&kmh));
    EXPECT_EQ(kmh, 0);
    EXPECT_FALSE(klubSpeedKmh(kmh));
}

TEST_F(KlubOnBus, OnlyARealDateAndTimeIsTakenAndItRunsOutAfterTwoSeconds) {
    struct Case {
        Bytes bytes;
        bool taken;
        int year, month, day;
    };
    // The first two bytes are the year, high byte first: 07 E4 is 2020, and 00 14 is 20, read as
    // 2020 too. An impossible day, an hour of 24 or a month of 0 rejects the message as a whole,
    // date and time together.
    for (const Case& c :
         {Case{{0x07, 0xE3, 2, 29, 12, 0, 0}, false, 0, 0, 0},  // 2019 is no leap year
          Case{{0x07, 0xE4, 2, 29, 12, 30, 15}, true, 2020, 2, 29},
          Case{{0x00, 0x14, 3, 1, 0, 0, 0}, true, 2020, 3, 1},  // a year below 100 is 2000 on
          Case{{0x07, 0xE4, 3, 2, 24, 0, 0}, false, 0, 0, 0}, Case{{0x07, 0xE4, 0, 2, 1, 0, 0}, false, 0, 0, 0}}) {
        // Two seconds of validity, up to one until the check and a margin make 3.1 s. Without this
        // wait a rejected message would go unnoticed, since getDate would still succeed with the
        // previous date.
        os::delay(3.1);  // the last one runs out; the check runs once a second
        send(0x1416, c.bytes);
        datetime::CSDateTime date{0, 0};
        EXPECT_EQ(unit().getDate(&date), c.taken) << int(c.bytes[1]) << "-" << int(c.bytes[2]);
        if (c.taken) {
            EXPECT_EQ(date.day, os::dateToDayNumber(c.year, c.month, c.day));
            // For 12:30:15 this is 45015 seconds, or 45015000 ms since midnight.
            EXPECT_EQ(date.milliseconds, ((c.bytes[4] * 60u + c.bytes[5]) * 60u + c.bytes[6]) * 1000u);
        }
    }
}

TEST_F(KlubOnBus, CoordinatesGoToTheGpsManagerInRadiansAndUnchangedToTheMainLink) {
    // Both numbers come low byte first, latitude before longitude: 00 E1 F5 05 is 0x05F5E100. One
    // unit is 1e-8 radian, so the GPS manager has to show 1.0 and 2.0.
    const Bytes message{0x00, 0xE1, 0xF5, 0x05, 0x00, 0xC2, 0xEB, 0x0B};  // 1e8 and 2e8
    EXPECT_TRUE(mainFrames(0x18CD).empty());
    send(0x1417, message);
    // The retransmission goes through a thread of its own and over the main link, so it gets more
    // time than the decoding.
    os::delay(0.1);
    std::int32_t latitude = 0, longitude = 0;
    EXPECT_TRUE(unit().getCoordinates(&latitude, &longitude));
    EXPECT_EQ(latitude, 100000000);
    EXPECT_EQ(longitude, 200000000);
    sensors::GPSData fix = lastFix();
    EXPECT_EQ(fix.getSource(), sensors::GPSData::Klub);
    EXPECT_TRUE(fix.isValid());
    EXPECT_DOUBLE_EQ(fix.getLatitude(), 1.0);
    EXPECT_DOUBLE_EQ(fix.getLongitude(), 2.0);

    // The set bit is the top bit of the longitude, the last byte being its most significant. It
    // alone makes the coordinates invalid.
    const Bytes invalid{0, 0, 0, 0, 0, 0, 0, 0x80};
    send(0x1417, invalid);
    os::delay(0.1);
    EXPECT_TRUE(unit().isCoordinatesInvalid());
    EXPECT_FALSE(lastFix().isValid());
    const auto frames = mainFrames(0x18CD);
    // Exactly one frame for each message received. The assertion stops the test here, because the
    // lines below index both frames.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].data, message);
    EXPECT_EQ(frames[1].data, invalid) << "an invalid message is passed on as it is";
}

TEST_F(KlubOnBus, ValidCoordinatesRunOutAfterAMinuteWithOneInvalidFix) {
    send(0x1417, {1, 0, 0, 0, 1, 0, 0, 0});
    // 59 s is still within the minute. The 2.5 s added later go past it and past the next run of
    // the check.
    os::delay(59.0);
    EXPECT_TRUE(lastFix().isValid());
    EXPECT_FALSE(unit().isCoordinatesInvalid());
    os::delay(2.5);
    EXPECT_TRUE(unit().isCoordinatesInvalid());
    EXPECT_FALSE(lastFix().isValid());
    // The expiry itself is delivered as a fix, invalid but still marked with its source.
    EXPECT_EQ(lastFix().getSource(), sensors::GPSData::Klub);
}

TEST_F(KlubOnBus, TheTableAndTrainNumbersAreAskedInTurnEveryTwentySeconds) {
    // Id 2 asks for the table number and id 3 for the train number. They take turns, so each is
    // asked once in 40 s.
    peer.answer(2, 4711);
    peer.answer(3, 2345);
    os::delay(20.5);
    // The peer was attached in SetUp, so the list holds every query since then, and there must be
    // just one in the first period.
    EXPECT_EQ(peer.queries(), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(kernel::getTableNumber(), 4711);
    EXPECT_TRUE(kernel::tableNumberFromKlub().get());
    os::delay(20.0);
    EXPECT_EQ(peer.queries(), (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(kernel::getTrainNumber(), 2345);
    EXPECT_TRUE(kernel::trainNumberFromKlub().get());

    // Invalid answers clear the marks and leave the numbers; 0x7FFFFFFF is a train number.
    peer.answer(2, 0x7FFFFFFF);
    // The two numbers have different invalid values: 0x7FFFFFFF for the table number, 0xFFFF for
    // the train number.
    peer.answer(3, 0xFFFF);
    // 40 s covers one turn of each query, whichever of the two comes next.
    os::delay(40.0);
    EXPECT_EQ(kernel::getTableNumber(), 4711);
    EXPECT_EQ(kernel::getTrainNumber(), 2345);
    EXPECT_FALSE(kernel::tableNumberFromKlub().get());
    EXPECT_FALSE(kernel::trainNumberFromKlub().get());
    peer.answer(3, 0x7FFFFFFF);
    os::delay(40.0);
    EXPECT_EQ(kernel::getTrainNumber(), 0x7FFFFFFF);

    // An INPUT_DATA report is taken as an answer.
    send(0x142F, {2, 0, 0, 0x12, 0x34});
    // The value is sent high byte first after the id, so 00 00 12 34 gives 0x1234, taken at once
    // and without a query being open.
    EXPECT_EQ(kernel::getTableNumber(), 0x1234);
    EXPECT_TRUE(kernel::tableNumberFromKlub().get());

    // A query without an answer acts like an invalid one: the mark is cleared and the number
    // stays.
    peer.silence();
    os::delay(40.0);
    EXPECT_FALSE(kernel::tableNumberFromKlub().get());
    EXPECT_FALSE(kernel::trainNumberFromKlub().get());
    EXPECT_EQ(kernel::getTableNumber(), 0x1234);
}

TEST_F(KlubOnBus, AQueryTakesOnlyItsOwnSysDataAnswerWithinASecond) {
    // With the peer detached nobody answers, and the query has to use up its full second before it
    // fails.
    klubGateway.detach(&peer);
    std::uint32_t value = 0;
    const double before = os::time();
    EXPECT_FALSE(unit().querySysData(9, value));
    EXPECT_NEAR(os::time() - before, 1.0, 0.05);

    // The late answer sets the event; the next query resets it before asking, so it still waits for its own.
    send(0x1426, {9, 0, 0, 0, 1});
    // The answer with value 1 has arrived while no query was open. Taking it now would hand the
    // caller a stale value.
    EXPECT_FALSE(unit().querySysData(9, value));

    // INPUT_DATA never answers a query.
    peer.answer(9, 77);
    klubGateway.attach(&peer);
    // The peer now replies with the right id and value but in the other message, so the query must
    // still time out. The next lines restore the proper message and the same query succeeds.
    peer.answerCob = klubRpdo(0x142F);
    EXPECT_FALSE(unit().querySysData(9, value));
    peer.answerCob = klubRpdo(0x1426);
    EXPECT_TRUE(unit().querySysData(9, value));
    EXPECT_EQ(value, 77u);
}

TEST_F(KlubOnBus, SautValuesWrittenIntoTheDictionaryReachTheStoreTheDistanceMostSignificantByteFirst) {
    using canopen::dict::DataType;
    SautValueStore* store = SautValueStore::current();
    ASSERT_NE(store, nullptr);
    const std::uint8_t speed = 72;
    // The bytes are given in the order of the bus. Read as a native number on a little-endian
    // machine they would be 0x3412; the store has to make 0x1234 of them.
    const std::uint8_t distance[2] = {0x12, 0x34};
    EXPECT_EQ(klubLink().writeEntry(0x3404, 6, &speed, 1, DataType::U8), 0);
    EXPECT_EQ(klubLink().writeEntry(0x3404, 7, distance, 2, DataType::U16), 0);
    std::uint32_t value = 0;
    EXPECT_TRUE(store->getAllowedSpeed(value));
    EXPECT_EQ(value, 72u);
    EXPECT_TRUE(store->getDistance(value));
    EXPECT_EQ(value, 0x1234u);

    std::uint16_t back = 0;
    std::int32_t size = 0;
    EXPECT_EQ(klubLink().readEntry(0x3404, 7, &back, 2, &size, DataType::U16), 0);
    EXPECT_EQ(back, 0x1234) << "a read gives the value as it was taken";
}

TEST_F(KlubOnBus, EveryReceivedMessageIsCountedByName) {
    send(0x1410, mcoState(60, 0, 0, 4));
    send(0x1410, mcoState(60, 0, 0, 4));
    send(0x1411, Bytes(8, 0));
    // Three bytes are too few for a full message of eight like the one above, yet it is counted
    // all the same.
    send(0x1418, {1, 2, 3});
    const CCounters& counters = unit().statistics();
    EXPECT_EQ(counters.get("MCO_STATE_A"), 2);
    EXPECT_EQ(counters.get("MCO_STATE_B"), 1);
    EXPECT_EQ(counters.get("MM_COORD"), 1);
    EXPECT_EQ(counters.get("IPD_DATE"), 0);

    // The service menu's debug command counts the names in turn, in its own order, and starts again after 26.
    for (int i = 0; i < 3; ++i) unit().countNextMessage();
    // Three steps have added one each to the first three names: 2 became 3, 1 became 2 and 0
    // became 1. IPD_STATE_A comes later in that order and is still 0.
    EXPECT_EQ(counters.get("MCO_STATE_A"), 3);
    EXPECT_EQ(counters.get("MCO_STATE_B"), 2);
    EXPECT_EQ(counters.get("IPD_DATE"), 1);
    EXPECT_EQ(counters.get("IPD_STATE_A"), 0);
    // 24 more calls make 27, a full round of 26 names and one more. Every name has gained one, and
    // the first has gained two: 2 + 2 = 4.
    for (int i = 3; i < 27; ++i) unit().countNextMessage();
    EXPECT_EQ(counters.get("SAUT_STATE_B"), 1);
    EXPECT_EQ(counters.get("MM_COORD"), 2);
    EXPECT_EQ(counters.get("MCO_STATE_A"), 4) << "the 27th count is the first name's again";
}

}  // namespace
}  // namespace driver
