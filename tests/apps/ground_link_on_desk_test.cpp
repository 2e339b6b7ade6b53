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
#include "drivers/layer/driver_facade.h"
#include "facades/groundlink.h"
#include "groundlink/modem/in_device.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/sim_event_server.h"
#include "host/ground_link.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "sensors/positioning/gps_manager.h"
#include "ui/core/message_box.h"
#include "ui/core/user_interface.h"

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
        std::string printed;
        const auto failure = test::playScript(cab, script, "ground", printed);
        ASSERT_FALSE(failure) << failure->line.text << ": " << failure->reason << "\n" << printed;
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

/// The schedule answers that the output side holds right after each timetable frame was taken, and the events.
class AnswerLog final : public groundlink::ISimEventListener {
public:
    AnswerLog() { groundlink::addListener(this); }
    ~AnswerLog() override { groundlink::removeListener(this); }
    void onSimEvent(int event) override {
        os::Lock guard(_lock);
        _events.push_back(event);
        if (event != groundlink::evSchedArrivalFrame && event != groundlink::evSchedDepartureFrame) return;
        std::uint8_t answer = 0;
        groundlink::getScheduleState(answer);
        _answers.push_back(answer);
    }
    std::vector<int> answers() const {
        os::Lock guard(_lock);
        return _answers;
    }
    void clear() {
        os::Lock guard(_lock);
        _answers.clear();
        _events.clear();
    }
    int count(int event) const {
        os::Lock guard(_lock);
        return static_cast<int>(std::ranges::count(_events, event));
    }

private:
    mutable os::CMutex _lock{"AnswerLog"};
    std::vector<int> _answers;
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

    const GroundBytes ready = *ground.server.last("OZEMB_READY_A");
    EXPECT_EQ(ready[1], 7) << "the last received timetable";
    EXPECT_EQ(ready[2], 0) << "taken";
    EXPECT_EQ(ready[0] >> 6, 2) << "the timetable comes from the modem";
    EXPECT_EQ((*ground.server.last("RES_A"))[1], 7);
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
    EXPECT_EQ((*ground.server.last("RES_A"))[1], 5) << "the shown number";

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
    EXPECT_NE((*ground.server.last("RES_A"))[0] & 0x08, 0) << "the timetable asked for again";
    EXPECT_FALSE(std::filesystem::exists("../data/SchedEos.dat"));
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

}  // namespace
}  // namespace host
