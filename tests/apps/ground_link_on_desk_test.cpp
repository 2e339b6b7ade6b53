// The ground link through the whole system on the desk: the stand drives the train, and the simulated ground data
// modem with its ground server is the only node on the system's own CAN link. The server sends what a test tells it
// and the test reads what the system sent it; everything on simulated time.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/wizard_script.h"
#include "canopen/node/icanopen.h"
#include "controller/settings/controller_settings.h"
#include "drivers/layer/driver_facade.h"
#include "facades/groundlink.h"
#include "groundlink/modem/in_device.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/modem/sim_event_server.h"
#include "groundlink/timetable/sim_schedule.h"
#include "groundlink/train_data/sim_data.h"
#include "host/ground_link.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/script.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "sensors/positioning/gps_manager.h"
#include "support/own_process.h"
#include "ui/core/message_box.h"
#include "ui/core/user_interface.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(GroundLinkOnDesk);
KELVO_TEST_IN_OWN_PROCESS(ReceptionTestOnDesk);

namespace host {
namespace {

using rig::GroundBytes;

class GroundLinkOnDesk : public ::testing::Test {
protected:
    void SetUp() override {
        _previous = std::filesystem::current_path();
        installGroundLink(_installation.home() / "data");
        std::filesystem::current_path(_installation.programDirectory());
    }
    void TearDown() override {
        system.reset();
        std::filesystem::current_path(_previous);
    }
    void start() { system = std::make_unique<RunningSystem>(); }
    void play(const std::string& script) {
        std::ostringstream printed;
        ScriptRunner runner(
            cab, [] { return true; }, printed);
        runner.withGroundServer(ground);
        const auto failure = runner.run(parseScript(script, "ground"));
        ASSERT_FALSE(failure) << failure->line.text << ": " << failure->reason << "\n" << printed.str();
    }
    void throughTheWizard() { play(std::string(test::kThroughTheWizard)); }
    /// The messages of one kind that the server received, with their program times.
    std::vector<rig::GroundHeard> heard(std::string_view kind) { return ground.server.heard(kind); }

