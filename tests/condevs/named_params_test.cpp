// The traction regulator's and the electric brake's parameter sets: their defaults, and their round trip through
// the parameter file, which both share.
#include "condevs/params/named_params.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "kernel/files/file_faults.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "platform/simulation.h"
#include "support/installation.h"

namespace condevs {
namespace {

using TR = TractionRegParams;
using EB = ElBrakeParams;

class ParamFile : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        traction.setDefaults();
    }
    /// The value of a key as a fresh reader of the file sees it.
    double inFile(std::string_view key) const {
        CIniFile file{std::string(kParamFile)};
        file.read();
        return file.getDouble(kParamSection, key, -1.0);
    }

    TR traction;
    EB brake;
};

TEST(NamedParams, DefaultsAndNames) {
    const TR traction;
    EXPECT_EQ(traction.size(), 17u);
    EXPECT_EQ(traction[TR::cFtMax], 900000.0);
    EXPECT_EQ(traction[TR::cIarmMax], 1200.0);
    EXPECT_EQ(traction[TR::cUBAUMax], 1200.0);
    EXPECT_EQ(traction[TR::cIarmExit], 0.0);  // no default
    EXPECT_EQ(traction.paramName(TR::cUBAUMax), "cUBAUMax");
    EXPECT_EQ(traction.paramName(17), "???");
    EXPECT_EQ(traction.paramName(-1), "???");

    const EB brake;
    EXPECT_EQ(brake.size(), 19u);
    EXPECT_DOUBLE_EQ(brake[EB::V_MIN], 0.1 / 3.6);
    EXPECT_DOUBLE_EQ(brake[EB::V_MAX], 33.333);
    EXPECT_EQ(brake[EB::T_PT], 20.0);
    EXPECT_EQ(brake[EB::FtMin], 30000.0);
    EXPECT_EQ(brake[EB::IarmStart], 150.0);
    EXPECT_EQ(brake[EB::IfldStart], 300.0);
    EXPECT_EQ(brake.paramName(EB::V_MAX), "V_MAX");
    EXPECT_EQ(brake.paramName(19), "???");
}

TEST(NamedParams, SetDefaultsKeepsTheValueWithoutDefault) {
    TR traction;
    traction.set(TR::cIarmExit, 77.0);
    traction.set(TR::cFtMax, 1.0);
    traction.setDefaults();
    EXPECT_EQ(traction[TR::cIarmExit], 77.0);
    EXPECT_EQ(traction[TR::cFtMax], 900000.0);
}

TEST_F(ParamFile, ASavedValueComesBackAtTheNextLoad) {
    traction.set(TR::cFtMax, 750000.0);
    ASSERT_TRUE(traction.save(kParamFile, kParamSection));

    TR restarted;  // as after a restart: defaults, then the file
    ASSERT_TRUE(restarted.load(kParamFile, kParamSection));
    EXPECT_EQ(restarted[TR::cFtMax], 750000.0);
    EXPECT_EQ(inFile("cFtMax"), 750000.0);
}

TEST_F(ParamFile, LoadKeepsAbsentKeysAndWritesThemIntoTheFile) {
    put("data/_param_reg.swp", "[TractionReg]\r\nFtMin = 25000\r\n");
    ASSERT_TRUE(brake.load(kParamFile, kParamSection));
    EXPECT_EQ(brake[EB::FtMin], 25000.0);
    EXPECT_EQ(brake[EB::T_PT], 20.0);
    EXPECT_EQ(inFile("T_PT"), 20.0);
    EXPECT_EQ(inFile("FtMin"), 25000.0);
}

TEST_F(ParamFile, BothSetsShareTheSectionWithoutTouchingEachOther) {
    traction.set(TR::cFtMax, 640000.0);
    ASSERT_TRUE(traction.save(kParamFile, kParamSection));
    ASSERT_TRUE(brake.save(kParamFile, kParamSection));

    CIniFile file{std::string(kParamFile)};
    file.read();
    int keys = 0;
    for (const auto& entry : file.entries()) keys += entry.section == kParamSection ? 1 : 0;
    EXPECT_EQ(keys, 17 + 19);
    EXPECT_EQ(inFile("cFtMax"), 640000.0);
}

TEST_F(ParamFile, AFailedSaveIsReported) {
    traction.set(TR::cFtMax, 500000.0);
    std::filesystem::create_directories(dataDir() / "_param_reg.swp");  // a directory where the file should be
    EXPECT_FALSE(traction.save(kParamFile, kParamSection));
}

