// The script language: what each command line becomes, and the message and line number of each bad line.
#include "host/script.h"

#include <array>
#include <filesystem>

#include <gtest/gtest.h>

namespace host {
namespace {

// One script is parsed once and its entries are checked in source order. Its first two lines and
// part of its line ends are awkward on purpose: a comment holding an unclosed quote, a blank line,
// and "\r\n" on the first three lines but plain "\n" on the rest.
TEST(Script, CommandsWithTheirArgumentsAndDefaults) {
    const auto script = parseScript(
        "# from a cold start: \"НАЖМИТЕ ПУСК\", then \"open\r\n"
        "\r\n"
        "key enter 2 start\r\n"
        "  wait 1.5\n"
        "expect \"НАЖМИТЕ ПУСК\" 30\n"
        "expect \"say \\\"hi\\\" \\\\ bye\"\n"
        "until v > 40\n"
        "until x < -12.5 600\n"
        "screen\n"
        "arrive\n"
        "arrive 7200\n",
        "t.trip");
    // Of the eleven source lines the comment and the blank one leave no entry, so nine remain. The
    // check is an ASSERT because the lines below index the vector, and a shorter one would be read
    // past its end.
    ASSERT_EQ(script.lines.size(), 9u);

    EXPECT_EQ(script.lines[0].number, 3);
    // This line ended in "\r\n"; the text is kept without the "\r".
    EXPECT_EQ(script.lines[0].text, "key enter 2 start");
    const auto& keys = std::get<KeyCommand>(script.lines[0].command).keys;
    EXPECT_EQ(keys, (std::vector{ui::Key::Enter, ui::Key::Digit2, ui::Key::Start}));

    // The source line is indented by two blanks, which do not count as part of the command.
    EXPECT_DOUBLE_EQ(std::get<WaitCommand>(script.lines[1].command).seconds, 1.5);

    const auto& expect = std::get<ExpectCommand>(script.lines[2].command);
    EXPECT_EQ(expect.text, "НАЖМИТЕ ПУСК");
    EXPECT_DOUBLE_EQ(expect.timeout, 30.0);
    const auto& quoted = std::get<ExpectCommand>(script.lines[3].command);
    EXPECT_EQ(quoted.text, "say \"hi\" \\ bye");
    EXPECT_DOUBLE_EQ(quoted.timeout, kDefaultExpectTimeout);

    const auto& speed = std::get<UntilCommand>(script.lines[4].command);
    EXPECT_EQ(speed.quantity, UntilCommand::Quantity::Speed);
    EXPECT_EQ(speed.comparison, UntilCommand::Comparison::Above);
    EXPECT_DOUBLE_EQ(speed.value, 40.0);
    // With no number after the value the timeout falls back to the default for until, which is a
    // different constant from the one for expect.
    EXPECT_DOUBLE_EQ(speed.timeout, kDefaultUntilTimeout);
    const auto& place = std::get<UntilCommand>(script.lines[5].command);
    EXPECT_EQ(place.quantity, UntilCommand::Quantity::Coordinate);
    EXPECT_EQ(place.comparison, UntilCommand::Comparison::Below);
    // A watched value may be negative, unlike a number of seconds: "wait -1" is refused in
    // BadLinesNameTheirLineAndReason.
    EXPECT_DOUBLE_EQ(place.value, -12.5);
    EXPECT_DOUBLE_EQ(place.timeout, 600.0);

    EXPECT_TRUE(std::holds_alternative<ScreenCommand>(script.lines[6].command));
    EXPECT_EQ(script.lines[6].number, 9);
    // A bare arrive shares its default timeout with until.
    EXPECT_DOUBLE_EQ(std::get<ArriveCommand>(script.lines[7].command).timeout, kDefaultUntilTimeout);
    EXPECT_DOUBLE_EQ(std::get<ArriveCommand>(script.lines[8].command).timeout, 7200.0);
}

// The word after expect picks the type of the command: sound and no sound give a SoundCommand,
// line a LineCommand, while a quoted text or gone gives an ExpectCommand. Reading an entry through
// the wrong type makes std::get throw, so each access below checks the type as well.
TEST(Script, SoundsFilesDevicesTractionForceAndTextsThatMustGo) {
    const auto script = parseScript(
        "expect sound 575\n"
        "expect sound 619 2.5\n"
        "expect no sound 555\n"
        "expect line \"../data/_param.swp\" \"Schedule = 0\" 10\n"
        "expect line \"../data/a.ini\" \"\"\n"
        "devices off\n"
        "devices on\n"
        "until f < 1 10\n"
        "expect \"sound\"\n"
        "expect gone \"синх\" 30\n"
        "expect \"gone\"\n",
        "t.trip");
    ASSERT_EQ(script.lines.size(), 11u);
    const auto& first = std::get<SoundCommand>(script.lines[0].command);
    EXPECT_EQ(first.code, 575);
    EXPECT_FALSE(first.absent);
    EXPECT_DOUBLE_EQ(first.timeout, kDefaultExpectTimeout);
    EXPECT_DOUBLE_EQ(std::get<SoundCommand>(script.lines[1].command).timeout, 2.5);
    const auto& none = std::get<SoundCommand>(script.lines[2].command);
    EXPECT_EQ(none.code, 555);
    // Both forms share SoundCommand, and this flag alone turns the meaning round. The form with
    // "no" takes no timeout: "expect no sound 575 5" is refused as a usage error.
    EXPECT_TRUE(none.absent);
    const auto& line = std::get<LineCommand>(script.lines[3].command);
    // The path is kept as typed, still relative; the parser does not resolve it.
    EXPECT_EQ(line.file, "../data/_param.swp");
    EXPECT_EQ(line.text, "Schedule = 0");
    EXPECT_DOUBLE_EQ(line.timeout, 10.0);
    // An empty text is accepted here only because it is a line of a file; as a screen text, in
    // expect "", it is refused.
    EXPECT_EQ(std::get<LineCommand>(script.lines[4].command).text, "") << "a blank line may be expected";
    EXPECT_FALSE(std::get<DevicesCommand>(script.lines[5].command).connect);
    EXPECT_TRUE(std::get<DevicesCommand>(script.lines[6].command).connect);
    const auto& force = std::get<UntilCommand>(script.lines[7].command);
    // The letter f stands for the traction force, beside v for the speed and x for the coordinate.
    EXPECT_EQ(force.quantity, UntilCommand::Quantity::Traction);
    EXPECT_EQ(force.comparison, UntilCommand::Comparison::Below);
    EXPECT_EQ(std::get<ExpectCommand>(script.lines[8].command).text, "sound") << "a quoted text is a screen text";
    const auto& gone = std::get<ExpectCommand>(script.lines[9].command);
    EXPECT_EQ(gone.text, "синх");
    // The unquoted word gone before the text sets the flag. The last line of the script has the
    // same word in quotes, where it is the text to look for and the flag stays false.
    EXPECT_TRUE(gone.gone);
    EXPECT_DOUBLE_EQ(gone.timeout, 30.0);
    EXPECT_FALSE(std::get<ExpectCommand>(script.lines[10].command).gone) << "a quoted text is a screen text";
}

TEST(Script, TheTailUnitFallsSilentAnswersAndShowsItsValve) {
    const Script script = parseScript(
        "tail silent\ntail answer\nexpect tail service 200\nexpect tail closed\nexpect tail emergency 1\n", "t.trip");
    ASSERT_EQ(script.lines.size(), 5u);
    // silent and answer become one flag, false for silent.
    EXPECT_FALSE(std::get<TailCommand>(script.lines[0].command).answering);
    EXPECT_TRUE(std::get<TailCommand>(script.lines[1].command).answering);
    const struct {
        TailValveCommand::Valve valve;
        double timeout;
    } valves[] = {{TailValveCommand::Service, 200.0},
                  {TailValveCommand::Closed, kDefaultExpectTimeout},
                  {TailValveCommand::Emergency, 1.0}};
    // The table covers the three valve lines only, so row i belongs to entry 2 + i, after the two
    // commands that switch the answering. The middle row gives no seconds in the script and
    // expects the default.
    for (std::size_t i = 0; i < std::size(valves); ++i) {
        const auto& c = std::get<TailValveCommand>(script.lines[2 + i].command);
        EXPECT_EQ(c.valve, valves[i].valve) << i;
        EXPECT_DOUBLE_EQ(c.timeout, valves[i].timeout) << i;
    }
}

// The sixteen names are typed in the order of their key codes, in mixed case. The script has no
// line end after its only line, so this also shows that a last line without one is read.
TEST(Script, KeyNamesIgnoreCaseAndCoverEveryKey) {
    const auto script =
        parseScript("key START F1 Enter back list six up down back2 enter2 0 9 frame rt up2 down2", "k");
    const auto& keys = std::get<KeyCommand>(script.lines[0].command).keys;
    std::vector<int> got;
    for (const auto k : keys) got.push_back(static_cast<int>(k));
    // The codes are compared as plain numbers, so renumbering ui::Key fails here even if each name
    // still finds its key. The digits are typed only at their ends: 0 gives 11 and 9 gives 20,
    // which is why the list jumps from 11 to 20.
    EXPECT_EQ(got, (std::vector{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 24}));
}

// The reasons also fix which complaint wins. "wait 2 3" has a word too many and gets the usage,
// while "wait -1" has the right shape and gets a complaint about its value. The range of a port
// depends on the link: 70000 is too high for udp, 256 already for serial.
TEST(Script, BadLinesNameTheirLineAndReason) {
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"press enter", "unknown command \"press\""},
        {"key", "usage: key NAME..."},
        {"key enter F13", "unknown key \"F13\""},
        {"key \"enter\"", "unknown key \"enter\""},
        {"wait", "usage: wait SECONDS"},
        {"wait -1", "\"-1\" is not a number of seconds"},
        {"wait 1,5", "\"1,5\" is not a number of seconds"},
        {"wait inf", "\"inf\" is not a number of seconds"},
        {"wait 2 3", "usage: wait SECONDS"},
        {"expect PUSK", "the text to expect must be given in double quotes"},
        {"expect \"\"", "the text to expect must be given in double quotes"},
        {"expect \"open", "the text has no closing quote"},
        {"expect \"a\"b", "a blank must follow the closing quote"},
        {"expect \"a\" soon", "\"soon\" is not a number of seconds"},
        {"tail off", "usage: tail silent|answer"},
        {"tail", "usage: tail silent|answer"},
        {"expect tail open", "usage: expect tail closed|service|emergency [SECONDS]"},
        {"expect tail service soon", "\"soon\" is not a number of seconds"},
        {"until a > 3", "until watches x (m), v (km/h) or f (kN), not \"a\""},
        {"until v = 3", "until compares with > or <, not \"=\""},
        {"until v > fast", "\"fast\" is not a number"},
        {"until v > nan", "\"nan\" is not a number"},
        {"until v >", "usage: until x|v|f >|< VALUE [SECONDS]"},
        {"expect sound", "usage: expect sound CODE [SECONDS]"},
        {"expect sound 65535", "\"65535\" is not a sound code"},
        {"expect sound -1", "\"-1\" is not a sound code"},
        {"expect sound \"575\"", "\"575\" is not a sound code"},
        {"expect no sound", "usage: expect no sound CODE"},
        {"expect no noise 575", "usage: expect no sound CODE"},
        {"expect no sound 575 5", "usage: expect no sound CODE"},
        {"expect line \"a.ini\" Schedule", "the file and the line must be given in double quotes"},
        {"expect line \"a.ini\"", "usage: expect line \"FILE\" \"TEXT\" [SECONDS]"},
        {"devices", "usage: devices off|on"},
        {"devices broken", "usage: devices off|on"},
        {"screen now", "usage: screen"},
        {"arrive soon", "\"soon\" is not a number of seconds"},
        {"arrive 1 2", "usage: arrive [SECONDS]"},
        {"\"key\" enter", "a line must start with a command"},
        {"master:", "a command must follow the system's name"},
        {"link tcp cut", "usage: link udp|serial [PORT] cut|clear|loss PERCENT|delay SECONDS"},
        {"link udp", "usage: link udp|serial [PORT] cut|clear|loss PERCENT|delay SECONDS"},
        {"link udp 20002 slow", "usage: link udp|serial [PORT] cut|clear|loss PERCENT|delay SECONDS"},
        {"link udp loss", "usage: link udp|serial [PORT] cut|clear|loss PERCENT|delay SECONDS"},
        {"link udp loss 120", "a loss is a per cent of 0 to 100, not \"120\""},
        {"link udp delay -1", "\"-1\" is not a number of seconds"},
        {"link udp 70000 cut", "\"70000\" is not a port number of 1 to 65535"},
        {"link serial 256 cut", "\"256\" is not a port number of 1 to 255"},
        {"cable", "usage: cable PORT [PEERPORT]"},
        {"cable 0", "\"0\" is not a port number of 1 to 255"},
    };
    for (const auto& c : cases) {
        try {
            // The bad line is put third, after a good command and a comment and before another
            // good command. A parser that counted commands instead of source lines would report 2.
            parseScript(std::string("wait 1\n# fine\n") + c.line + "\nkey enter\n", "bad.trip");
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining rows
            // are still tried.
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.line(), 3) << c.line;
            // The whole message is compared, in the form file:line: reason, so changing the
            // wording of a reason in the parser means changing its row here too.
            EXPECT_STREQ(e.what(), (std::string("bad.trip:3: ") + c.reason).c_str()) << c.line;
        }
    }
}