    Installation _installation = Installation::freshDemoCopy();
    std::filesystem::path _previous;
    GroundLinkRig ground;
    std::unique_ptr<RunningSystem> system;
    LibraryCab cab;
};

/// CRC-16 of the ground protocol's energy block: polynomial 0x1021 from 0, most significant bit first.
std::uint16_t crc16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

/// The energy blocks of a run of "COUNTER" frames: each block's bytes as the frames carry them (seven a frame), from
/// its frame 0 on.
struct EnergyBlock {
    double time;
    std::vector<int> numbers;  ///< the frame numbers, in order
    GroundBytes bytes;
};
std::vector<EnergyBlock> energyBlocks(const std::vector<rig::GroundHeard>& frames) {
    std::vector<EnergyBlock> blocks;
    for (const auto& f : frames) {
        if (f.data[0] == 0 || blocks.empty()) blocks.push_back({f.time, {}, {}});
        blocks.back().numbers.push_back(f.data[0]);
        blocks.back().bytes.insert(blocks.back().bytes.end(), f.data.begin() + 1, f.data.end());
    }
    return blocks;
}

std::string hex(const GroundBytes& bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) text += fmt::format("{}{:02X}", text.empty() ? "" : " ", b);
    return text;
}

/// The schedule answers that the output side holds right after each timetable frame was taken, and the events; with
/// each answer what else the system held then: the frame, the modem's speed, the link.
class AnswerLog final : public groundlink::ISimEventListener {
public:
    struct Taken {
        bool arrival;
        groundlink::SchedFrame frame;
        double speed;  ///< km/h
        bool alive;
    };
    AnswerLog() { groundlink::addListener(this); }
    ~AnswerLog() override { groundlink::removeListener(this); }
    void onSimEvent(int event) override {
        os::Lock guard(_lock);
        _events.push_back(event);
        const bool arrival = event == groundlink::evSchedArrivalFrame;
        if (!arrival && event != groundlink::evSchedDepartureFrame) return;
        std::uint8_t answer = 0;
        groundlink::getScheduleState(answer);
        _answers.push_back(answer);
        const auto* server = groundlink::CSimEventServer::instance();
        _taken.push_back({arrival, arrival ? server->getArrivalFrame() : server->getDepartureFrame(),
                          groundlink::gpsSpeed(), groundlink::modemLinkState().alive});
    }
    std::vector<int> answers() const {
        os::Lock guard(_lock);
        return _answers;
    }
    std::vector<Taken> taken() const {
        os::Lock guard(_lock);
        return _taken;
    }
    void clear() {
        os::Lock guard(_lock);
        _answers.clear();
        _taken.clear();
        _events.clear();
    }
    int count(int event) const {
        os::Lock guard(_lock);
        return static_cast<int>(std::ranges::count(_events, event));
    }

private:
    mutable os::CMutex _lock{"AnswerLog"};
    std::vector<int> _answers;
    std::vector<Taken> _taken;
    std::vector<int> _events;
};

/// Whether one of the driver's ten newest messages has the caption and holds the text (code page 1251).
bool messaged(std::string_view caption, std::string_view text) {
    for (int i = 0; i < 10; ++i) {
        const ui::CUIMessageRecord m = ui::UserInterface::getMessage(i);
        if (m.caption.find(caption) != std::string::npos && m.text.find(text) != std::string::npos) return true;
    }
    return false;
}

using rig::GroundStop;
constexpr rig::GroundTime kXX = rig::kNoGroundTime;

/// Five stations of the demo line from 08:30 on, the clock standing at 08:00 when the route has loaded.
std::vector<GroundStop> fiveStations() {
    return {{861205, kXX, {8, 30}},
            {862107, {8, 48}, {8, 48}},
            {863009, {9, 8}, {9, 18}},
            {864301, {9, 41}, {9, 41}},
            {865118, {10, 3}, kXX}};
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(GroundLinkOnDesk, WithoutARouteTheReadinessAndTheMotionGoOutEverySecondAndTheRequestsEveryFifthStep) {
    start();
    play("expect \"система автоведения\" 120\nwait 30\n");
    const auto ready = heard("OZEMB_READY_A");
    const auto travel = heard("TRAVEL_A");
    const auto res = heard("RES_A");
    ASSERT_GE(ready.size(), 25u);
    for (std::size_t i = 1; i < ready.size(); ++i)
        EXPECT_NEAR(ready[i].time - ready[i - 1].time, 1.0, 0.01) << "step " << i;
    for (const auto& r : ready) EXPECT_EQ(hex(r.data), "43 00 01 01 01 00 01 00") << "at " << r.time << " s";
    // The stand shows a green cab signal (code 4) from the start.
    ASSERT_EQ(travel.size(), ready.size());
    for (const auto& t : travel) EXPECT_EQ(hex(t.data), "00 00 00 00 08 00 00 00") << "at " << t.time << " s";
    // "RES_A" at the output's steps 6, 11, 16 ...: nothing is asked for without a route.
    ASSERT_GE(res.size(), 5u);
    EXPECT_NEAR(res[0].time - ready[0].time, 5.0, 0.01);
    for (std::size_t i = 1; i < res.size(); ++i) EXPECT_NEAR(res[i].time - res[i - 1].time, 5.0, 0.01);
    for (const auto& r : res) EXPECT_EQ(hex(r.data), "00 00 00 00 00 00 00 00");
    for (const char* none : {"BLCK_A", "TRAVEL_ALT", "COUNTER", "TRAIN_A"})
        EXPECT_EQ(ground.server.count(none), 0u) << none << " before the route";
}

TEST_F(GroundLinkOnDesk, WithARouteTheStatusBlockPositionAndEnergyReportsFollowTheTrain) {
    start();
    throughTheWizard();
    const double routeAt = os::time();
    play("wait 80\n");
    const auto ready = heard("OZEMB_READY_A");
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(ready.back().data[0], 0x43) << "ready, manual driving, no schedule driving, no distributed traction";
    EXPECT_EQ(ready.back().data[7], 0x80) << "the route database is constructed";
    // The block position and the coordinate go out at every step once the route is there.
    const auto afterRoute = [&](std::string_view kind) {
        const auto all = heard(kind);
        return std::count_if(all.begin(), all.end(), [&](const auto& h) { return h.time > routeAt + 2.0; });
    };
    const auto steps = afterRoute("OZEMB_READY_A");
    EXPECT_GE(steps, 75);
    EXPECT_EQ(afterRoute("BLCK_A"), steps);
    EXPECT_EQ(afterRoute("TRAVEL_ALT"), steps);
    const auto train = heard("TRAIN_A");
    ASSERT_FALSE(train.empty()) << "the train message at the minute tick";
    EXPECT_GT(train[0].time - ready[0].time, 60.0);
    EXPECT_LT(train[0].time - ready[0].time, 62.0);

    // Moving off under automatic driving, and stopping at the first stop of the default run.
    play(std::string(test::kStartThePretripTest) + R"(expect "ПТ   ПРОЙДЕН" 120
expect "ТЯГИ ПРОЙДЕН" 120
key back back back
expect "НАЖМИТЕ ПУСК" 30
key start
until v > 5 120
until v < 0.5 14400
wait 5
)");
    const auto blocks = energyBlocks(heard("COUNTER"));
    std::vector<int> reasons;
    for (const auto& b : blocks) {
        ASSERT_EQ(b.numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})) << "at " << b.time;
        ASSERT_EQ(b.bytes.size(), 98u);
        EXPECT_EQ(b.bytes[0], 0x5D) << "93 bytes";
        EXPECT_EQ(b.bytes[1], 0x00);
        const std::uint16_t crc = crc16(b.bytes.data(), 91);
        EXPECT_EQ(b.bytes[91], crc & 0xFF) << "at " << b.time;
        EXPECT_EQ(b.bytes[92], crc >> 8) << "at " << b.time;
        EXPECT_EQ(GroundBytes(b.bytes.begin() + 93, b.bytes.end()), GroundBytes(5, 0xFF)) << "frame 13's tail";
        reasons.push_back(b.bytes[2]);
    }
    ASSERT_FALSE(blocks.empty());
    // The first step on the route still finds the controller's start in shunting mode; the next one in manual driving.
    EXPECT_NEAR(blocks[0].time, routeAt, 1.5) << "reported with the first step on the route";
    ASSERT_GE(reasons.size(), 2u);
    EXPECT_EQ(reasons[0], 2);
    EXPECT_EQ(reasons[1], 3);
    const auto at = [&](int reason) { return std::ranges::find(reasons, reason) != reasons.end(); };
    EXPECT_TRUE(at(6)) << "automatic driving without schedule driving";
    EXPECT_TRUE(at(4)) << "moving off";
    EXPECT_TRUE(at(5)) << "stopping";
    EXPECT_TRUE(at(1)) << "the first periodic report";
    EXPECT_NEAR(blocks[std::ranges::find(reasons, 1) - reasons.begin()].time, heard("SOFTWARE")[0].time, 0.01);
    // The twenty-minute tick: software, loaded data, database and the periodic energy report.
    // The twenty-minute tick is looked at with the minute tick, both counted from the program's start.
    for (const char* kind : {"SOFTWARE", "LOAD_DATA", "DB"}) {
        const auto sent = heard(kind);
        ASSERT_GE(sent.size(), 2u) << kind;
        EXPECT_GT(sent[0].time, 1200.0) << kind;
        EXPECT_LT(sent[0].time, 1200.0 + 61.0) << kind;
        for (std::size_t i = 1; i < sent.size(); ++i) {
            EXPECT_GT(sent[i].time - sent[i - 1].time, 1200.0) << kind;
            EXPECT_LT(sent[i].time - sent[i - 1].time, 1200.0 + 61.0) << kind;
        }
    }
    std::string trail;
    for (std::size_t i = 0; i < blocks.size(); ++i) trail += fmt::format("{:.1f}:{} ", blocks[i].time, reasons[i]);
    std::cout << "energy reports (program s: reason): " << trail << "\n"
              << "SOFTWARE " << hex(heard("SOFTWARE")[0].data) << ", DB " << hex(heard("DB")[0].data) << "\n";
}

