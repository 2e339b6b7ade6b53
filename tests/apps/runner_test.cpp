// The script player against a cab of our own whose screen and train follow program time.
#include "host/runner.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace host {
namespace {

// Program time moves only in `advance`, and position, speed, traction, screen, sounds and valve
// are functions of it, so a script that waits 100 s takes no real time and runs the same way
// again. A test sets the public fields and lambdas before playing a script, then reads `posted`,
// `connections` and `tailAnswering` to see what the runner asked of the cab. With nothing set, the
// train stands at 0 m before a blank screen.
class FakeCab final : public Cab {
public:
    void postKey(ui::Key key) override { posted.push_back({_time, key}); }
    // The extra 20 µs builds up with every call, so after a wait the clock never reads exactly the
    // sum of the seconds asked for. The tests therefore compare times with a tolerance or with a
    // bound on one side.
    void advance(double seconds) override { _time += seconds + 20e-6; }  // a wait ends a little late
    double time() override { return _time; }
    double x() override { return xAt(_time); }
    double v() override { return vAt(_time); }
    double traction() override { return tractionAt(_time); }
    // The first match in list order is returned, so `stations` has to be in ascending order to
    // give the nearest station ahead. A station exactly at `x` still counts as ahead.
    std::optional<double> stationAhead(double x) override {
        for (const double s : stations)
            if (s >= x) return s;
        return std::nullopt;
    }
    // Buffer stops that lie behind `x` are no longer reported, just as if the line had none; at
    // exactly `x` they still are.
    std::optional<double> stopLimitAhead(double x) override {
        return bufferStops && *bufferStops >= x ? bufferStops : std::nullopt;
    }
    std::array<std::string, kScreenRows> screen() override { return screenAt(_time); }
    // The list is cumulative: it holds all the sounds played up to now and a call removes nothing
    // from it. The runner itself has to remember which sounds it has already found.
    std::vector<std::uint16_t> sounds() override {
        std::vector<std::uint16_t> played;
        for (const auto& [t, code] : soundTimes)
            if (t <= _time) played.push_back(code);
        return played;
    }
    void connectDevices(bool on) override { connections.push_back(on); }
    std::optional<std::string> setTailUnitAnswering(bool on) override {
        // Without a valve function the base class answers, and its answer is what makes "tail
        // silent" fail with "the train has no tail unit". Nothing is recorded in `tailAnswering`
        // in that case.
        if (!tailValveAt) return Cab::setTailUnitAnswering(on);
        tailAnswering.push_back(on);
        return std::nullopt;
    }
    std::optional<int> tailUnitValve() override {
        return tailValveAt ? std::optional(tailValveAt(_time)) : std::nullopt;
    }
    bool automatic() override { return automaticDriving; }
    double trainMass() override { return mass; }
    std::optional<double> gradeAt(double) override { return grade; }

