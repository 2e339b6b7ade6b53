// The brake unit's CAN modules and status records on the demo dictionary: the relay group and relay output, the
// output test patterns, the brake valve's code, the BDU key check, the brake-line signal and the brake device's
// state. Records in and out byte for byte.
#include "drivers/bdu/bdu_units.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "drivers/bdu/bdu_input_state.h"
#include "drivers/bdu/brd_unit_data.h"
#include "drivers/demo_node.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/section_state.h"
#include "drivers/macro/cmd_transmitter.h"
#include "drivers/macro/kkm_state.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// The unit drivers leave their state in the driver layer's singletons, which later tests of the process find: a
// process of its own.
KELVO_TEST_IN_OWN_PROCESS(BduUnits);
KELVO_TEST_IN_OWN_PROCESS(BrakeUnitData);

namespace driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the error codes in order of arrival and drops their texts. Tests compare counts, which
// grow over the whole test and are not reset between steps.
class Events final : public IDriverListener {
public:
    void evDriverCriticalError(int code, std::string) override { codes.push_back(code); }
    int count(int code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
    std::vector<int> codes;
};

// Fixture that joins the input module, the output module and the macro transmitter on the demo
// node. A test feeds records in with inputs() or receive() and reads what was sent in answer with
// relay() and macros(). The input side drives the output side, so one input record can lead
// straight to a relay record.
class BduUnits : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        // These singletons outlive a test, so timers, positions and faults left by the one before
        // are cleared before the modules are built.
        BduInputState::instance().reset();
        KkmPositionMonitor::instance().reset();
        EquipMon::instance().reset();
        SectionState::instance().setSection(1);
        transmitter = std::make_unique<cmdTransmitter>(*driver);
        transmitter->init();
        transmitter->publish();
        out = std::make_unique<BduOut>(*driver);
        in = std::make_unique<R300Input>(*driver);
        // Passes a plain pointer; the fixture still owns the output module, which therefore has to
        // outlive the input module.
        in->setOutput(out.get());
        out->init();
        in->init();
        out->publish();
        in->publish();
        registerListener(&events);
    }
    void TearDown() override {
        // The listener goes first, so no event reaches it while the modules are taken down. The
        // input module follows before the output module it points to.
        removeListener(&events);
        in.reset();
        out.reset();
        transmitter.reset();
        SectionState::instance().setSection(SectionState::kUndefined);
        DemoNode::TearDown();
    }
    /// An input record: the three input bytes, relay power and states, and the outputs' read-back.
    void inputs(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t power = 1, std::uint8_t relays = 0x3F,
                std::uint16_t outputs = 0) {
        // The outputs' read-back goes low byte first: 0x0801 becomes 01 08. With the defaults,
        // relay power is present and the relay group closed; 0x3E clears bit 0 of the relay
        // states, which means the group is open.
        receive(0x1430, {b0, b1, b2, power, relays, static_cast<std::uint8_t>(outputs),
                         static_cast<std::uint8_t>(outputs >> 8)});
    }
    // Returns the relay records sent since the test began, not just the newest, so an expected
    // list also proves that nothing was repeated.
    std::vector<Bytes> relay() { return sentOn(0x1831); }
    // Nothing runs the transmitter in the background here, so the queue is emptied by hand before
    // the sent macros are read. Like relay(), it returns the whole history.
    std::vector<Bytes> macros() {
        while (transmitter->waiting() > 0) transmitter->step();
        return sentOn(0x1835);
    }

    Events events;
    std::unique_ptr<cmdTransmitter> transmitter;
    std::unique_ptr<BduOut> out;
    std::unique_ptr<R300Input> in;
};

TEST_F(BduUnits, TheRelayGroupOpensAndClosesOnceAndTheRelayFollowsThePowers) {
    inputs(0, 0, 0x84);
    EXPECT_TRUE(isConnected());
    EXPECT_TRUE(events.codes.empty()) << "the group starts closed";
    EXPECT_TRUE(relay().empty()) << "the relay is switched only on a change";

    inputs(0, 0, 0x84, 1, 0x3E);
    EXPECT_FALSE(isConnected());
    EXPECT_EQ(events.count(3), 1);

    inputs(0, 0, 0x84, 1, 0x3F);
    // The same record again: the relay must not be sent a second time.
    inputs(0, 0, 0x84, 1, 0x3F);
    EXPECT_TRUE(isConnected());
    EXPECT_EQ(events.count(3), 1) << "closing raises no event";
    EXPECT_EQ(relay(), (std::vector<Bytes>{{0xFF}})) << "both powers present, key sound: on once";

    // Byte 0 of this record is the diagnostic power. The relay needs it as well as the relay power
    // from the input record, so its loss alone switches the relay off.
    receive(0x143A, {0x00});
    EXPECT_EQ(relay().back(), Bytes{0x00}) << "no diagnostic power: off, though relay power is there";
    EXPECT_EQ(getBduOutputs(), 0);
    inputs(0, 0, 0x84, 1, 0x3F, 0x0801);
    EXPECT_EQ(getBduOutputs(), 0x0801);
}