TEST_F(GroundLinkOnDesk, UnansweredStartRequestsCloseAfterMoreThan122Seconds) {
    start();
    throughTheWizard();
    play("wait 150\n");
    const auto res = heard("RES_A");
    const auto asked = std::ranges::find_if(res, [](const auto& r) { return r.data[0] == 0x28; });
    ASSERT_NE(asked, res.end()) << "the schedule and the train data asked for";
    const auto closed = std::find_if(asked, res.end(), [](const auto& r) { return r.data[0] == 0; });
    ASSERT_NE(closed, res.end());
    // The readiness shows each second what the requests' answers are: 98 while the train data are asked for, 4 (not
    // found) once the requests have closed.
    const auto ready = heard("OZEMB_READY_A");
    const auto opened = std::ranges::find_if(ready, [](const auto& r) { return r.data[4] == 98; });
    ASSERT_NE(opened, ready.end());
    const auto ended = std::find_if(opened, ready.end(), [](const auto& r) { return r.data[4] != 98; });
    ASSERT_NE(ended, ready.end());
    std::cout << "requests open from " << opened->time << " s to " << ended->time << " s; RES_A 0x28 from "
              << asked->time << " s, 0 from " << closed->time << " s\n";
    EXPECT_GT(ended->time - opened->time, 122.0);
    EXPECT_LE(ended->time - opened->time, 123.5) << "closed at the first step after 122 s";
    EXPECT_EQ(ended->data[2], 4) << "schedule: not found";
    EXPECT_EQ(ended->data[4], 4) << "train data: not found";
    EXPECT_LE(closed->time - ended->time, 5.01) << "the next RES_A asks for nothing";
}