// A script for two systems is parsed first and then held against lists of system names by
// checkSystems. The parser takes any name before the colon, as it is not told which systems run.
TEST(Script, ALineNamesItsSystemAndTheLinkBetweenTwoHasItsFaultsAndCables) {
    const auto script = parseScript(
        "master: key 2\n"
        "expect \"Выберите маршрут\" 30\n"
        "slave:  link udp 21002 loss 12.5\n"
        "link serial delay 0.3\n"
        "master: link udp cut\n"
        "link udp 20002 clear\n"
        "cable 2\n"
        "slave: cable 3 4\n",
        "pair.trip");
    ASSERT_EQ(script.lines.size(), 8u);
    EXPECT_EQ(script.lines[0].system, "master");
    EXPECT_EQ(std::get<KeyCommand>(script.lines[0].command).keys, std::vector{ui::Key::Digit2});
    // A line without a prefix has an empty name; it does not inherit the name of the line before
    // it.
    EXPECT_EQ(script.lines[1].system, "");
    EXPECT_EQ(script.lines[2].system, "slave");
    // The text keeps the prefix and both blanks after the colon, as typed.
    EXPECT_EQ(script.lines[2].text, "slave:  link udp 21002 loss 12.5");

    // A port of 0 means that the line named none, which cannot be mistaken for a given port
    // because those start at 1. The value is the per cent of a loss or the seconds of a delay, and
    // stays 0 for cut and clear.
    const struct {
        LinkCommand::Kind kind;
        int port;
        LinkCommand::Fault fault;
        double value;
    } links[] = {
        {LinkCommand::Kind::Udp, 21002, LinkCommand::Fault::Loss, 12.5},
        {LinkCommand::Kind::Serial, 0, LinkCommand::Fault::Delay, 0.3},
        {LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Cut, 0.0},
        {LinkCommand::Kind::Udp, 20002, LinkCommand::Fault::Clear, 0.0},
    };
    for (std::size_t i = 0; i < std::size(links); ++i) {
        const auto& link = std::get<LinkCommand>(script.lines[2 + i].command);
        EXPECT_EQ(link.kind, links[i].kind) << i;
        EXPECT_EQ(link.port, links[i].port) << i;
        EXPECT_EQ(link.fault, links[i].fault) << i;
        EXPECT_DOUBLE_EQ(link.value, links[i].value) << i;
    }
    // "cable 2" names one port, and the peer's port takes the same number. With two numbers, as in
    // "cable 3 4", the second is the peer's.
    EXPECT_EQ(std::get<CableCommand>(script.lines[6].command).peerPort, 2);
    EXPECT_EQ(std::get<CableCommand>(script.lines[7].command).port, 3);
    EXPECT_EQ(std::get<CableCommand>(script.lines[7].command).peerPort, 4);

    EXPECT_NO_THROW(checkSystems(script, {"master", "slave"}));
    const struct {
        std::vector<std::string> systems;
        const char* says;
    } refusals[] = {
        {{"master", "tail"}, "pair.trip:3: no system is named \"slave\""},
        {{}, "pair.trip:1: a line names a system, but only one runs"},
    };
    for (const auto& r : refusals) {
        try {
            checkSystems(script, r.systems);
            ADD_FAILURE() << r.says;
        } catch (const ScriptError& e) {
            EXPECT_STREQ(e.what(), r.says);
        }
    }
    try {
        checkSystems(parseScript("wait 1\nlink udp cut\n", "one.trip"), {});
        ADD_FAILURE() << "a link without two systems";
    } catch (const ScriptError& e) {
        EXPECT_STREQ(e.what(), "one.trip:2: the link between two systems needs two systems");
    }
}