TEST_F(BduUnits, TheDiagnosticIsAskedForByAnEmptyRemoteFrameEveryTwoSecondsWhileSyncsCome) {
    const std::uint32_t id = rpdoId(0x143A);
    ASSERT_EQ(id, 0x195u);
    in->run();
    // Requests sent before the watch starts are left out of the count.
    std::size_t seen = can->sentOn(id).size();
    std::vector<double> asked;
    // Steps the clock in 50 ms pieces, with or without a SYNC in each, and notes the time whenever
    // a new request has appeared. The times are therefore up to one step late, which is why the
    // gaps are compared with a tolerance of 0.06 s.
    const auto watch = [&](double seconds, bool sync) {
        for (const double end = os::time() + seconds; os::time() < end;) {
            if (sync) can->receive(0x80, {});
            os::delay(0.05);
            if (const std::size_t now = can->sentOn(id).size(); now > seen) {
                asked.push_back(os::time());
                seen = now;
            }
        }
    };
    watch(7.0, true);
    ASSERT_EQ(asked.size(), 3u);
    for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_NEAR(asked[i] - asked[i - 1], 2.0, 0.06);
    for (const canopen::CanObj& frame : can->sentOn(id)) {
        EXPECT_TRUE(frame.rtr);
        EXPECT_EQ(frame.candata.len, 0) << "not the record's 1 byte";
    }
    asked.clear();
    // Without SYNC one request may still slip through at the change-over; a two-second period
    // running on by itself would bring about three in 7 s.
    watch(7.0, false);
    EXPECT_LE(asked.size(), 1u) << "each request waits for a SYNC";
}

// Input 1 set, input 2 clear, output 1 on: the key disagrees.
TEST_F(BduUnits, AFaultyKeyKeepsTheRelayOff) {
    // Bits 0 and 1 of the first byte are inputs 1 and 2, and bit 0 of the read-back is output 1.
    // This record starts the key's timer; the same one 2.1 s later finds the disagreement lasting
    // and raises the fault.
    inputs(0x01, 0, 0x84, 1, 0x3F, 0x0001);
    os::delay(2.1);
    inputs(0x01, 0, 0x84, 1, 0x3F, 0x0001);
    EXPECT_FALSE(equipMon::isBduOk());
    EXPECT_EQ(events.count(7), 1);
    EXPECT_TRUE(relay().empty()) << "input 2 clear: the relay is left as it is";
    EXPECT_TRUE(macros().empty()) << "the circuits are connected";

    inputs(0x01, 0, 0x84, 1, 0x3E, 0x0001);  // the group opens; the key's timer starts again
    const auto sent = macros();
    ASSERT_EQ(sent.size(), 2u) << "output 1 on with the circuits open: the key is told to open";
    EXPECT_EQ(sent.front(), (Bytes{1, 1, 4, 0, 0, 0, 0, 0}));

    // Input 1 is clear now, so the key is not checked in this record, but the fault found earlier
    // still stands and blocks the relay.
    inputs(0x00, 0, 0x84, 1, 0x3E, 0x0001);
    EXPECT_TRUE(relay().empty()) << "both powers present with the group open, but the key is faulty";

    os::delay(2.1);
    inputs(0x01, 0, 0x84, 1, 0x3E, 0x0001);
    EXPECT_EQ(events.count(7), 2) << "a lasting disagreement is raised again after each new timer";

    // Agreement clears the fault in the very record that shows it; no waiting time applies in this
    // direction.
    inputs(0x03, 0, 0x84, 1, 0x3E, 0x0001);
    EXPECT_TRUE(equipMon::isBduOk()) << "input 2 follows output 1 again";
}

// The opposite disagreement to the test above: input 2 is set though output 1 is off. Here the
// relay is actively switched off, whereas with input 2 clear it is left alone.
TEST_F(BduUnits, TheKeyHoldingTheCircuitsClosedByItselfOpensTheRelay) {
    inputs(0x03, 0, 0x84, 1, 0x3F, 0x0000);  // input 2 set, output 1 off
    os::delay(1.0);
    // If this record stopped the timer, the last one would only start it again and the key would
    // still be good. The fault therefore shows that 1.0 + 1.2 s were counted through.
    inputs(0x00, 0, 0x84, 1, 0x3F, 0x0000);  // input 1 clear: the timer neither runs nor stops
    os::delay(1.2);
    inputs(0x03, 0, 0x84, 1, 0x3F, 0x0000);
    EXPECT_FALSE(equipMon::isBduOk()) << "2.2 s since the timer started";
    EXPECT_EQ(relay(), (std::vector<Bytes>{{0x00}}));
    EXPECT_NE(EquipMon::instance().print().find("\n"), std::string::npos);
}