TEST_F(GroundLinkOnDesk, AModemSilentForTwoSecondsIsReportedLostAndAnOldVersionIsNamed) {
    start();
    play("expect \"система автоведения\" 120\nwait 5\n");

    groundlink::InDevice* in = driver::LorkIODevice::in();
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(groundlink::modemLinkState().alive);
    std::uint8_t code = 99;
    EXPECT_TRUE(in->modemStatusCode(code));
    EXPECT_EQ(code, 0);

    ground.modem.setSilent(true);
    play("wait 1\n");
    EXPECT_TRUE(groundlink::modemLinkState().alive) << "the last report is less than 2 s old";
    play("wait 1\n");
    EXPECT_FALSE(groundlink::modemLinkState().alive);
    EXPECT_FALSE(in->modemStatusCode(code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(in->modemStatusText(), std::string("Нет связи с\nGPRS модемом"_cp));

    ground.modem.setVersion(std::array<std::uint8_t, 4>{5, 7, 0, 0});
    ground.modem.setSilent(false);
    play("wait 2\n");
    EXPECT_TRUE(groundlink::modemLinkState().alive);
    EXPECT_EQ(in->versionText(), "5.7.0.0");
    EXPECT_FALSE(in->modemStatusCode(code));
    EXPECT_EQ(code, 8);
}

TEST_F(GroundLinkOnDesk, TheModemsSatellitePositionReachesTheGpsManagerAsSourceOne) {
    start();
    play("expect \"система автоведения\" 120\n");
    ground.modem.setLocation(std::pair<std::int32_t, std::uint32_t>{97302000, 60000000});
    play("wait 2\n");
    sensors::GPSData fix;
    sensors::GPSManager::getData(fix);
    EXPECT_EQ(fix.getSource(), 1u);
    EXPECT_TRUE(fix.isValid());
    EXPECT_DOUBLE_EQ(fix.getLatitude(), 0.97302);
    EXPECT_DOUBLE_EQ(fix.getLongitude(), 0.6);

    ground.modem.setLocation(std::pair<std::int32_t, std::uint32_t>{97302000, 0x80000001u});
    play("wait 2\n");
    sensors::GPSManager::getData(fix);
    EXPECT_EQ(fix.getSource(), 1u);
    EXPECT_FALSE(fix.isValid()) << "bit 31 of the longitude word";
}

TEST_F(GroundLinkOnDesk, AValidTimetableIsCheckedStoredAndApplied) {
    start();
    throughTheWizard();
    play("wait 130\n");  // the start requests have closed
    AnswerLog log;
    ground.server.sendTimetable(7, fiveStations());
    play("wait 5\n");
    // Each frame in sequence answers 100 + its index (200 + for departures), its list's last frame the list's end;
    // the timetable's last frame runs the check, which takes it (0).
    EXPECT_EQ(log.answers(), (std::vector<int>{2, 102, 103, 104, 100, 2, 202, 203, 204, 0}));
    EXPECT_EQ(log.count(groundlink::evChangePerfSch), 1) << "the route's stations took the times";
    EXPECT_TRUE(messaged(" Поезд"_cp, "Выполн Расп обновлено"_cp));

    const std::string file = fileText("../data/SchedEos.dat");
    std::cout << "SchedEos.dat:\n" << file << "SchedEos.crc: " << fileText("../data/SchedEos.crc") << "\n";
    EXPECT_TRUE(file.starts_with("ver3.0\r\n")) << file;
    EXPECT_NE(file.find("\r\n5\r\n7\t101\t0\t30600\tx\r\n"), std::string::npos) << "five stations from 08:30";
    EXPECT_EQ(std::ranges::count(file, 'x'), 5) << file;
    std::ifstream stored("../data/SchedEos.dat", std::ios::binary);
    std::string check = fileText("../data/SchedEos.crc");
    check.erase(check.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(std::to_string(util::crc16Stream(stored)), check);

    const GroundBytes ready = ground.server.last("OZEMB_READY_A").value();
    EXPECT_EQ(ready[1], 7) << "the last received timetable";
    EXPECT_EQ(ready[2], 0) << "taken";
    EXPECT_EQ(ready[0] >> 6, 2) << "the timetable comes from the modem";
    EXPECT_EQ(ground.server.last("RES_A").value()[1], 7);
}

// The modem carries a burst back to back, one frame a millisecond, each after a speed report whose speed counts the
// burst's frames: a receiver that takes frame k while the speed reads k has kept pace with both.
TEST_F(GroundLinkOnDesk, ABurstOfTwoHundredStationsReachesTheReceiverWholeAndInOrderWhileTheSpeedKeepsComing) {
    start();
    throughTheWizard();
    play("wait 130\n");  // the start requests have closed
    constexpr int kStations = 200;
    std::string burst = "ground burst timetable 11";
    for (int i = 1; i <= kStations; ++i) {
        const std::string at = fmt::format("{:02}:{:02}", 9 + i / 60, i % 60);
        burst += fmt::format(" {} {} {}", 700000 + i, at, at);
    }
    AnswerLog log;
    const double sent = os::time();
    play(burst + "\nwait 3\n");

    const std::vector<AnswerLog::Taken> taken = log.taken();
    ASSERT_EQ(taken.size(), 2u * kStations);
    for (int k = 0; k < 2 * kStations; ++k) {
        const AnswerLog::Taken& t = taken[static_cast<std::size_t>(k)];
        const bool arrival = k < kStations;
        const int index = arrival ? k + 1 : k + 1 - kStations;
        ASSERT_EQ(t.arrival, arrival) << "frame " << k + 1 << " of the burst";
        ASSERT_EQ(t.frame.index, index) << "frame " << k + 1 << " of the burst";
        ASSERT_EQ(t.frame.count, kStations);
        ASSERT_EQ(t.frame.esr, 700000u + static_cast<std::uint32_t>(index));
        ASSERT_EQ(t.speed, k + 1) << "the speed report before frame " << k + 1 << " was taken, the next one not yet";
        ASSERT_TRUE(t.alive) << "frame " << k + 1;
    }
    // Both lists ended in sequence, and the check ran on the whole timetable: none of its stations is on the route.
    const std::vector<int> a = log.answers();
    ASSERT_EQ(a.size(), 2u * kStations);
    EXPECT_EQ(a[kStations - 2], (100 + kStations - 1) % 256) << "the answer is one byte";
    EXPECT_EQ(a[kStations - 1], 100) << "the arrival list's end";
    EXPECT_EQ(a[2 * kStations - 2], (200 + kStations - 1) % 256);
    EXPECT_EQ(a.back(), 18);
    groundlink::SchedFrameCounters counters;
    groundlink::SimSchedule::instance()->getLastFrames(counters);
    EXPECT_EQ(counters.arrivalFrame, kStations);
    EXPECT_EQ(counters.arrivalFrames, kStations);
    EXPECT_EQ(counters.departureFrame, kStations);

    // The system's own reports kept their second through the burst.
    std::vector<double> ready;
    for (const auto& r : heard("OZEMB_READY_A"))
        if (r.time > sent - 2.0) ready.push_back(r.time);
    ASSERT_GE(ready.size(), 4u);
    for (std::size_t i = 1; i < ready.size(); ++i) EXPECT_NEAR(ready[i] - ready[i - 1], 1.0, 0.01) << "at " << ready[i];
}

TEST_F(GroundLinkOnDesk, TimetablesThatDoNotFitAreRefusedWithTheirCodeAndChangeNothing) {
    start();
    throughTheWizard();
    play("wait 130\n");
    AnswerLog log;
    struct Seen {
        std::string what;
        std::vector<int> answers;
        int expected;
    };
    std::vector<Seen> seen;
    const auto send = [&](std::string what, int expected, auto frames) {
        log.clear();
        frames();
        play("wait 5\n");
        seen.push_back({std::move(what), log.answers(), expected});
    };

    auto reversed = fiveStations();
    std::ranges::reverse(reversed);
    for (auto& stop : reversed) std::swap(stop.arrival, stop.departure);
    send("reversed", 22, [&] { ground.server.sendTimetable(5, reversed); });
    EXPECT_TRUE(messaged("Получено расписание"_cp, "Противоположн.напр."_cp));
    play("wait 5\n");
    EXPECT_EQ(ground.server.last("RES_A").value()[1], 5) << "the shown number";

    send("one station on the route", 18, [&] {
        ground.server.sendTimetable(6, {{861205, kXX, {8, 30}}, {999999, {9, 0}, kXX}});
    });
    EXPECT_TRUE(messaged("", "Не совпадает маршрут"_cp));
    auto four = fiveStations();
    four.pop_back();
    four.back().departure = kXX;
    send("lists of 4 and 5", 20, [&] {
        ground.server.sendTimetableList(true, 9, four);
        ground.server.sendTimetableList(false, 9, fiveStations());
    });
    auto badMinutes = fiveStations();
    badMinutes[2].arrival = {10, 75};
    send("10:75", 5, [&] { ground.server.sendTimetable(10, badMinutes); });
    EXPECT_FALSE(std::filesystem::exists("../data/SchedEos.dat")) << "nothing refused is stored";

    // A lost frame rejects the timetable and asks for it again; the departure list that came whole stays, and the
    // resent timetable's arrival list completes it.
    send("a frame lost", 19, [&] {
        ground.server.sendTimetableList(true, 8, fiveStations(), {4});
        ground.server.sendTimetableList(false, 8, fiveStations());
    });
    EXPECT_NE(ground.server.last("RES_A").value()[0] & 0x08, 0) << "the timetable asked for again";
    EXPECT_FALSE(std::filesystem::exists("../data/SchedEos.dat"));
    // A timetable file that cannot be written (a folder stands in its place) answers 57; the next copy is checked
    // and written anew once the place is free.
    std::filesystem::create_directory("../data/SchedEos.dat");
    send("the file cannot be written", 57, [&] { ground.server.sendTimetable(8, fiveStations()); });
    std::filesystem::remove("../data/SchedEos.dat");
    send("resent", 0, [&] { ground.server.sendTimetable(8, fiveStations()); });
    const std::string stored = fileText("../data/SchedEos.dat");
    EXPECT_FALSE(stored.empty());
    send("the same number again", 17, [&] { ground.server.sendTimetable(8, fiveStations()); });
    EXPECT_EQ(fileText("../data/SchedEos.dat"), stored);
    for (const auto& s : seen) {
        std::string trail;
        for (int a : s.answers) trail += " " + std::to_string(a);
        std::cout << s.what << ":" << trail << "\n";
        EXPECT_NE(std::ranges::find(s.answers, s.expected), s.answers.end()) << s.what << ":" << trail;
    }
}

/// The demo's default train as the train-information system describes it: 70 coaches of kind 600 (type 6, four axles),
/// 57 t and one conventional car each, 3990 t in all (the default's 4000 t within 500 kg a coach).
rig::GroundTrain demoTrain(std::uint8_t coaches = 70) {
    rig::GroundTrain t;
    t.trainNumber = 2001;
    t.coaches = coaches;
    t.length = static_cast<std::uint16_t>(14 * coaches);
    t.weight = static_cast<std::uint16_t>(57 * coaches);
    t.axles = static_cast<std::uint16_t>(4 * coaches);
    return t;
}
std::vector<rig::GroundCoach> demoCoaches(std::size_t coaches = 70) {
    return std::vector<rig::GroundCoach>(coaches, {600, 57, 1.0, false});
}

/// The check value in a ".crc" file matches its data file.
void expectMatchingCheck(const std::filesystem::path& data, const std::filesystem::path& check) {
    std::ifstream in(data, std::ios::binary);
    std::string stored = fileText(check);
    stored.erase(stored.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(std::to_string(util::crc16Stream(in)), stored) << data;
}

TEST_F(GroundLinkOnDesk, AMatchingCompositionIsTakenIntoTheTrainAndStored) {
    start();
    throughTheWizard();
    play("wait 5\n");
    const std::string before = fileText("../data/Train.dat");
    ground.server.sendComposition(demoTrain(), 5, demoCoaches());
    play("wait 10\n");
    EXPECT_TRUE(messaged("Внимание!"_cp, "Обновл.ПоВагон.Загрузка"_cp));
    const std::string train = fileText("../data/Train.dat");
    EXPECT_NE(train, before);
    // The train keeps the length and mass that matched; its coaches are the received ones: type 6 (kind 600), a load
    // of 57 t less the wagon's own 22 t, one conventional car.
    EXPECT_TRUE(train.starts_with("ver 9.0\r\n980\r\n4000\r\n70\r\n")) << train.substr(0, 80);
    std::size_t coaches = 0;
    for (auto at = train.find("\r\n6\t35\t1\tg"); at != std::string::npos; at = train.find("\r\n6\t35\t1\tg", at + 1))
        ++coaches;
    EXPECT_EQ(coaches, 70u) << train.substr(0, 200);
    const std::string stored = fileText("../data/TrainSim.dat");
    EXPECT_TRUE(stored.starts_with("5\r\n")) << stored.substr(0, 200);
    expectMatchingCheck("../data/TrainSim.dat", "../data/TrainSim.crc");
    EXPECT_EQ(controller::getTrainDataState(), 5);
    play("wait 6\n");
    EXPECT_EQ(ground.server.last("RES_A").value()[4], 5) << "the list's id";
    EXPECT_EQ(ground.server.last("OZEMB_READY_A").value()[4], 0) << "the train answer";
}

TEST_F(GroundLinkOnDesk, ACompositionWhoseFileCannotBeWrittenAnswers19AndTheResendIsWritten) {
    start();
    throughTheWizard();
    play("wait 5\n");
    std::filesystem::create_directory("../data/TrainSim.dat");  // a folder in the file's place
    ground.server.sendComposition(demoTrain(), 5, demoCoaches());
    play("wait 10\n");
    EXPECT_EQ(ground.server.last("OZEMB_READY_A").value()[4], 19);
    EXPECT_FALSE(messaged("Внимание!"_cp, "Обновл.ПоВагон.Загрузка"_cp));
    std::filesystem::remove("../data/TrainSim.dat");
    ground.server.sendComposition(demoTrain(), 5, demoCoaches());
    play("wait 10\n");
    EXPECT_TRUE(std::filesystem::is_regular_file("../data/TrainSim.dat"));
    expectMatchingCheck("../data/TrainSim.dat", "../data/TrainSim.crc");
    EXPECT_EQ(ground.server.last("OZEMB_READY_A").value()[4], 0);
    EXPECT_TRUE(messaged("Внимание!"_cp, "Обновл.ПоВагон.Загрузка"_cp));
}

TEST_F(GroundLinkOnDesk, AMismatchingCompositionLeavesTheTrainAndIsRemindedOfLater) {
    start();
    throughTheWizard();
    play("wait 5\n");
    const std::string before = fileText("../data/Train.dat");
    ground.server.sendComposition(demoTrain(60), 6, demoCoaches(60));
    play("wait 10\n");
    EXPECT_FALSE(messaged("Внимание!"_cp, "Обновл.ПоВагон.Загрузка"_cp));
    EXPECT_EQ(fileText("../data/Train.dat"), before);
    EXPECT_EQ(controller::getTrainDataState(), 2);
    play("wait 1800\n");
    EXPECT_TRUE(messaged("Поезд"_cp, "Обновите состав"_cp));
}

TEST_F(GroundLinkOnDesk, ALostCoachRecordAsksForTheTrainDataAgain) {
    start();
    throughTheWizard();
    play("wait 130\n");  // the start requests have closed
    ASSERT_EQ(ground.server.last("RES_A").value()[0] & 0x20, 0);
    ground.server.sendComposition(demoTrain(), 5, demoCoaches(), {3});
    play("wait 10\n");
    EXPECT_NE(ground.server.last("RES_A").value()[0] & 0x20, 0) << "the train data asked for again";
    EXPECT_EQ(ground.server.last("OZEMB_READY_A").value()[4], 98);
}

TEST_F(GroundLinkOnDesk, TheDriverAndTheLimitsListAreTakenAndALowerListNumberIsRefused) {
    start();
    throughTheWizard();
    play("wait 5\n");
    ground.server.sendDriver(1234, "ИВАНОВ И.И"_cp);
    ground.server.sendLimits(9, {{1000, 2, 1250, 1, 0, 40}, {1500, 4, 1750, 3, 1, 45}, {2000, 6, 2250, 5, 2, 50}});
    play("wait 8\n");
    groundlink::SimData* data = groundlink::SimData::instance();
    ASSERT_NE(data, nullptr);
    const groundlink::SimDriverInfo driver = data->getDriverInfo();
    EXPECT_EQ(driver.tableNumber, 1234u);
    EXPECT_EQ(driver.id, 1);
    EXPECT_EQ(driver.nameText(), "ИВАНОВ И.И"_cp);
    const groundlink::SimLimits limits = data->getLimits();
    EXPECT_EQ(limits.number, 9u);
    ASSERT_EQ(limits.count, 3);
    EXPECT_EQ(limits.entries[1].kmBegin, 1500);
    EXPECT_EQ(limits.entries[2].speed, 50);
    const GroundBytes res = ground.server.last("RES_A").value();
    EXPECT_EQ(res[2], 1) << "the driver record's id";
    EXPECT_EQ(res[5], 9) << "the limits list's number";

    ground.server.sendLimits(5, {{3000, 9, 3250, 9, 1, 60}});
    play("wait 3\n");
    const groundlink::SimLimits after = data->getLimits();
    EXPECT_EQ(after.number, 9u) << "a lower list number is refused";
    EXPECT_EQ(after.count, 3);
    EXPECT_EQ(after.entries[0].kmBegin, 1000);
}

/// The ground's data-reception test: the fixed driver record, the nine coaches, the nine limits and the eight-row
/// timetable that the system compares with its own copies.
void sendReceptionTest(rig::GroundServer& server, std::uint8_t otherMinutesAt = 0) {
    server.sendLimits(3, {{1000, 2, 1250, 1, 0, 40},
                          {1500, 4, 1750, 3, 1, 45},
                          {2000, 6, 2250, 5, 2, 50},
                          {2500, 8, 2750, 7, 0, 55},
                          {3000, 9, 3250, 9, 1, 60},
                          {3500, 7, 3750, 8, 2, 70},
                          {4000, 5, 4250, 6, 0, 80},
                          {4500, 3, 4750, 4, 0, 90},
                          {5000, 1, 7000, 2, 0, 100}});
    server.sendDriver(groundlink::kTestDriverTable, groundlink::kTestDriverName);
    rig::GroundTrain train;
    train.coaches = 9;
    server.sendComposition(train, 9,
                           {{200, 70, 0.71, false},
                            {5500, 75, 0.91, false},
                            {922, 80, 1.11, false},
                            {5793, 85, 1.31, false},
                            {600, 90, 1.41, false},
                            {982, 95, 1.51, false},
                            {5366, 100, 1.61, false},
                            {5361, 105, 1.71, false},
                            {5620, 25, 1.81, true}});
    std::vector<GroundStop> rows{{833001, {9, 15}, {9, 20}},   {833042, {10, 5}, {10, 11}},
                                 {833302, {11, 20}, {11, 30}}, {833463, {12, 25}, {12, 30}},
                                 {833590, {14, 15}, {14, 40}}, {833552, {19, 16}, {19, 25}},
                                 {833606, {20, 0}, {20, 30}},  {833961, {23, 50}, {23, 55}}};
    if (otherMinutesAt != 0) rows[otherMinutesAt - 1].arrival.minutes += 1;
    server.sendInterleavedTimetable(1, rows);
}

class ReceptionTestOnDesk : public GroundLinkOnDesk {
protected:
    /// The driver asks for the test once the start requests have closed; the modem reports every data kind as
    /// being fetched (6), which starts it.
    void startTheTest() {
        start();
        throughTheWizard();
        play("wait 130\n");
        groundlink::OutDevice* out = driver::LorkIODevice::out();
        ASSERT_NE(out, nullptr);
        out->setTestRequest(true);
        rig::GroundModemStates states;
        states.schedule = states.driver = states.limits = states.train = rig::GroundModemStates::kSearching;
        ground.modem.setStates(states);
        play("wait 3\n");
        ASSERT_EQ(groundlink::SimData::instance()->getDataTestState(), 8);
        ASSERT_EQ(groundlink::SimSchedule::instance()->getMode(), groundlink::SimSchedule::Mode::Test);
    }
    /// The modem's data states back to normal, which ends the test.
    void endTheTest() {
        ground.modem.setStates({});
        play("wait 5\n");
    }
};

TEST_F(ReceptionTestOnDesk, TheGroundsTestDataPassTheTest) {
    startTheTest();
    if (HasFatalFailure()) return;
    sendReceptionTest(ground.server);
    play("wait 10\n");
    endTheTest();
    groundlink::SimData* data = groundlink::SimData::instance();
    EXPECT_EQ(data->getDataTestState(), 5);
    EXPECT_EQ(data->getTestAnswers(), (std::array<std::int32_t, 3>{254, 254, 254}));
    EXPECT_EQ(groundlink::SimSchedule::instance()->getTestState(), groundlink::SimSchedule::TestState::Passed);
    EXPECT_EQ(groundlink::SimSchedule::instance()->getMode(), groundlink::SimSchedule::Mode::Normal);
}

TEST_F(ReceptionTestOnDesk, ATestTimetableFrameWithOtherMinutesFailsTheTimetablesTest) {
    startTheTest();
    if (HasFatalFailure()) return;
    sendReceptionTest(ground.server, 3);
    play("wait 10\n");
    endTheTest();
    EXPECT_EQ(groundlink::SimSchedule::instance()->getTestState(), groundlink::SimSchedule::TestState::Failed);
    EXPECT_EQ(groundlink::SimSchedule::instance()->getMode(), groundlink::SimSchedule::Mode::Normal);
    EXPECT_EQ(groundlink::SimData::instance()->getDataTestState(), 5) << "the driver and coach data were right";
}

TEST_F(ReceptionTestOnDesk, AfterTheTimeOutRealDataAreTakenAgain) {
    startTheTest();
    if (HasFatalFailure()) return;
    play("wait 250\n");  // nothing comes
    groundlink::SimData* data = groundlink::SimData::instance();
    EXPECT_EQ(data->getDataTestState(), 2);
    EXPECT_EQ(data->getTestAnswers()[0], 253);
    EXPECT_EQ(data->getTestAnswers()[1], 253);
    EXPECT_EQ(groundlink::SimSchedule::instance()->getTestState(), groundlink::SimSchedule::TestState::Stopped);
    EXPECT_EQ(groundlink::SimSchedule::instance()->getMode(), groundlink::SimSchedule::Mode::Normal);

    endTheTest();
    AnswerLog log;
    ground.server.sendTimetable(7, fiveStations());
    ground.server.sendComposition(demoTrain(), 5, demoCoaches());
    play("wait 15\n");
    EXPECT_EQ(log.answers().back(), 0) << "the timetable is taken";
    EXPECT_TRUE(messaged("Внимание!"_cp, "Обновл.ПоВагон.Загрузка"_cp));
}

}  // namespace
}  // namespace host
