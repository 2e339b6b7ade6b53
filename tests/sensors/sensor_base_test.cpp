/*
 * Checks how a sensor passes events to its listeners, how the ring buffer keeps and returns
 * records, and how the system-wide emulation switch reaches the single sensors. In the listener
 * tests the listeners append their name and the event code to one shared log, so its contents show
 * who was called and in what order. A listener can also carry an action, which lets a test throw
 * or change the registration in the middle of an event.
 */
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kernel/logs/log_registry.h"
#include "kernel/logs/log_stream.h"
#include "sensors/base/cicl_bufer.h"
#include "sensors/base/sensor.h"
#include "sensors/fake_neighbours.h"
#include "sensors/sensors.h"
#include "support/fixture.h"

namespace {

using kelvo::test::EventLog;
using kelvo::test::FakeNeighbours;

/// A sensor that raises whatever the test asks.
struct TestSensor : sensors::Sensor {
    explicit TestSensor(sensors::Neighbours& world) : Sensor(world) {}
    void raise(int code) { _informListeners(code); }
};

struct Listener final : sensors::ISensorListener {
    explicit Listener(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    void onSensorEvent(int code) override {
        // The entry is written before the action runs, so a listener that throws still leaves its
        // trace: event 3 logs b3 although b throws.
        log.push_back(name + std::to_string(code));
        if (action) action();
    }
    std::vector<std::string>& log;
    std::string name;
    std::function<void()> action;
};

struct SensorListeners : testing::Test {
    FakeNeighbours world;
    TestSensor sensor{world};
    // Declared before the listeners because they keep a reference to it; it is therefore destroyed
    // after them.
    std::vector<std::string> log;
    Listener a{log, "a"}, b{log, "b"}, c{log, "c"};
};

TEST_F(SensorListeners, ARepeatedRegistrationIsCalledOnce) {
    EXPECT_TRUE(sensor.addListener(&a));
    EXPECT_FALSE(sensor.addListener(&a));
    sensor.addListener(&b);
    sensor.raise(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));
}

TEST_F(SensorListeners, AThrowingListenerEndsThatEventOnlyAndIsLogged) {
    std::ostringstream out;
    logs::CLogRegistry::instance().addSink(out, false);
    logs::get(logs::App).setThreshold(logs::Info);
    for (auto* l : {&a, &b, &c}) sensor.addListener(l);
    b.action = [] { throw std::runtime_error("bad listener"); };
    sensor.raise(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a3", "b3"}));
    EXPECT_NE(out.str().find("!! Exception: Sensor::_informListeners catch: bad listener"), std::string::npos)
        << out.str();
    // An int does not derive from std::exception and carries no message, so the logged text ends
    // in "unknown".
    b.action = [] { throw 42; };
    sensor.raise(4);
    EXPECT_NE(out.str().find("!! Exception: Sensor::_informListeners catch: unknown"), std::string::npos);
    b.action = nullptr;
    sensor.raise(5);
    // Entries of the two earlier events are still in the log, so only the last three are compared.
    // c5 shows that c stayed registered although b's exceptions cut it off before.
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), (std::vector<std::string>{"a5", "b5", "c5"}));
    // The registry was given a local stream, which must be taken out before the test returns and
    // destroys it.
    logs::CLogRegistry::instance().removeSink(out);
}

TEST_F(SensorListeners, AListenerMayRemoveItselfOrAnotherDuringItsCall) {
    for (auto* l : {&a, &b, &c}) sensor.addListener(l);
    a.action = [&] { sensor.removeListener(&a); };
    b.action = [&] { sensor.removeListener(&c); };
    // In event 2, a removes itself, yet b must still get its turn. b then removes c before c is
    // reached, so there is no c2. In event 7 only b is left, and removing c again has no effect.
    sensor.raise(2);
    sensor.raise(7);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "b2", "b7"}));
}

TEST(RingBuffer, KeepsTheNewestRecordsInArrivalOrder) {
    sensors::CCiclBufer<int> buffer(20);
    EXPECT_TRUE(buffer.toArray().empty());
    // Capacity is 20, so records 21 to 25 overwrite 1 to 5 and the buffer holds 6 to 25.
    for (int i = 1; i <= 25; ++i) buffer.put(i);
    EXPECT_EQ(buffer.count(), 20u);
    std::vector<int> expected;
    for (int i = 6; i <= 25; ++i) expected.push_back(i);
    EXPECT_EQ(buffer.toArray(), expected);
    EXPECT_EQ(buffer.get(0), 6);  // the oldest, once wrapped
    EXPECT_EQ(buffer.get(19), 25);
}

TEST(RingBuffer, BeforeWrappingCopiesOnlyWhatWasWritten) {
    sensors::CCiclBufer<int> buffer(20);
    for (int i = 1; i <= 3; ++i) buffer.put(i);
    EXPECT_EQ(buffer.toArray(), (std::vector<int>{1, 2, 3}));
}

TEST(RingBuffer, RefusesAnEmptyBufferAndAnIndexBeyondItsCapacity) {
    sensors::CCiclBufer<int> buffer(20);
    try {
        buffer.get(0);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CCiclBufer::get {empty !}");
    }
    // One record is stored first, so the next call cannot fail for emptiness and the index check
    // is what answers. Valid indices for this capacity end at 19.
    buffer.put(1);
    try {
        buffer.get(20);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CCiclBufer::get {invalid index < buf size}");
    }
}

using SystemEmulation = kelvo::test::Fixture;

TEST_F(SystemEmulation, GivesEverySensorItsEmulatedDefaults) {
    EventLog events;
    sensors::addListener(&events);
    // Set before emulation is switched on, so that the later check of x shows the switch leaves
    // the coordinate alone.
    sensors::dps::setX(1500.0, false);
    sensors::setEmulation(true);
    EXPECT_TRUE(sensors::isEmulation());
    EXPECT_EQ(sensors::pressure::Plin(consts::OwnSection), 520000.0);
    EXPECT_EQ(sensors::voltage::Ucat(), 24000.0);
    EXPECT_EQ(sensors::alsn::light(), sensors::alsn::Green);
    EXPECT_EQ(sensors::kkm::position(), sensors::kkm::Running);
    EXPECT_TRUE(sensors::misc::isEmulation() && sensors::current::setEmulation(true));
    EXPECT_EQ(sensors::dps::x(), 1500.0);
    EXPECT_EQ(events.codes, (std::vector<int>{3, 1}));  // the voltage at every call, the light on its change
    sensors::setEmulation(false);
    EXPECT_FALSE(sensors::isEmulation() || sensors::pressure::isEmulation() || sensors::alsn::isEmulation());
    EXPECT_EQ(sensors::voltage::Ucat(), 24000.0);  // until a driver writes a new value
    // The listener is a local object and must be unregistered before it goes out of scope, or the
    // sensors would keep a dangling pointer.
    sensors::removeListener(&events);
}

}  // namespace
