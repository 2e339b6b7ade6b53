// Where the hosts run the system: a home is checked before use, and route and train files are added to its data
// folder.
#include "host/installation.h"

#include <fstream>

#include <gtest/gtest.h>

namespace host {
namespace {

namespace fs = std::filesystem;

class HostInstallation : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = fs::temp_directory_path() / ("kelvo-installation-" + std::to_string(::getpid()));
        for (const char* folder : {"bin", "data", "langs"}) fs::create_directories(_dir / "home" / folder);
    }
    void TearDown() override { fs::remove_all(_dir); }

    fs::path _dir;
};

TEST_F(HostInstallation, AHomeLackingAFolderIsBroken) {
    EXPECT_EQ(Installation::at(_dir / "home").programDirectory(), fs::absolute(_dir / "home" / "bin"));
    fs::remove(_dir / "home" / "langs");
    try {
        Installation::at(_dir / "home");
        ADD_FAILURE() << "accepted a home without langs";
    } catch (const InstallationError& e) {
        EXPECT_EQ(std::string(e.what()), "broken installation: " + (_dir / "home" / "langs").string() +
                                             " is missing (a home holds bin, data and langs)");
    }
    EXPECT_THROW(Installation::at(_dir / "nowhere"), InstallationError);
}

// Two systems in one home would write the same restart record and settings: the second host is told so, and the home
// is free again once the first has let go of it, whether it was moved on or not.
TEST_F(HostInstallation, AHomeInUseIsRefusedUntilItsHolderGoes) {
    const fs::path home = _dir / "home";
    const std::string inUse =
        fs::absolute(home).string() +
        " is in use: another kelvo-cab or kelvo-sim runs there (each system needs a home of its own)";
    {
        auto first = Installation::at(home);
        const auto moved = std::move(first);
        try {
            Installation::at(home);
            ADD_FAILURE() << "a second host was given the home in use";
        } catch (const InstallationError& e) {
            EXPECT_EQ(std::string(e.what()), inUse);
        }
    }
    EXPECT_NO_THROW(Installation::at(home)) << "the home stays held after its holder went";
}

TEST_F(HostInstallation, ALastingCopyKeepsWhatTheSystemWroteAwayFromTheDemo) {
    const fs::path demo = _dir / "demo";
    for (const char* folder : {"bin", "data", "langs"}) fs::create_directories(demo / kHomeInRoot / folder);
    std::ofstream(demo / kHomeInRoot / "data" / "driver.ini") << "syncsrv enable";
    const fs::path copy = _dir / "cab-demo";

    {
        const auto first = Installation::lastingCopy(demo, copy);
        EXPECT_EQ(first.home(), fs::absolute(copy / kHomeInRoot));
        std::ofstream(first.programDirectory() / "antizavis") << "record";
        std::ofstream(first.home() / "data" / "driver.ini") << "changed";
    }

    const auto again = Installation::lastingCopy(demo, copy);
    std::string content;
    std::ifstream(again.programDirectory() / "antizavis") >> content;
    EXPECT_EQ(content, "record") << "the copy is kept";
    EXPECT_FALSE(fs::exists(demo / kHomeInRoot / "bin" / "antizavis")) << "the demo is not written";
    std::getline(std::ifstream(demo / kHomeInRoot / "data" / "driver.ini"), content);
    EXPECT_EQ(content, "syncsrv enable");
    EXPECT_FALSE(fs::exists(_dir / "cab-demo.partial"));

    EXPECT_THROW(Installation::lastingCopy(_dir / "nowhere", _dir / "other"), InstallationError);
    EXPECT_FALSE(fs::exists(_dir / "other"));
}

// A build folder, or a tree installed with the default folders, runs wherever it lies: the demo is found from the
// program's own folder, never by a path of the build.
TEST_F(HostInstallation, TheDemoIsFoundFromTheProgramsFolderInABuildFolderAndInAnInstalledTree) {
    struct Layout {
        const char* programs;
        const char* demo;
    };
    for (const auto& [programs, demo] :
         {Layout{"build", "build/demo"}, {"build/tests", "build/demo"}, {"tree/bin", "tree/share/kelvo/demo"}}) {
        fs::create_directories(_dir / programs);
        fs::create_directories(_dir / demo / kHomeInRoot);
        EXPECT_EQ(demoRootFrom(_dir / programs), _dir / demo) << programs;
    }
    fs::create_directories(_dir / "elsewhere" / "bin" / "demo");  // no home in it
    try {
        demoRootFrom(_dir / "elsewhere" / "bin");
        ADD_FAILURE() << "found a demo without a home";
    } catch (const InstallationError& e) {
        for (const char* place : {"bin/demo", "demo", "share/kelvo/demo"})
            EXPECT_NE(std::string(e.what()).find((_dir / "elsewhere").string() + "/" + place), std::string::npos)
                << e.what();
    }
}

TEST_F(HostInstallation, RouteFilesGoIntoTheDataFolder) {
    const auto home = Installation::at(_dir / "home");
    std::ofstream(_dir / "Line.WDB") << "route";
    home.addRouteFile(_dir / "Line.WDB");
    std::ifstream copied(_dir / "home" / "data" / "Line.WDB");
    std::string content;
    copied >> content;
    EXPECT_EQ(content, "route");

    std::ofstream(_dir / "line.txt") << "route";
    EXPECT_THROW(home.addRouteFile(_dir / "line.txt"), InstallationError);
    EXPECT_THROW(home.addRouteFile(_dir / "gone.wd"), InstallationError);
}

TEST_F(HostInstallation, ATrainFileBecomesTheOwnTrainsFile) {
    const auto home = Installation::at(_dir / "home");
    std::ofstream(_dir / "home" / "data" / "Train.dat") << "old";
    std::ofstream(_dir / "heavy.dat") << "heavy";
    home.installTrainFile(_dir / "heavy.dat");
    std::string content;
    std::ifstream(_dir / "home" / "data" / "Train.dat") >> content;
    EXPECT_EQ(content, "heavy");
    EXPECT_THROW(home.installTrainFile(_dir / "gone.dat"), InstallationError);
}

}  // namespace
}  // namespace host
