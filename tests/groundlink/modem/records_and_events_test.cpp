// The timetable frame's layout and times, the event server's delivery rules (order, duplicates, removal, a throwing
// listener, nested events) and its store.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "groundlink/modem/sched_records.h"
#include "groundlink/modem/sim_event_server.h"
#include "kernel/logs/log_stream.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(EventServer);

namespace groundlink {
namespace {

// Bytes 3 to 5 form the code as 0xE9 + 0xB5 * 256 + 0x0C * 65536 = 233 + 46336 + 786432 = 833001.
// The pack check then requires the same eight bytes back, so both directions keep one byte order.
TEST(SchedFrame, TheStationCodeIsThreeBytesLeastSignificantFirst) {
    const SchedFrame f = SchedFrame::unpack({7, 2, 5, 0xE9, 0xB5, 0x0C, 14, 35});
    EXPECT_EQ(f.schedNumber, 7);
    EXPECT_EQ(f.index, 2);
    EXPECT_EQ(f.count, 5);
    EXPECT_EQ(f.esr, 833001u);
    EXPECT_EQ(f.hours, 14);
    EXPECT_EQ(f.minutes, 35);
    EXPECT_EQ(f.pack(), (SchedFrame::Bytes{7, 2, 5, 0xE9, 0xB5, 0x0C, 14, 35}));
    EXPECT_FALSE(f.hasNoTime());
    // Hours and minutes of 88 mark a frame without a time; 14:35 above must not count as one.
    EXPECT_TRUE(SchedFrame::unpack({1, 1, 2, 0, 0, 0, 88, 88}).hasNoTime());
}

// 0:00 would come out as 0 seconds, which is reserved for "no time", so it becomes 1.0. Other
// times are plain sums: 10:30 gives 10 * 3600 + 30 * 60 = 37800.
TEST(SchedTime, MidnightIsOneSecondSoThatZeroMeansNoTime) {
    for (const auto& [h, m, seconds] : {std::tuple{0, 0, 1.0}, {0, 1, 60.0}, {10, 30, 37800.0}, {23, 59, 86340.0}})
        EXPECT_DOUBLE_EQ((SchedTime{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m)}.toSeconds()), seconds)
            << h << ":" << m;
}

/// Records every event it gets under its name, and may throw or raise an event once.
struct Recorder : ISimEventListener {
    // The log is held by reference: several recorders write into one vector, which shows the order
    // between them. The vector must outlive them.
    Recorder(std::vector<std::string>& into, std::string label) : log(into), name(std::move(label)) {}
    void onSimEvent(int event) override {
        // Logged before any throw or nested event, so the entry stands even when this call does
        // not return normally.
        log.push_back(name + ":" + std::to_string(event));
        if (event == throwOn) {
            // The three kinds are a C string, a std::exception and an int, which is neither.
            if (throwKind == 0) throw "bad record";
            if (throwKind == 1) throw std::runtime_error("broken list");
            throw 42;
        }
        // Re-enters the server while it is still delivering. nested must differ from nestOn, or
        // the recorder would raise the same event again without end.
        if (event == nestOn) CSimEventServer::instance()->_informListeners(nested);
    }
    std::vector<std::string>& log;
    std::string name;
    int throwOn = -1;
    int throwKind = 0;
    int nestOn = -1;
    int nested = 0;
};

class EventServer : public ::testing::Test {
protected:
    void TearDown() override {
        // The server is a singleton and outlives the fixture. Recorders left registered would be
        // dangling pointers in the next test; removing one that was never added does no harm.
        for (Recorder* r : {&a, &b, &c}) server->removeListener(r);
    }
    CSimEventServer* server = CSimEventServer::instance();
    // Declared before the recorders, which refer to it, so it is also destroyed after them.
    std::vector<std::string> log;
    Recorder a{log, "a"}, b{log, "b"}, c{log, "c"};
};

TEST_F(EventServer, ListenersGetEachEventOnceInTheOrderOfRegistration) {
    server->addListener(&b);
    server->addListener(&a);
    // The second registration of b neither doubles its delivery nor moves it behind a.
    server->addListener(&b);
    server->_informListeners(31);
    EXPECT_EQ(log, (std::vector<std::string>{"b:31", "a:31"}));

    log.clear();
    server->removeListener(&c);  // not registered: nothing changes
    server->removeListener(&b);
    server->_informListeners(5);
    EXPECT_EQ(log, (std::vector<std::string>{"a:5"}));
}

TEST_F(EventServer, AThrowingListenerEndsThatEventOnlyAndTheLogNamesWhatWasThrown) {
    logs::get(logs::Sim).setThreshold(logs::All);
    for (Recorder* r : {&a, &b, &c}) server->addListener(r);
    struct Case {
        int kind;
        const char* logged;
    };
    for (const Case& k : {Case{0, "catch: bad record"}, {1, "catch: broken list"}, {2, "catch: unknown"}}) {
        kelvo::test::LogCapture capture;
        log.clear();
        b.throwOn = 12;
        b.throwKind = k.kind;
        server->_informListeners(12);
        // b logs the event and then throws, so c, registered after it, does not get event 12.
        EXPECT_EQ(log, (std::vector<std::string>{"a:12", "b:12"})) << k.logged;
        EXPECT_NE(capture.text().find(std::string("!! Exception: CSimEventServer::_informListeners ") + k.logged),
                  std::string::npos)
            << capture.text();
        log.clear();
        // b throws on 12 only, so 13 shows that all three are still registered after the
        // exception.
        server->_informListeners(13);
        EXPECT_EQ(log, (std::vector<std::string>{"a:13", "b:13", "c:13"})) << "the next event reaches everyone";
    }
}

TEST_F(EventServer, ANestedEventReachesEveryoneBeforeTheOuterOneGoesOn) {
    for (Recorder* r : {&a, &b, &c}) server->addListener(r);
    b.nestOn = 12;
    b.nested = 20;
    server->_informListeners(12);
    EXPECT_EQ(log, (std::vector<std::string>{"a:12", "b:12", "a:20", "b:20", "c:20", "c:12"}));
}

TEST_F(EventServer, AListenerAddedInsideACallGetsTheNextEvent) {
    struct Adder : ISimEventListener {
        // Event 2 adds the listener a second time, but a duplicate is ignored and the log holds
        // a:2 once.
        void onSimEvent(int) override { CSimEventServer::instance()->addListener(other); }
        ISimEventListener* other = nullptr;
    } adder;
    adder.other = &a;
    server->addListener(&adder);
    server->_informListeners(1);
    EXPECT_TRUE(log.empty());
    server->_informListeners(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a:2"}));
    // TearDown removes only a, b and c; this local listener must go before its scope ends.
    server->removeListener(&adder);
}

TEST_F(EventServer, TheStoreStartsEmptyAndKeepsWhatEachSetterTakes) {
    EXPECT_TRUE(server->getSchedule().empty());
    EXPECT_EQ(server->getModemVersion(), "");
    EXPECT_EQ(server->getArrivalFrame(), SchedFrame{});
    EXPECT_EQ(server->getDriverRecord(), SimListRecord{});
    EXPECT_EQ(server->getTrainInfo1(), Payload{});
    EXPECT_EQ(server->getSvltrLoc(), CSimEventServer::SvltrLoc{});
    EXPECT_EQ(server->getDataStates(), SimDataStates{});

    server->setDataStates({1, 5, 7, 9, 2, 200, 3, 4});
    // Counted from 0, bytes 1, 2, 5 and 3 are kept, in that order: 5, 7, 200, 9.
    EXPECT_EQ(server->getDataStates(), (SimDataStates{5, 7, 200, 9}));
    server->setSvltrLoc({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(server->getSvltrLoc(), (CSimEventServer::SvltrLoc{1, 2, 3, 4, 5})) << "bytes 5 to 7 are not kept";
    server->setCoachRecord(SimListRecord::fromPayload({3, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(server->getCoachRecord().number, 3);
    EXPECT_EQ(server->getCoachRecord().toPayload(), (Payload{3, 10, 11, 12, 13, 14, 15, 16}));
    server->setSchedule({SchedStation{833001, true, 1.0, 600.0, 17, "A"}});
    ASSERT_EQ(server->getSchedule().size(), 1u);
    EXPECT_EQ(server->getSchedule()[0].esr, 833001u);
}

TEST_F(EventServer, TheFacadeReachesTheSameServer) {
    addListener(&a);
    informListeners(33);
    removeListener(&a);
    informListeners(34);
    EXPECT_EQ(log, (std::vector<std::string>{"a:33"}));
}

}  // namespace
}  // namespace groundlink