// Covers the ground lines in both directions, what is sent and what is expected back, then the
// limits of their numbers. The first script is used again at the end for the check against two
// systems.
TEST(Script, TheGroundServersLinesCarryTimetablesCompositionsAndTheBytesToExpect) {
    const auto script = parseScript(
        "ground timetable 7 861205 - 08:10 862107 08:28 08:28 867000 10:34 -\n"
        "ground composition 5 2001 70 600 57 1.0 4\n"
        "expect ground ARRVL_A 1=0x62 2=56 3=0x0D 30\n"
        "expect ground OZEMB_READY_A\n"
        "ground burst timetable 8 861205 - 08:10\n",
        "ground.trip");
    ASSERT_EQ(script.lines.size(), 5u);
    // Told from the commands alone: the script with ground lines needs the modem, the one with
    // only a wait does not.
    EXPECT_TRUE(needsGroundModem(script));
    EXPECT_FALSE(needsGroundModem(parseScript("wait 1\n", "plain.trip")));
    const auto& timetable = std::get<GroundTimetableCommand>(script.lines[0].command);
    EXPECT_EQ(timetable.number, 7);
    EXPECT_FALSE(timetable.burst);
    // After the timetable's number the words are taken in threes, code, arrival and departure, so
    // nine words make three stops.
    ASSERT_EQ(timetable.stops.size(), 3u);
    const GroundStopLine& first = timetable.stops[0];
    // A dash puts 88 in both the hours and the minutes, a value no clock time has, so it cannot be
    // confused with 00:00. The first stop has no arrival and departs at 08:10, which gives 88, 88,
    // 8, 10.
    EXPECT_EQ((std::array<int, 5>{static_cast<int>(first.esr), first.arrivalHours, first.arrivalMinutes,
                                  first.departureHours, first.departureMinutes}),
              (std::array<int, 5>{861205, 88, 88, 8, 10}))
        << "- is no time";
    EXPECT_EQ(timetable.stops[2].departureHours, 88);
    const auto& composition = std::get<GroundCompositionCommand>(script.lines[1].command);
    // The whole numbers are compared together, in the order of the command's words except for the
    // length in cars. That one is a fraction and is checked on its own below.
    EXPECT_EQ((std::array<int, 6>{composition.id, composition.train, composition.count, composition.code,
                                  composition.tonnes, composition.axles}),
              (std::array<int, 6>{5, 2001, 70, 600, 57, 4}));
    EXPECT_DOUBLE_EQ(composition.cars, 1.0);
    const auto& arrival = std::get<GroundExpectCommand>(script.lines[2].command);
    EXPECT_EQ(arrival.kind, "ARRVL_A");
    // Each BYTE=VALUE word becomes a pair of position and value, and the value may be hexadecimal
    // or decimal: 1=0x62 and 2=56 are both taken. The last word, 30, has no "=" and is the
    // timeout.
    EXPECT_EQ(arrival.bytes, (std::vector<std::pair<int, std::uint8_t>>{{1, 0x62}, {2, 56}, {3, 0x0D}}));
    EXPECT_DOUBLE_EQ(arrival.timeout, 30.0);
    const auto& ready = std::get<GroundExpectCommand>(script.lines[3].command);
    // The bytes are optional; the kind alone leaves the list empty.
    EXPECT_TRUE(ready.bytes.empty());
    EXPECT_DOUBLE_EQ(ready.timeout, kDefaultExpectTimeout);
    // A burst is the same command type with a flag set, and its number and stops are read as for a
    // plain timetable.
    const auto& burst = std::get<GroundTimetableCommand>(script.lines[4].command);
    EXPECT_TRUE(burst.burst);
    EXPECT_EQ(burst.number, 8);
    ASSERT_EQ(burst.stops.size(), 1u);
    EXPECT_EQ(burst.stops[0].departureMinutes, 10);

    // The frames count the stations in one byte.
    std::string most = "ground timetable 9";
    // Each round adds one stop of three words, up to the largest count that is accepted.
    for (int i = 0; i < 255; ++i) most += " 861205 - -";
    EXPECT_EQ(std::get<GroundTimetableCommand>(parseScript(most + "\n", "most.trip").lines[0].command).stops.size(),
              255u);
    // One stop more, 256, must be refused. The string has a name of its own because the table
    // below stores only the pointer from c_str(), which would dangle after a temporary.
    const std::string tooMany = most + " 861205 - -";

    // Several rows lie just outside a range named in their reason: byte 8 where 0 to 7 exist, or
    // the value 256 where 255 is the highest. A burst with a wrong shape gets the burst usage, and
    // an unknown word after ground gets all three usages in one message.
    const struct {
        const char* line;
        const char* reason;
    } bad[] = {
        {"ground timetable 7 861205 -",
         "usage: ground timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]..."},
        {"ground timetable 0 861205 - 08:10", "\"0\" is not a timetable number"},
        {"ground timetable 7 861205 - 0810", "\"0810\" is not a time HH:MM or -"},
        {"ground timetable 7 16777216 - 08:10", "\"16777216\" is not a railway station code"},
        {"ground composition 5 2001 255 600 57 1.0 4", "\"255\" is not a coach count"},
        {"ground composition 5 2001 70 600 57 3 4", "a coach is 0.01 to 2.55 conventional cars long"},
        {tooMany.c_str(), "a timetable has at most 255 stations"},
        {"ground burst composition 5 2001 70 600 57 1.0 4",
         "usage: ground burst timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]..."},
        {"ground burst timetable 7 861205 -",
         "usage: ground burst timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]..."},
        {"ground schedule 7",
         "usage: ground timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]..., "
         "ground burst timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]..., or "
         "ground composition ID TRAIN COUNT CODE TONNES CARS AXLES"},
        {"expect ground ARRVL_A 8=1", "\"8\" is not a byte 0 to 7"},
        {"expect ground ARRVL_A 1=256", "\"256\" is not a byte's value 0 to 255"},
        {"expect ground ARRVL_A soon", "\"soon\" is not a number of seconds"},
        {"expect ground \"ARRVL_A\"", "usage: expect ground KIND [BYTE=VALUE]... [SECONDS]"},
    };
    for (const auto& c : bad) {
        try {
            parseScript(std::string(c.line) + "\n", "bad.trip");
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const ScriptError& e) {
            // Here the bad line is the whole script, so the line is 1.
            EXPECT_STREQ(e.what(), (std::string("bad.trip:1: ") + c.reason).c_str()) << c.line;
        }
    }
    // Of two systems each has a ground modem of its own.
    EXPECT_NO_THROW(checkSystems(script, {"master", "slave"}));
}

TEST(Script, MissingFileIsAScriptError) {
    try {
        readScript("/nonexistent/demo.trip");
        ADD_FAILURE() << "a missing file was read";
    } catch (const ScriptError& e) {
        EXPECT_STREQ(e.what(), "/nonexistent/demo.trip:0: cannot read the script");
    }
}

// Parses the real trip files in the folder that KELVO_TRIPS_DIR names, so a change to the language
// that breaks one of them shows here without playing the trip. Subfolders are not entered.
TEST(Script, EveryTripParses) {
    int trips = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KELVO_TRIPS_DIR)) {
        if (entry.path().extension() != ".trip") continue;
        ++trips;
        // A file that fails is reported with its path and the loop goes on, so one run lists all
        // the broken trips.
        EXPECT_NO_THROW(readScript(entry.path().string())) << entry.path();
    }
    // Without this count a folder with no trips in it would pass with nothing checked.
    EXPECT_GT(trips, 0);
}

}  // namespace
}  // namespace host