    struct Posted {
        double time;
        ui::Key key;
    };
    std::vector<Posted> posted;
    std::vector<double> stations;
    std::optional<double> bufferStops;
    std::function<double(double)> xAt = [](double) { return 0.0; };
    std::function<double(double)> vAt = [](double) { return 0.0; };
    std::function<double(double)> tractionAt = [](double) { return 0.0; };
    std::vector<std::pair<double, std::uint16_t>> soundTimes;  ///< program time, code; in time order
    std::vector<bool> connections;
    std::function<int(double)> tailValveAt;  ///< none: the train has no tail unit
    std::vector<bool> tailAnswering;
    bool automaticDriving = false;
    double mass = 0.0;            ///< kg
    std::optional<double> grade;  ///< per mille
    std::function<std::array<std::string, kScreenRows>(double)> screenAt = [](double) {
        return std::array<std::string, kScreenRows>{};
    };

private:
    // The script times in the tests are absolute and count from here: an event at 1003.0 happens 3
    // s after the start.
    double _time = 1000.0;
};

struct Played {
    std::optional<RunFailure> failure;
    std::string printed;
    int ticks = 0;
};

// Plays one script with a fresh runner. The cab keeps its clock and its records between calls, so
// a second call on the same cab goes on from the time the first one reached, while the memory of
// the sounds already found starts anew. `keepGoing` gets the number of the tick, counted from 1,
// and ends the run by returning false.
Played play(
    FakeCab& cab, const std::string& text, std::function<bool(int)> keepGoing = [](int) { return true; }) {
    Played played;
    std::ostringstream out;
    ScriptRunner runner(
        cab, [&] { return keepGoing(++played.ticks); }, out);
    played.failure = runner.run(parseScript(text, "t.trip"));
    played.printed = out.str();
    return played;
}

// Puts the text in the fourth row and leaves the others empty, so an expectation that holds has
// searched beyond the first row.
std::array<std::string, kScreenRows> showing(const std::string& row3) {
    std::array<std::string, kScreenRows> rows{};
    rows[3] = row3;
    return rows;
}

// "key enter 2" is one line with two keys, so the gap has to be kept within a line as well as
// between lines. A key posted sooner could meet a mailbox that still holds the one before.
TEST(ScriptRunner, EachKeyGetsTimeToBeTakenBeforeTheNext) {
    FakeCab cab;
    EXPECT_FALSE(play(cab, "key enter 2\nkey start").failure);
    ASSERT_EQ(cab.posted.size(), 3u);
    EXPECT_EQ(cab.posted[0].key, ui::Key::Enter);
    EXPECT_EQ(cab.posted[1].key, ui::Key::Digit2);
    EXPECT_EQ(cab.posted[2].key, ui::Key::Start);
    for (std::size_t i = 1; i < cab.posted.size(); ++i)
        EXPECT_GT(cab.posted[i].time - cab.posted[i - 1].time, 0.5) << "the mailbox is looked at every 0.5 s";
}

TEST(ScriptRunner, WaitLetsProgramTimePass) {
    FakeCab cab;
    play(cab, "wait 12.5");
    EXPECT_NEAR(cab.time(), 1012.5, 0.01);
}

TEST(ScriptRunner, ExpectHoldsWhenTheTextAppearsInTime) {
    FakeCab cab;
    // The row has two leading spaces that the expected text lacks: a text needs to be only a part
    // of a row. It shows from 1003 s, inside the window of 5 s that ends at 1005 s.
    cab.screenAt = [](double t) { return showing(t > 1003.0 ? "  НАЖМИТЕ ПУСК" : "загрузка"); };
    EXPECT_FALSE(play(cab, "expect \"НАЖМИТЕ ПУСК\" 5\nkey start").failure);
    EXPECT_NEAR(cab.posted.at(0).time, 1003.0, kPollStep + 0.01) << "it goes on as soon as the text is there";
}

TEST(ScriptRunner, AFailedExpectationNamesItsLineAndStopsTheScript) {
    FakeCab cab;
    // The text does come, but at 1020 s. The wait of 1 s and the window of 5 s end at 1006 s, so
    // the expectation fails although the text would have appeared later.
    cab.screenAt = [](double t) { return showing(t > 1020.0 ? "НАЖМИТЕ ПУСК" : "загрузка"); };
    const auto played = play(cab, "wait 1\nexpect \"НАЖМИТЕ ПУСК\" 5\nkey start");
    ASSERT_TRUE(played.failure);
    // Script lines are counted from 1, and the failure carries the line as it was written, so the
    // driver of the script can find it.
    EXPECT_EQ(played.failure->line.number, 2);
    EXPECT_EQ(played.failure->line.text, "expect \"НАЖМИТЕ ПУСК\" 5");
    EXPECT_EQ(played.failure->reason, "\"НАЖМИТЕ ПУСК\" did not appear within 5 s");
    EXPECT_TRUE(cab.posted.empty()) << "nothing after the failed line is played";
    EXPECT_NEAR(cab.time(), 1006.0, kPollStep + 0.01) << "it waited its whole time";
}

TEST(ScriptRunner, ATextThatMustGoHoldsOnceNoRowShowsIt) {
    FakeCab cab;
    cab.screenAt = [](double t) { return showing(t > 1003.0 ? "" : "синх координаты"); };
    EXPECT_FALSE(play(cab, "expect gone \"синх\" 5\nkey start").failure);
    EXPECT_NEAR(cab.posted.at(0).time, 1003.0, kPollStep + 0.01) << "it goes on as soon as the text is gone";

    // The opposite case: the text never leaves the screen, so the whole 5 s pass, the reason says
    // it was still shown, and the key on the next line is not posted.
    FakeCab stays;
    stays.screenAt = [](double) { return showing("синх координаты"); };
    const auto played = play(stays, "expect gone \"синх\" 5\nkey start");
    ASSERT_TRUE(played.failure);
    EXPECT_EQ(played.failure->reason, "\"синх\" was still shown after 5 s");
    EXPECT_TRUE(stays.posted.empty());
}

// The cab gives metres per second while the script compares km/h, so the thresholds 40 and 41 lie
// on either side of 11.2 × 3.6 = 40.32. The coordinate needs no conversion: at 200 m/s the train
// passes 1000 m after 5 s, within the 10 s allowed, and it never gets below 0 m.
TEST(ScriptRunner, UntilComparesSpeedInKmhAndCoordinateInMetres) {
    const struct {
        const char* line;
        bool holds;
    } cases[] = {
        {"until v > 40 10", true},   // 11.2 m/s after 5 s is 40.3 km/h
        {"until v > 41 10", false},  // never above 40.3 km/h
        {"until v < 1 10", true},    // at rest at the start
        {"until x > 1000 10", true}, {"until x < -1 10", false},
    };
    for (const auto& c : cases) {
        FakeCab cab;
        cab.vAt = [](double t) { return t > 1005.0 ? 11.2 : 0.0; };
        cab.xAt = [](double t) { return (t - 1000.0) * 200.0; };
        const auto played = play(cab, c.line);
        EXPECT_EQ(!played.failure, c.holds) << c.line;
    }
    // 10 m/s is 36.0 km/h: the reason gives the last value in the unit of the script, not in that
    // of the cab.
    FakeCab cab;
    cab.vAt = [](double) { return 10.0; };
    const auto played = play(cab, "until v > 40 3");
    ASSERT_TRUE(played.failure);
    EXPECT_EQ(played.failure->reason, "v stayed at or below 40 for 3 s (it is 36.0 km/h)");
}

TEST(ScriptRunner, TractionForceIsWatchedInKilonewtons) {
    FakeCab cab;
    // In newtons, as the cab reports it: 250 kN up to 1004 s, then 500 N, which is 0.5 kN and so
    // below the limit of 1.
    cab.tractionAt = [](double t) { return t > 1004.0 ? 500.0 : 250e3; };
    EXPECT_FALSE(play(cab, "until f < 1 10").failure);
    EXPECT_NEAR(cab.time(), 1004.0, kPollStep + 0.01);
    // The same cab goes on from about 1004 s, where the force already stands at 0.5 kN, so this
    // wait has to run out its 2 s.
    const auto played = play(cab, "until f > 1 2");
    ASSERT_TRUE(played.failure);
    EXPECT_EQ(played.failure->reason, "f stayed at or below 1 for 2 s (it is 0.5 kN)");
}

TEST(ScriptRunner, EachSoundIsFoundOnceAndSoundsDuringKeysCount) {
    const struct {
        const char* script;
        bool holds;
        const char* what;
    } cases[] = {
        // 575 plays while the key settles, before the expectation begins.
        {"key start\nexpect sound 575 1", true, "a sound during the keys"},
        {"expect sound 575 10\nexpect sound 575 1", false, "the same sound is not found twice"},
        {"expect sound 575 10\nexpect sound 575 10", true, "it plays again at 1005 s"},
        {"expect sound 619 10\nexpect sound 575 1", false, "sounds before the last found do not count"},
        {"expect sound 575 10\nexpect no sound 619", true, "619 has not played by then"},
        {"expect sound 575 10\nwait 6\nexpect no sound 575", false, "575 played again"},
        {"expect sound 576 10", false, "never played"},
    };
    for (const auto& c : cases) {
        FakeCab cab;
        // 575 plays at 0.3 s and 5 s into the script, 619 at 3 s. After the first 575 is found, a
        // window of 1 s closes near 1001.3 s and misses the second one, while a window of 10 s
        // reaches it. After 619 is found at 1003 s, a window of 1 s closes near 1004 s, and the
        // 575 of 1000.3 s lies before the last sound found. "wait 6" ends near 1006.3 s, past the
        // second 575.
        cab.soundTimes = {{1000.3, 575}, {1003.0, 619}, {1005.0, 575}};
        const auto played = play(cab, c.script);
        EXPECT_EQ(!played.failure, c.holds) << c.what;
    }
    FakeCab cab;
    const auto played = play(cab, "expect sound 576 2");
    ASSERT_TRUE(played.failure);
    EXPECT_EQ(played.failure->reason, "sound 576 did not play within 2 s");
    // The clock already stands near 1002 s, so this sound lies before the new run begins. It still
    // counts, because the new runner has not found any sound yet.
    cab.soundTimes = {{1000.0, 555}};
    EXPECT_EQ(play(cab, "expect no sound 555").failure->reason, "sound 555 played");
}

TEST(ScriptRunner, ALineOfAFileIsMatchedWholeAndInCodePage1251) {
    // The process id keeps test processes that run at the same time from writing and removing each
    // other's file.
    const auto path = std::filesystem::temp_directory_path() / ("runner_line_" + std::to_string(::getpid()) + ".ini");
    {
        // Binary mode keeps the CR LF and the code page bytes exactly as given here. The inner
        // block closes the file, and so writes it out, before the first expectation reads it.
        std::ofstream file(path, std::ios::binary);
        // "Расписание" in code page 1251, CR LF line ends, indented as the settings file writes.
        file << "[controller]\r\n    Schedule = 0\r\n    Schedule_nullification = 1\r\n    name = "
             << "\xD0\xE0\xF1\xEF\xE8\xF1\xE0\xED\xE8\xE5\r\n";
    }
    // Each check plays on a cab of its own and tells only whether the line was found. The path and
    // the text are quoted in the script because both may contain spaces.
    const auto line = [&](const std::string& text, double seconds = 1.0) {
        FakeCab cab;
        return !play(cab, "expect line \"" + path.string() + "\" \"" + text + "\" " + std::to_string(seconds)).failure;
    };
    // The line in the file is indented and ends in CR LF, yet the bare text matches: the
    // surrounding white space does not belong to the comparison.
    EXPECT_TRUE(line("Schedule = 0"));
    EXPECT_TRUE(line("name = Расписание"));
    EXPECT_FALSE(line("Schedule = 1"));
    EXPECT_FALSE(line("Schedule_nullification = 0")) << "a line is matched whole";
    EXPECT_FALSE(line("Schedule")) << "a part of a line is not enough";
    // Removed before the last check on purpose: that one needs the path to lead nowhere.
    std::filesystem::remove(path);
    EXPECT_FALSE(line("Schedule = 0", 0.5)) << "a missing file has no lines";
}

TEST(ScriptRunner, DevicesAreDisconnectedAndConnected) {
    FakeCab cab;
    EXPECT_FALSE(play(cab, "devices off\nwait 1\ndevices on").failure);
    EXPECT_EQ(cab.connections, (std::vector{false, true}));
}

TEST(ScriptRunner, TheTailUnitsValveIsAwaitedAndATrainWithoutOneFailsEitherLine) {
    FakeCab cab;
    // The valve stands at 0 for the first 10 s and at 2 from then on. "closed" holds at once, and
    // "service" has to wait for the change, for which its 20 s are enough.
    cab.tailValveAt = [](double t) { return t >= 1010.0 ? 2 : 0; };
    EXPECT_FALSE(play(cab, "tail silent\nexpect tail closed\nexpect tail service 20\ntail answer").failure);
    EXPECT_EQ(cab.tailAnswering, (std::vector{false, true}));
    EXPECT_GE(cab.time(), 1010.0);
    // The valve stays at 2, so the wait for "emergency" runs out. The reason names both positions
    // by number, not by the words of the script.
    const auto late = play(cab, "expect tail emergency 3").failure;
    ASSERT_TRUE(late);
    EXPECT_EQ(late->reason, "the tail unit's valve stood at 2 instead of 3 after 3 s");

    FakeCab without;
    // One line commands the unit and the other reads its valve. They take different ways through
    // the cab, and both have to end in the same reason.
    for (const char* line : {"tail silent", "expect tail service"}) {
        const auto failure = play(without, line).failure;
        ASSERT_TRUE(failure) << line;
        EXPECT_EQ(failure->reason, "the train has no tail unit") << line;
    }
}

// Arrival needs two things at once: a train that stands, where 0.5 km/h still passes and 5 km/h
// does not, and a head near the last station. 150 m short is within reach and 300 m short is not;
// beyond the station the buffer stops extend the reach. The distance in the reason is measured to
// the last station: at 29950 m it is 60000 − 29950 = 30050 m, although another station is only 50
// m ahead.
TEST(ScriptRunner, ArrivalIsStandingAtTheLastStationOrAtTheBufferStopsBehindIt) {
    // The last station at 60000 m, its buffer stops at 60800 m.
    const struct {
        double x;           // m
        double vKmh;        // km/h
        const char* where;  // in the failure's text; null: arrived
    } cases[] = {
        {29950.0, 0.0, "it stands 30050 m short of it"},  // standing at an intermediate station
        {59850.0, 0.0, nullptr},                          // the head short of the last station, within reach
        {60150.0, 0.5, nullptr},                          // the head beyond it, within reach
        {60790.0, 0.0, nullptr},                          // at the buffer stops
        {60000.0, 5.0, "it runs 0 m beyond it"},          // still moving
        {59700.0, 0.0, "it stands 300 m short of it"},    // short of it
        {60400.0, 0.0, nullptr},                          // run on towards the buffer stops
        {60900.0, 0.0, "it stands 900 m beyond it"},      // through the buffer stops
        {58600.0, 0.0, "it stands 1400 m short of it"},
    };
    for (const auto& c : cases) {
        FakeCab cab;
        cab.stations = {1000.0, 30000.0, 60000.0};
        cab.bufferStops = 60800.0;
        cab.xAt = [&](double) { return c.x; };
        cab.vAt = [&](double) { return c.vKmh / 3.6; };
        const auto played = play(cab, "arrive 10");
        EXPECT_EQ(!played.failure, c.where == nullptr) << "at " << c.x << " m, " << c.vKmh << " km/h";
        if (played.failure && c.where) {
            // Only the beginning is compared, up to the coordinate in brackets, so the table need
            // not repeat what follows.
            EXPECT_TRUE(played.failure->reason.starts_with(
                "the train did not stand at the last station within 10 s: " + std::string(c.where) + " (x "))
                << played.failure->reason;
        }
    }
    // The same 60400 m that counts as arrived in the table fails here, 400 m beyond the station,
    // since there are no buffer stops to extend the reach.
    FakeCab noBuffers;
    noBuffers.stations = {1000.0, 60000.0};
    noBuffers.xAt = [](double) { return 60400.0; };
    EXPECT_TRUE(play(noBuffers, "arrive 1").failure) << "without buffer stops only the station's reach counts";
    FakeCab noRoute;
    EXPECT_TRUE(play(noRoute, "arrive 1").failure) << "without a route there is no last station to stand at";
}

// 6288 t on 30 per mille: 6288000 × 9.80665 × 0.030 = 1850 kN hold the train back.
TEST(ScriptRunner, AWaitThatFailsOnAStalledTrainSaysItStalledWithTheGradientAndTheMetre) {
    // The note follows the usual reason for the failure, so only the end of the text is compared.
    // Traction and resistance are given in kN, the mass in tonnes and the place in whole metres.
    const std::string stalled =
        ": the train stalled on a climb of 30.0 ‰ at 14340 m, standing under automatic driving with 779 kN of "
        "traction against the 1850 kN with which the climb alone holds its 6288 t back";
    // The first row meets all four conditions: automatic driving, traction applied, a climb, and a
    // train at rest. Each further row changes just one of them, and that alone has to keep the
    // word "stalled" out of the reason.
    const struct {
        bool automatic;
        double tractionKn;
        double grade;  // per mille
        double vKmh;
        bool stalls;
    } cases[] = {
        {true, 779.0, 30.0, 0.0, true},  {false, 779.0, 30.0, 0.0, false},  // the driver drives
        {true, 0.0, 30.0, 0.0, false},                                      // no traction: held, not stalled
        {true, 779.0, 0.0, 0.0, false},                                     // on the level
        {true, 779.0, 30.0, 3.0, false},                                    // still climbing
    };
    for (const auto& c : cases) {
        // Both kinds of wait have to add the note. The train is fixed at 14340 m, short of the
        // last station at 23500 m and of the 20000 m awaited, so each of them fails in every row,
        // stalled or not.
        for (const char* line : {"arrive 10", "until x > 20000 10"}) {
            FakeCab cab;
            cab.stations = {1000.0, 23500.0};
            cab.xAt = [](double) { return 14340.0; };
            cab.vAt = [&](double) { return c.vKmh / 3.6; };
            cab.tractionAt = [&](double) { return c.tractionKn * 1000.0; };
            cab.automaticDriving = c.automatic;
            cab.grade = c.grade;
            cab.mass = 6288000.0;
            const auto played = play(cab, line);
            ASSERT_TRUE(played.failure) << line;
            const std::string& reason = played.failure->reason;
            if (c.stalls)
                EXPECT_TRUE(reason.ends_with(stalled)) << line << ": " << reason;
            else
                EXPECT_EQ(reason.find("stalled"), std::string::npos) << line << ": " << reason;
        }
    }
}

// The frame is as wide as a row of 20 characters, and the row stands unchanged between the bars.
// The comparison ends at the bar that opens the second row.
TEST(ScriptRunner, ScreenPrintsTheScreenInAFrame) {
    FakeCab cab;
    cab.screenAt = [](double) {
        std::array<std::string, kScreenRows> rows;
        rows.fill(std::string(20, ' '));
        rows[0] = "Режим               ";
        return rows;
    };
    const auto played = play(cab, "screen");
    EXPECT_TRUE(played.printed.starts_with("+--------------------+\n|Режим               |\n|")) << played.printed;
}

// Being stopped is an outcome of its own: no failure is returned and `wasStopped` tells it. The
// runner is built here because `play` does not give it out. The 30th tick returns false in the
// middle of the wait of 100 s, so the run ends within the first 4 s and the key is never posted.
TEST(ScriptRunner, AStopEndsTheRunWithoutAFailure) {
    FakeCab cab;
    std::ostringstream out;
    int ticks = 0;
    ScriptRunner runner(
        cab, [&] { return ++ticks < 30; }, out);
    const auto failure = runner.run(parseScript("expect \"never\" 100\nkey start", "t.trip"));
    EXPECT_FALSE(failure);
    EXPECT_TRUE(runner.wasStopped());
    EXPECT_TRUE(cab.posted.empty());
    EXPECT_LT(cab.time(), 1004.0);
}

/// The other of two systems as its player would answer: the notes it sends arrive at given program times.
class FakePeer final : public Peer {
public:
    FakePeer(FakeCab& cab, bool first) : _cab(cab), _first(first) {}
    bool isFirst() override { return _first; }
    void sendNote(const std::string& note) override { sent.push_back(note); }
    // Hands over one note per call, and only once its time has come. The notes have to be in time
    // order, because a later one at the front holds back those behind it.
    std::optional<std::string> takeNote() override {
        if (notes.empty() || notes.front().first > _cab.time()) return std::nullopt;
        auto note = notes.front().second;
        notes.pop_front();
        return note;
    }
    bool isGone() override { return goneAt && _cab.time() >= *goneAt; }
    // Returning nothing means that the command succeeded; the runner then goes on with the script.
    // `cable` answers in the same way.
    std::optional<std::string> setLinkFault(const LinkCommand& command) override {
        faults.push_back(command);
        return std::nullopt;
    }
    std::optional<std::string> cable(int ownPort, int peerPort) override {
        cables.emplace_back(ownPort, peerPort);
        return std::nullopt;
    }