// 255 is the code that sends: five calls with it, five records, low byte first. The first step
// leads from none to output 0, 0x0001. The next goes to output 1, and with 201 before the step to
// output 2 both are sent together: 0x0002 + 0x0004 = 0x0006. 252 selects everything, 0xFFFF. After
// 251, 7 and -1 the selection is none again, 0x1000.
TEST_F(BduUnits, TheRollingTestSelectsMasksAndWritesOutputs) {
    out->rollingTest(255);
    out->rollingTest(1);
    out->rollingTest(255);
    out->rollingTest(1);
    out->rollingTest(201);
    out->rollingTest(1);
    out->rollingTest(255);
    out->rollingTest(252);
    out->rollingTest(255);
    out->rollingTest(251);
    out->rollingTest(7);
    out->rollingTest(-1);
    out->rollingTest(255);
    EXPECT_EQ(sentOn(0x1830),
              (std::vector<Bytes>{{0x00, 0x10}, {0x01, 0x00}, {0x06, 0x00}, {0xFF, 0xFF}, {0x00, 0x10}}))
        << "12 is none: 1 << 12; one step from 12 gives 0";
}

// The valve's code of section index 0 lies in bits 18, 20, 22, 23 of the inputs (byte 2 bits 2, 4, 6, 7).
TEST_F(BduUnits, TheBrakeValveCodeSettlesItsSectionAndHoldsThroughShortGaps) {
    auto position = [] { return sensors::theKkmSensor().position(); };
    // For index 0 the four bits weigh 1, 4, 16 and 32. 0x84 sets bits 2 and 7: 1 + 32 = 33.
    inputs(0, 0, 0x84);  // 33: running
    EXPECT_EQ(position(), sensors::kkm::Running);
    EXPECT_TRUE(events.codes.empty()) << "the pass that settles the section raises nothing";
    // 0xD0 sets bits 4, 6 and 7: 4 + 16 + 32 = 52.
    inputs(0, 0, 0xD0);  // 52: service
    EXPECT_EQ(position(), sensors::kkm::Service);
    inputs(0, 0, 0x00);
    os::delay(9.0);
    // An empty record inside the gap does not start it anew: 9.0 + 1.1 s together pass the 10 s.
    inputs(0, 0, 0x00);
    EXPECT_EQ(position(), sensors::kkm::Service) << "a gap of under 10 s keeps the position";
    os::delay(1.1);
    inputs(0, 0, 0x00);
    EXPECT_EQ(position(), sensors::kkm::NoData);
}

TEST_F(BduUnits, BothSectionsValidLeavesTheValveUndetermined) {
    // 33 for index 0 (bits 18, 23) and 3 for index 1 (bits 18, 19): both valid.
    for (int i = 0; i < 3; ++i) {
        // Repeating the record does not help: while both readings are valid, neither section is
        // chosen and no position is given.
        inputs(0, 0, 0x8C);
        EXPECT_EQ(sensors::theKkmSensor().position(), sensors::kkm::NoData);
    }
    inputs(0, 0, 0x1C);  // index 0 gives 5, index 1 gives 7: neither valid
    // Bits 2 and 3 only: 1 for index 0, which is no valid code, and 1 + 2 = 3 for index 1. With a
    // single valid reading left, the section can be settled.
    inputs(0, 0, 0x0C);  // index 0 gives 1, index 1 gives 3 (running)
    EXPECT_EQ(sensors::theKkmSensor().position(), sensors::kkm::Running) << "section index 1 translates 3 to 33";
}

TEST_F(BduUnits, TheBrakeLineBitRaisesItsEventOnTheRisingEdgeOnly) {
    // Bit 2 of the first byte is the brake-line signal. The second record, 0.6 s later, outlasts
    // the sensor's filter but is no new edge, so the event count stays at one.
    inputs(0x04, 0, 0x84);
    os::delay(0.6);
    inputs(0x04, 0, 0x84);
    EXPECT_EQ(events.count(6), 1);
    EXPECT_TRUE(sensors::theMiscSensor().isTM()) << "the sensor has the value, after its own 0.5 s filter";
    // The sensor drops the signal at once, without the delay it has when rising. This also makes
    // the bit's next appearance a true rising edge, so the missing event below is due to the
    // section alone.
    inputs(0x00, 0, 0x84);
    EXPECT_FALSE(sensors::theMiscSensor().isTM());
    SectionState::instance().setSection(SectionState::kUndefined);
    inputs(0x04, 0, 0x84);
    EXPECT_EQ(events.count(6), 1) << "no section: no signal handlers";
}

