// The hosts' command lines: what they accept and the message of each argument error.
#include "host/options.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "host/installation.h"
#include "host/script.h"
#include "support/captured_output.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder with one directory and two files that exist. The tests build
// command lines from its paths, so a refusal for a missing file or folder comes from a name that
// SetUp did not create, such as "nowhere" or "missing.wd".
class HostArguments : public ::testing::Test {
protected:
    // Runs before each test, and TearDown removes the whole folder after it, so nothing a test
    // leaves there reaches the next one.
    void SetUp() override {
        // The process number keeps test processes that run side by side out of each other's
        // folder. Tests within one process share the name, one after the other.
        _dir = fs::temp_directory_path() / ("kelvo-options-" + std::to_string(::getpid()));
        fs::create_directories(_dir / "home");
        // The stream is a temporary: it is destroyed at the end of the statement, so the file is
        // written and closed before a test parses a path to it.
        std::ofstream(_dir / "demo.trip") << "wait 1\n";
        // Opening the stream is what creates the file; it stays empty. Tests use it wherever a
        // path only has to exist.
        std::ofstream(_dir / "line.wd") << "";
    }
    void TearDown() override { fs::remove_all(_dir); }
    // Joins the name to the folder without creating or checking anything, so it serves for present
    // and absent files alike.
    std::string path(const char* name) const { return (_dir / name).string(); }
    /// Each command line is refused with a message that holds its text.
    void expectRefused(const std::vector<std::pair<std::vector<std::string>, const char*>>& cases);

    fs::path _dir;
};

// Runs the parser on a command line given without the program's name, which is put first here as
// argv[0]. The pointers in argv point into the strings of args, so args must not change once they
// are collected; being a by-value parameter, it outlives the parse.
SimOptions sim(std::vector<std::string> args) {
    args.insert(args.begin(), "kelvo-sim");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return parseSimArguments(static_cast<int>(argv.size()), argv.data());
}

// Goes through all the cases even after a failure, because ADD_FAILURE and EXPECT_NE do not end
// the test. An exception of a type other than UsageError is not caught here and fails the test
// that called.
void HostArguments::expectRefused(const std::vector<std::pair<std::vector<std::string>, const char*>>& cases) {
    for (const auto& [args, says] : cases) {
        try {
            sim(args);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(args);
        } catch (const UsageError& e) {
            // A search within the message, so a case may give just a part of it. Where the text
            // ends in a newline, the end counts too: "got 1\n" would not match a message that
            // reads "got 10\n".
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }
}

CabOptions cab(std::vector<std::string> args) {
    args.insert(args.begin(), "kelvo-cab");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return parseCabArguments(static_cast<int>(argv.size()), argv.data());
}

TEST_F(HostArguments, SimTakesItsOptionsAndTheScript) {
    // Route and train both name the same empty file and are accepted, so parsing does not judge
    // its content. The trace file does not exist yet, and that is no error either.
    const auto o = sim({"--home", path("home"), "--route", path("line.wd"), "--train", path("line.wd"), "--trace",
                        path("t.csv"), path("demo.trip")});
    EXPECT_EQ(o.home, path("home"));
    EXPECT_EQ(o.route, path("line.wd"));
    EXPECT_EQ(o.train, path("line.wd"));
    EXPECT_EQ(o.trace, path("t.csv"));
    EXPECT_EQ(o.script, path("demo.trip"));

    // With the script alone, the options left out must read as unset.
    const auto plain = sim({path("demo.trip")});
    EXPECT_FALSE(plain.home || plain.route || plain.train || plain.trace || plain.cardReader || plain.energyMeter);
    const auto units = sim({"--locomotive", "--card-reader", "--energy-meter", path("demo.trip")});
    EXPECT_TRUE(units.locomotive && units.cardReader && units.energyMeter);
}

TEST_F(HostArguments, ErrorsSayWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "SCRIPT is required"},
        {{path("nothing.trip")}, "File does not exist"},
        {{"--home", path("nowhere"), path("demo.trip")}, "Directory does not exist"},
        {{"--route", path("missing.wd"), path("demo.trip")}, "File does not exist"},
        {{"--train", path("missing.dat"), path("demo.trip")}, "File does not exist"},
        {{"--speed=3", path("demo.trip")}, "--speed"},
        {{path("demo.trip"), path("demo.trip")}, "not expected"},
        {{"--trace", path("demo.trip")}, "SCRIPT is required"},
        {{"--card-reader", path("demo.trip")}, "need --locomotive"},
        {{"--energy-meter", path("demo.trip")}, "need --locomotive"},
    };
    // The expected texts depend on how words are consumed: in "--trace demo.trip" the path becomes
    // the trace file, so SCRIPT is what is missing, while a second demo.trip finds no place and is
    // "not expected".
    for (const auto& c : cases) {
        try {
            sim(c.args);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.args);
        } catch (const UsageError& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with("kelvo-sim: ")) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            // Besides its own text, each refusal in this table must point the user to --help.
            EXPECT_NE(message.find("--help"), std::string::npos) << message;
        }
    }
}