// A load whose write-back the disk refuses has still read the file; what it owed the file is written by the next
// write that goes through, and a later save is not undone by it.
TEST_F(ParamFile, ALoadsRefusedWriteBackIsOwedUntilAWriteGoesThrough) {
    kernel::clearFileFaults();
    put("data/_param_reg.swp", "[TractionReg]\r\nFtMin = 25000\r\ncFtMax = 700000\r\n");
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);
    EXPECT_TRUE(brake.load(kParamFile, kParamSection));
    EXPECT_TRUE(traction.load(kParamFile, kParamSection));
    EXPECT_EQ(brake[EB::FtMin], 25000.0);
    EXPECT_EQ(traction[TR::cFtMax], 700000.0);
    ASSERT_EQ(kernel::failingWrites().size(), 1u);
    EXPECT_EQ(kernel::failingWrites()[0].failures, 2);

    platform::sim::setFileFault({});
    brake.set(EB::FtMin, 26000.0);
    ASSERT_TRUE(brake.save(kParamFile, kParamSection));
    EXPECT_TRUE(kernel::failingWrites().empty()) << "the file is written";
    EXPECT_EQ(inFile("cDeltaUp"), 2.0) << "the other set's owed keys are written with it";
    theDWriter().flushAll();
    EXPECT_EQ(inFile("FtMin"), 26000.0) << "the save stands";
    EXPECT_EQ(inFile("cFtMax"), 700000.0);
    EXPECT_EQ(theDWriter().pending(), 0u);
}

// A file that is there but cannot be read is a failed read, not an empty one: neither set takes anything from it,
// nothing is written over what it holds, now or once the disk takes writes, and it is told as a damaged file.
TEST_F(ParamFile, AFileThatCannotBeReadIsNeitherLoadedNorWrittenOver) {
    const std::string held = "[TractionReg]\r\nFtMin = 25000\r\ncFtMax = 700000\r\n";
    platform::sim::FileFault refused;
    refused.failReads = std::string(kParamFile);
    for (const bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "a directory in its place" : "its reads refused");
        const std::filesystem::path path = dataDir() / "_param_reg.swp";
        std::filesystem::remove_all(path);
        if (directory) {
            std::filesystem::create_directories(path);
        } else {
            put("data/_param_reg.swp", held);
            platform::sim::setFileFault(refused);
        }
        brake.set(EB::FtMin, 27000.0);
        traction.set(TR::cFtMax, 650000.0);
        kernel::clearFileFaults();
        EXPECT_FALSE(brake.load(kParamFile, kParamSection));
        EXPECT_FALSE(traction.load(kParamFile, kParamSection));
        EXPECT_FALSE(brake.save(kParamFile, kParamSection));
        const auto damaged = kernel::damagedFiles();
        EXPECT_TRUE(!damaged.empty() && damaged[0].file.ends_with("_param_reg.swp")) << "the file is told as damaged";
        EXPECT_EQ(brake[EB::FtMin], 27000.0);
        EXPECT_EQ(traction[TR::cFtMax], 650000.0);
        platform::sim::setFileFault({});
        theDWriter().flushAll();
        EXPECT_EQ(theDWriter().pending(), 0u) << "nothing is owed to the file";
        if (directory)
            EXPECT_TRUE(std::filesystem::is_directory(path));
        else
            EXPECT_EQ(contentOf("data/_param_reg.swp"), held);
    }
}

// A retry of an owed write-back that cannot read the file waits for it: written over the unread file, the owed keys
// alone would take the place of everything else it holds.
TEST_F(ParamFile, AnOwedWriteBackWaitsWhileTheFileCannotBeRead) {
    kernel::clearFileFaults();
    const std::string held = "[TractionReg]\r\nFtMin = 25000\r\ncFtMax = 700000\r\n";
    put("data/_param_reg.swp", held);
    platform::sim::FileFault fault;
    fault.diskFull = true;
    platform::sim::setFileFault(fault);
    ASSERT_TRUE(brake.load(kParamFile, kParamSection));

    fault = {};
    fault.failReads = std::string(kParamFile);
    platform::sim::setFileFault(fault);
    theDWriter().flushAll();
    platform::sim::setFileFault({});
    EXPECT_EQ(contentOf("data/_param_reg.swp"), held);
    EXPECT_EQ(kernel::failingWrites().size(), 1u) << "still owed";

    theDWriter().flushAll();
    EXPECT_EQ(inFile("cFtMax"), 700000.0);
    EXPECT_EQ(inFile("T_PT"), 20.0);
    EXPECT_TRUE(kernel::failingWrites().empty());
    EXPECT_EQ(theDWriter().pending(), 0u);
}

TEST_F(ParamFile, StartUpHoldsTheSetPointLimitAt1200A) {
    put("data/_param_reg.swp", "[TractionReg]\r\ncUBAUMax = 800\r\ncFtMax = 700000\r\n");
    loadTractionRegParams();
    EXPECT_EQ(tractionRegParams()[TR::cUBAUMax], 1200.0);
    EXPECT_EQ(tractionRegParams()[TR::cFtMax], 700000.0);
}

}  // namespace
}  // namespace condevs