// Adds the brake device's record and the combined valve state to the modules of the base fixture,
// since the resulting position needs both. kkm is stopped before the data and the base modules go.
class BrakeUnitData : public BduUnits {
protected:
    void SetUp() override {
        BduUnits::SetUp();
        data = std::make_unique<BrdUnitData>(*driver);
        data->init();
        kkm.publish();
    }
    void TearDown() override {
        kkm.stop();
        data.reset();
        BduUnits::TearDown();
    }
    std::unique_ptr<BrdUnitData> data;
    KkmState kkm;
};

TEST_F(BrakeUnitData, TheRecordOfTheSectionInUseGivesTheBrakeDevicesState) {
    // Byte 0 holds flags, byte 1 the signal in bit 1, and byte 2 the state code; 1 is braking.
    receive(0x14A5, {0x00, 0x02, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(kkm.state(), condevs::PneumoBrkState::Braking);
    EXPECT_TRUE(sensors::theMiscSensor().isBduSignal());

    // Code 4 would change the state, but bit 3 of the flags makes the record's state void. The
    // signal in byte 1 does not depend on that bit.
    receive(0x14A5, {0x08, 0x00, 4, 0, 0, 0, 0, 0});
    EXPECT_EQ(kkm.state(), condevs::PneumoBrkState::Braking) << "bit 3: not taken";
    EXPECT_FALSE(sensors::theMiscSensor().isBduSignal()) << "the signal is passed on all the same";

    receive(0x14A5, {0x02, 0x00, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(kkm.stateEX().flag1, 1) << "code 0 keeps the state, the flags are taken";
    EXPECT_EQ(kkm.state(), condevs::PneumoBrkState::Braking);

    // If this record were taken, flag1 would fall to 0. Instead section 1's last record is
    // evaluated once more: code 0 and flag 1, so nothing changes.
    receive(0x14A6, {0x00, 0x00, 3, 0, 0, 0, 0, 0});
    EXPECT_EQ(kkm.state(), condevs::PneumoBrkState::Braking) << "section 2's record: section 1's is read again";
    EXPECT_EQ(kkm.stateEX().flag1, 1);

    SectionState::instance().setSection(2);
    receive(0x14A6, {0x00, 0x00, 6, 0, 0, 0, 0, 0});
    EXPECT_EQ(kkm.state(), condevs::PneumoBrkState::Release);
    EXPECT_EQ(kkm.stateEX().flag1, 0);

    SectionState::instance().setSection(SectionState::kUndefined);
    receive(0x14A6, {0x00, 0x00, 4, 0, 0, 0, 0, 0});
    EXPECT_EQ(kkm.state(), condevs::PneumoBrkState::Release) << "no section: nothing";
}

// With the relay group closed the control devices are connected and the BDU's position counts.
TEST_F(BrakeUnitData, TheResultingPositionCombinesTheValveAndTheBdu) {
    namespace kkmp = sensors::kkm;
    kkm.init();
    inputs(0, 0, 0x84);  // the valve in running, the group closed
    ASSERT_TRUE(condevs::isconnected());
    // source is 1 when the valve decides and 2 when the BDU does. The valve stays in running
    // throughout the loop, so codes 1 to 3 win over it; code 4 asks for nothing beyond running and
    // leaves the valve as the source.
    struct Case {
        std::uint8_t code;
        kkmp::Position expected;
        int source;
    };
    for (const Case& c : {Case{1, kkmp::Service, 2}, Case{2, kkmp::LapWithFeed, 2}, Case{3, kkmp::Release, 2},
                          Case{4, kkmp::Running, 1}}) {
        receive(0x14A5, {0, 0, c.code, 0, 0, 0, 0, 0});
        EXPECT_EQ(kkm.resultingPos(), c.expected) << int(c.code);
        EXPECT_EQ(kkm.resultingPosSource(), c.source) << int(c.code);
    }
    // Back to code 1, service, so that the valve's emergency has a real demand to outrank.
    receive(0x14A5, {0, 0, 1, 0, 0, 0, 0, 0});
    // 0x50 sets bits 4 and 6: 4 + 16 = 20.
    inputs(0, 0, 0x50);  // 20: emergency
    EXPECT_EQ(kkm.resultingPos(), kkmp::Emergency) << "the valve's stronger position decides";
    EXPECT_EQ(kkm.resultingPosSource(), 1);
    inputs(0, 0, 0x50, 1, 0x3E);  // open: the BDU counts as running
    // The same code 1 that made the BDU the source in the loop no longer counts with the group
    // open.
    receive(0x14A5, {0, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(kkm.resultingPosSource(), 1);
}

}  // namespace
}  // namespace driver
