// The hosts' command lines: what they accept and the message of each argument error.
#include "host/options.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "host/installation.h"
#include "host/script.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class HostArguments : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = fs::temp_directory_path() / ("kelvo-options-" + std::to_string(::getpid()));
        fs::create_directories(_dir / "home");
        std::ofstream(_dir / "demo.trip") << "wait 1\n";
        std::ofstream(_dir / "line.wd") << "";
    }
    void TearDown() override { fs::remove_all(_dir); }
    std::string path(const char* name) const { return (_dir / name).string(); }

    fs::path _dir;
};

SimOptions sim(std::vector<std::string> args) {
    args.insert(args.begin(), "kelvo-sim");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return parseSimArguments(static_cast<int>(argv.size()), argv.data());
}

CabOptions cab(std::vector<std::string> args) {
    args.insert(args.begin(), "kelvo-cab");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return parseCabArguments(static_cast<int>(argv.size()), argv.data());
}

TEST_F(HostArguments, SimTakesItsOptionsAndTheScript) {
    const auto o = sim({"--home", path("home"), "--route", path("line.wd"), "--train", path("line.wd"), "--trace",
                        path("t.csv"), path("demo.trip")});
    EXPECT_EQ(o.home, path("home"));
    EXPECT_EQ(o.route, path("line.wd"));
    EXPECT_EQ(o.train, path("line.wd"));
    EXPECT_EQ(o.trace, path("t.csv"));
    EXPECT_EQ(o.script, path("demo.trip"));

    const auto plain = sim({path("demo.trip")});
    EXPECT_FALSE(plain.home || plain.route || plain.train || plain.trace);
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
    };
    for (const auto& c : cases) {
        try {
            sim(c.args);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.args);
        } catch (const UsageError& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with("kelvo-sim: ")) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_NE(message.find("--help"), std::string::npos) << message;
        }
    }
}

TEST_F(HostArguments, HelpIsNoError) {
    try {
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
    EXPECT_FALSE(cab({}).script);
    EXPECT_THROW(cab({"--script", path("none.trip")}), UsageError);
    EXPECT_THROW(cab({path("demo.trip")}), UsageError);
}

TEST(HostMain, ErrorsBecomeOneLineAndTheUsageStatus) {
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
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(guardedMain("kelvo-sim", c.body), c.status);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.says);
    }
}

}  // namespace
}  // namespace host