TEST_F(HostArguments, TwoSystemsTakeTheirNamesHomesAndFiles) {
    // A system is given as NAME or NAME=FOLDER, and a file as NAME=FILE for a system named on the
    // same line. Here "slave" gets a home and no files, "master" two files and no home.
    const auto o = sim({"--system", "master", "--system", "slave=" + path("home"), "--add", "master=" + path("line.wd"),
                        "--add", "master=" + path("demo.trip"), "--trace", path("t.csv"), path("demo.trip")});
    ASSERT_EQ(o.systems.size(), 2u);
    EXPECT_EQ(o.systems[0].name, "master");
    EXPECT_FALSE(o.systems[0].home);
    // Files keep the order in which they were added.
    EXPECT_EQ(o.systems[0].files, (std::vector{path("line.wd"), path("demo.trip")}));
    EXPECT_EQ(o.systems[1].name, "slave");
    EXPECT_EQ(o.systems[1].home, path("home"));
    EXPECT_TRUE(o.systems[1].files.empty());
    // The system's name goes in before the extension, or at the end when there is none, so the two
    // systems of one run write separate traces.
    EXPECT_EQ(systemTracePath("out/pair.csv", "slave"), "out/pair.slave.csv");
    EXPECT_EQ(systemTracePath("trace", "master"), "trace.master");
    // The units go to both systems, each on a simulated locomotive of its own.
    const auto units = sim({"--system", "a", "--system", "b", "--locomotive", "--tail-unit", "1234", "--card-reader",
                            "--energy-meter", path("demo.trip")});
    EXPECT_TRUE(units.locomotive && units.cardReader && units.energyMeter);
    EXPECT_EQ(units.tailUnit, 1234);

    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--system", "master"}, "--system is given for two systems"},
        {{"--system", "a", "--system", "b", "--system", "c"}, "--system is given for two systems"},
        {{"--system", "a", "--system", "a"}, "two systems are named \"a\""},
        {{"--system", "a:b", "--system", "c"}, "a system's name is one word without a colon"},
        {{"--system", "=x", "--system", "c"}, "a system's name is one word without a colon"},
        {{"--system", "a=" + path("nowhere"), "--system", "c"}, "no such folder"},
        {{"--system", "a", "--system", "b", "--home", path("home")}, "--home is for one system"},
        {{"--system", "a", "--system", "b", "--add", "c=" + path("line.wd")}, "no system is named \"c\""},
        {{"--system", "a", "--system", "b", "--add", path("line.wd")}, "no system is named"},
        {{"--system", "a", "--system", "b", "--add", "a=" + path("missing")}, "no such file"},
        {{"--system", "a", "--system", "b", "--card-reader"}, "--card-reader and --energy-meter need --locomotive"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // Each case gets a script that exists, so that the refusal is about the systems and not
        // about a missing SCRIPT.
        args.push_back(path("demo.trip"));
        try {
            sim(args);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(args);
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST_F(HostArguments, TheCampaignTakesATailUnitOrTwoSystemsOfFreshCopies) {
    const auto tail = sim({"--faults", "3", "--tail-unit", "1234"});
    EXPECT_EQ(tail.tailUnit, 1234);
    EXPECT_FALSE(tail.script.empty());  // the demo trip
    // Two systems in a campaign bring their own script; the single system above gets one without
    // naming it.
    const auto pair = sim({"--faults-from", "1", "--faults-count", "5", "--system", "a", "--add",
                           "a=" + path("line.wd"), "--system", "b", path("demo.trip")});
    ASSERT_EQ(pair.systems.size(), 2u);
    EXPECT_EQ(pair.systems[0].files, std::vector{path("line.wd")});

    // The folder in the second case exists, so it is refused for being given at all, not for being
    // absent.
    expectRefused({
        {{"--faults", "1", "--system", "a", "--system", "b"}, "needs their SCRIPT"},
        {{"--faults", "1", "--system", "a=" + path("home"), "--system", "b", path("demo.trip")},
         "fresh copies of the demo"},
        {{"--faults", "1", "--locomotive"}, "--locomotive is for a trip without faults"},
        {{"--faults", "1", "--tail-unit", "1234", "--system", "a", "--system", "b", path("demo.trip")},
         "--tail-unit is for the faulted trip of one system"},
    });
}

TEST_F(HostArguments, NumbersAreReadInDecimalAndRefusedWithWhatIsAccepted) {
    // The largest 64-bit unsigned value, 2^64 - 1.
    constexpr std::uint64_t kLastSeed = 18446744073709551615u;
    EXPECT_EQ(sim({"--faults", "010"}).faults, 10u);  // not octal
    EXPECT_EQ(sim({"--faults", "18446744073709551615"}).faults, kLastSeed);
    // One trip from the last seed just fits: the last seed run is first + count - 1, here the
    // first itself. The same line shows that --jobs accepts its lowest value, 0.
    const auto last = sim({"--faults-from", "18446744073709551615", "--faults-count", "1", "--jobs", "0"});
    EXPECT_EQ(last.faultsFrom, kLastSeed);
    EXPECT_EQ(last.faultsCount, 1u);
    // Both ends of the tail unit's range are accepted; their neighbours 65535 and -1 are refused
    // below.
    EXPECT_EQ(sim({"--locomotive", "--tail-unit", "65534", path("demo.trip")}).tailUnit, 65534);
    EXPECT_EQ(sim({"--locomotive", "--tail-unit", "0", path("demo.trip")}).tailUnit, 0);

    // Negative numbers must be taken as the option's value, not as another option, so that the
    // message can name the range. The upper bounds are tried one past the limit, as 4294967296
    // (2^32) for --jobs.
    expectRefused({
        {{"--faults-from", "1", "--faults-count", "0"}, "kelvo-sim: --faults-count: must be at least 1, got 0\n"},
        {{"--faults-from", "1", "--faults-count", "-3"}, "--faults-count: must be at least 1, got -3\n"},
        {{"--faults-from", "1", "--faults-count=1.5"}, "--faults-count: must be a whole number of at least 1, got 1.5"},
        {{"--faults-from", "1", "--faults-count", "99999999999999999999"},
         "--faults-count: must be at most 18446744073709551615, got 99999999999999999999\n"},
        // Past the largest seed the campaign would begin again at 0.
        {{"--faults-from", "18446744073709551615", "--faults-count", "2"},
         "--faults-count: must be at most 1 from seed 18446744073709551615 on, got 2\n"},
        {{"--faults", "-1"}, "--faults: must be at least 0, got -1\n"},
        {{"--faults", "0x10"}, "--faults: must be a whole number, got 0x10\n"},
        {{"--faults", "18446744073709551616"},
         "--faults: must be at most 18446744073709551615, got 18446744073709551616"},
        {{"--faults-from", "seven"}, "--faults-from: must be a whole number, got seven\n"},
        {{"--faults-from", "1", "--jobs", "-2"}, "--jobs: must be at least 0, got -2\n"},
        {{"--faults-from", "1", "--jobs", "4294967296"}, "--jobs: must be at most 4294967295, got 4294967296\n"},
        {{"--locomotive", "--tail-unit", "65535", path("demo.trip")},
         "--tail-unit: must be from 0 to 65534, got 65535\n"},
        {{"--locomotive", "--tail-unit", "-1", path("demo.trip")}, "--tail-unit: must be from 0 to 65534, got -1\n"},
        {{"--locomotive", "--tail-unit", "12.5", path("demo.trip")},
         "--tail-unit: must be a whole number from 0 to 65534, got 12.5\n"},
    });
}

TEST_F(HostArguments, TheCampaignWritesResultsAndMergesThem) {
    const auto one = sim({"--faults", "3", "--results", path("r.jsonl")});
    // The results file need not exist beforehand, whereas a file given to --merge must, as the
    // last refusal below shows.
    EXPECT_EQ(one.results, path("r.jsonl"));
    const auto many = sim({"--faults-from", "1", "--faults-count", "5", "--results", path("r.jsonl")});
    EXPECT_EQ(many.results, path("r.jsonl"));
    // After --merge the plain words are results files, so demo.trip is not taken as the script.
    // Neither file holds results, which parsing does not mind.
    const auto merge = sim({"--merge", path("demo.trip"), path("line.wd")});
    EXPECT_EQ(merge.merge, (std::vector{path("demo.trip"), path("line.wd")}));

    expectRefused({
        {{"--results", path("r.jsonl"), path("demo.trip")}, "--results goes with --faults or --faults-from"},
        {{"--merge", path("demo.trip"), "--faults", "1"}, "--faults excludes --merge"},
        {{"--merge", path("demo.trip"), "--results", path("r.jsonl")}, "--merge takes only the results files"},
        {{"--merge", path("none.jsonl")}, "none.jsonl"},
    });
}

TEST_F(HostArguments, HelpIsNoError) {
    try {
        // Help leaves the parser as an exception that carries the text, so a normal return is the
        // failure here.
        sim({"--help"});
        ADD_FAILURE() << "no help";
    } catch (const HelpRequested& help) {
        EXPECT_NE(std::string(help.what()).find("--trace"), std::string::npos);
    }
}

TEST_F(HostArguments, CabTakesAHomeAndAScript) {
    const auto o = cab({"--home", path("home"), "--script", path("demo.trip")});
    EXPECT_EQ(o.home, path("home"));
    EXPECT_EQ(o.script, path("demo.trip"));
    // The cab starts without any arguments. Its script comes only through --script: the bare path
    // two lines below is refused although the file exists.
    EXPECT_FALSE(cab({}).script);
    EXPECT_THROW(cab({"--script", path("none.trip")}), UsageError);
    EXPECT_THROW(cab({path("demo.trip")}), UsageError);
}

TEST(HostMain, ErrorsBecomeOneLineAndTheUsageStatus) {
    // A status that the body returns passes through with nothing printed. The script and
    // installation errors are thrown without the program's name and gain it in the output; the
    // UsageError already starts with it, and it must not appear twice.
    const struct {
        std::function<int()> body;
        int status;
        const char* says;
    } cases[] = {
        {[] { return 1; }, 1, ""},
        {[]() -> int { throw ScriptError("t.trip", 4, "unknown command \"go\""); }, kExitUsage,
         "kelvo-sim: t.trip:4: unknown command \"go\"\n"},
        {[]() -> int { throw InstallationError("broken installation: x"); }, kExitUsage,
         "kelvo-sim: broken installation: x\n"},
        {[]() -> int { throw UsageError("kelvo-sim: SCRIPT is required"); }, kExitUsage,
         "kelvo-sim: SCRIPT is required\n"},
    };
    for (const auto& c : cases) {
        // Capturing starts anew for each case, before the call, so the comparison sees just that
        // case's output.
        kelvo::test::captureStderr();
        EXPECT_EQ(guardedMain("kelvo-sim", c.body), c.status);
        // The whole output must match, so an empty text means that nothing was printed.
        EXPECT_EQ(kelvo::test::capturedStderr(), c.says);
    }
}

}  // namespace
}  // namespace host