    std::deque<std::pair<double, std::string>> notes;  ///< program time it arrives, text
    std::optional<double> goneAt;
    std::vector<std::string> sent;
    std::vector<LinkCommand> faults;
    std::vector<std::pair<int, int>> cables;

private:
    // Held by reference for its clock, so the cab has to outlive the peer; the tests declare it
    // first.
    FakeCab& _cab;
    bool _first;
};

TEST(ScriptRunner, OfTwoSystemsEachPlaysItsLinesAndWaitsForTheOthers) {
    FakeCab cab;
    FakePeer peer(cab, true);
    // The slave's wait of line 2 ends 3 s in; it plays line 3 with the master and the cables with it.
    peer.notes = {{1003.0, "done 2"}, {1003.7, "done 3"}, {1003.7, "done 5"}, {1003.7, "done 6"}, {1003.7, "done 7"}};
    std::ostringstream out;
    ScriptRunner runner(
        cab, [] { return true; }, out);
    // This side plays the lines marked "master" and the unmarked ones. For a line of the slave it
    // waits until the note "done" with the number of that line has come.
    runner.pairWith(peer, "master");
    const auto failure =
        runner.run(parseScript("master: key 2\n"
                               "slave: wait 3\n"
                               "key enter\n"
                               "master: link udp 20002 cut\n"
                               "slave: link udp cut\n"
                               "cable 2 5\n"
                               "slave: cable 7 8\n",
                               "pair.trip"));
    ASSERT_FALSE(failure) << failure->reason;
    EXPECT_TRUE(runner.peerEnd().empty());
    ASSERT_EQ(cab.posted.size(), 2u);
    EXPECT_EQ(cab.posted[0].key, ui::Key::Digit2);
    // Exactly the starting time: the first line is the master's own, so no waiting and no
    // `advance` comes before its key.
    EXPECT_DOUBLE_EQ(cab.posted[0].time, 1000.0);
    EXPECT_EQ(cab.posted[1].key, ui::Key::Enter);
    EXPECT_GE(cab.posted[1].time, 1003.0);
    EXPECT_LT(cab.posted[1].time, 1003.0 + kPollStep + 0.01);
    // One note for each line played here. 2 and 5 are missing, being the slave's alone. 7 is
    // marked for the slave too, but a cable has two ends, so this side lays it as well and reports
    // it.
    EXPECT_EQ(peer.sent, (std::vector<std::string>{"done 1", "done 3", "done 4", "done 6", "done 7"}));
    // The slave's link line is not carried out here, so only the master's fault on port 20002
    // arrives.
    ASSERT_EQ(peer.faults.size(), 1u);
    EXPECT_EQ(peer.faults[0].port, 20002);
    // Each pair is the own port, then the peer's. "slave: cable 7 8" is written from the slave's
    // side, so seen from here the ports change places and become 8 and 7.
    EXPECT_EQ(peer.cables, (std::vector<std::pair<int, int>>{{2, 5}, {8, 7}}));
}

TEST(ScriptRunner, OfTwoSystemsAFailureAnEndOrAStopOfEitherEndsBoth) {
    const std::string script = "slave: expect \"x\" 30\nkey start\n";
    const struct {
        std::deque<std::pair<double, std::string>> notes;
        std::optional<double> goneAt;
        // 1000 ticks are more than the first three rows need, so there the other system ends the
        // run. In the last row the other stays silent and tick 20 stops this side.
        int ownTicks;  ///< this side is stopped at this tick
        const char* peerEnd;
        bool stopped;
        // Only a stop on this side is told to the other. Once the other has failed, ended or been
        // stopped, nothing is sent back, and `wasStopped` stays false because this side was not
        // the one stopped.
        std::vector<std::string> sent;
    } cases[] = {
        {{{1005.0, "fail 1"}}, std::nullopt, 1000, "the other system failed at line 1", false, {}},
        {{}, 1007.0, 1000, "the other system ended at line 1", false, {}},
        {{{1002.0, "stop"}}, std::nullopt, 1000, "the other system was stopped", false, {}},
        {{}, std::nullopt, 20, "", true, {"stop"}},
    };
    for (const auto& c : cases) {
        FakeCab cab;
        FakePeer peer(cab, false);
        peer.notes = c.notes;
        peer.goneAt = c.goneAt;
        std::ostringstream out;
        int ticks = 0;
        ScriptRunner runner(
            cab, [&] { return ++ticks < c.ownTicks; }, out);
        runner.pairWith(peer, "master");
        EXPECT_FALSE(runner.run(parseScript(script, "pair.trip")));
        EXPECT_EQ(runner.peerEnd(), c.peerEnd);
        EXPECT_EQ(runner.wasStopped(), c.stopped);
        EXPECT_TRUE(cab.posted.empty()) << "line 2 was played after the end";
        EXPECT_EQ(peer.sent, c.sent);
    }

    // The other ends while this one plays a line of its own: this one stops at once.
    FakeCab cab;
    FakePeer peer(cab, true);
    peer.goneAt = 1005.0;
    std::ostringstream out;
    ScriptRunner runner(
        cab, [] { return true; }, out);
    runner.pairWith(peer, "master");
    // The other has to be watched during an own line as well: without that, the wait would last
    // its full 100 s before the end at 1005 s was noticed.
    EXPECT_FALSE(runner.run(parseScript("master: wait 100\nmaster: key start\n", "pair.trip")));
    EXPECT_EQ(runner.peerEnd(), "the other system ended at line 1");
    EXPECT_FALSE(runner.wasStopped());
    EXPECT_LT(cab.time(), 1005.0 + kPollStep + 0.01);
    EXPECT_TRUE(cab.posted.empty());
}

}  // namespace
}  // namespace host
