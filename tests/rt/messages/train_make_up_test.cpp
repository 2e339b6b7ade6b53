// The train make-up of distributed traction: the role's default records, the files that keep them across restarts,
// and the delayed save of the network-address screen.
#include "rt/messages/train_make_up.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "rt/role.h"
#include "support/installation.h"

namespace {

using Record = rt::CTrainRT::LocoRecord;

class TrainMakeUp : public kelvo::test::DelayedWriterFixture {
protected:
    // With the threshold at All, the tests can look for a log text whatever its level.
    void SetUp() override {
        DelayedWriterFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
    }
    // The master and slave objects outlive a test, so their records and the number of slaves are
    // cleared here. Otherwise a later test could pass or fail on addresses left by this one.
    void TearDown() override {
        DelayedWriterFixture::TearDown();
        rt::setOff();
        for (rt::CTrainRT* object : {&rt::CTrainRT::master(), &rt::CTrainRT::slave()}) {
            object->reset();
            object->setMasterRecord({});
            object->setSlaves(0);
        }
    }
    /// The restoring of the mode: the role, its defaults, its file.
    static void restore(void (*role)()) {
        // The order matters. The role comes first because it decides which object is current and
        // which file is read. The defaults come before the file because loading replaces just the
        // fields that it can read, so the rest keep their defaults. Defaults set after the load
        // would wipe out what the file gave.
        role();
        rt::initTrainRTRoles();
        rt::loadTrainRT();
    }
};

// The second number of an address is the kind: 1 for the master and 2 for the slave. The network
// number stays 0 until a file or the screen sets one.
TEST_F(TrainMakeUp, WithoutItsFileEachRoleHasTheDefaultAddressesAndKinds) {
    kelvo::test::LogCapture log;
    restore(rt::setSlave);
    EXPECT_EQ(rt::CTrainRT::slave().ownAddress(), (rt::NetAddress{0, 2}));
    EXPECT_EQ(rt::CTrainRT::slave().masterRecord().address, (rt::NetAddress{0, 1}));
    EXPECT_EQ(&rt::CTrainRT::current(), &rt::CTrainRT::slave());
    restore(rt::setMaster);
    EXPECT_EQ(rt::CTrainRT::master().ownAddress(), (rt::NetAddress{0, 1}));
    EXPECT_EQ(&rt::CTrainRT::current(), &rt::CTrainRT::master());
    EXPECT_NE(log.text().find("RT parameters updated."), std::string::npos) << log.text();
}

// An empty, cut or damaged file must not leave kind 0: the partner would see an address clash, and the links would
// refuse the partner's frames.
TEST_F(TrainMakeUp, AnEmptyCutOrDamagedSlaveFileKeepsTheDefaultKinds) {
    // The expected records after the load: the slave's own record first, then the one it keeps of
    // its master.
    struct Case {
        const char* text;
        Record own;
        Record master;
    };
    // A bad kind costs just that field: in "7 0 25 tail" the 0 is refused, the default 2 stays,
    // and 25 and tail are still taken. Kinds 99 and 16 are refused in the same way. A network
    // number that can't be read, such as 70000 or 12x, ends the reading, so the 3 after it is not
    // taken. The last case shows that the word before a record may be anything, that 1e3 reads as
    // 1000, and that an end other than "tail", here "rear", gives 0.
    const Case cases[] = {
        {"", {{0, 2}, 0.0, 0}, {{0, 1}, 0.0, 0}},
        {"<loco>\n7\n", {{7, 2}, 0.0, 0}, {{0, 1}, 0.0, 0}},
        {"<loco>\n7\n0\n25\ntail\n", {{7, 2}, 25.0, 1}, {{0, 1}, 0.0, 0}},
        {"<loco> 7 99 -1.5 tail <loco> 7 16 812.25 front", {{7, 2}, -1.5, 1}, {{7, 1}, 812.25, 0}},
        {"<loco>\n70000\n3\n", {{0, 2}, 0.0, 0}, {{0, 1}, 0.0, 0}},
        {"<loco>\n12x\n3\n", {{0, 2}, 0.0, 0}, {{0, 1}, 0.0, 0}},
        {"x 5 3 1e3 rear y 5 1 -20 tail", {{5, 3}, 1000.0, 0}, {{5, 1}, -20.0, 1}},
    };
    // restore() sets the defaults again before each load, so a case does not inherit fields from
    // the case before it.
    for (const Case& c : cases) {
        put("data/slave.swp", c.text);
        restore(rt::setSlave);
        EXPECT_EQ(rt::CTrainRT::slave().own(), c.own) << '"' << c.text << '"';
        EXPECT_EQ(rt::CTrainRT::slave().masterRecord(), c.master) << '"' << c.text << '"';
    }
}

TEST_F(TrainMakeUp, ASavedFileReadsBackIntoTheSameRecords) {
    rt::setMaster();
    rt::CTrainRT& master = rt::CTrainRT::master();
    master.setOwn({{1234, 1}, 12.5, 1});
    master.setSlaves(3);
    rt::saveTrainRT();
    EXPECT_EQ(contentOf("data/master.swp"), "<MASTER>\n<loco>\n1234\n1\n12.5\ntail\n<slaves>\n3\n");
    // The records are emptied between saving and loading, so the values checked below can come
    // only from the file.
    master.setOwn({});
    master.setSlaves(0);
    restore(rt::setMaster);
    EXPECT_EQ(master.own(), (Record{{1234, 1}, 12.5, 1}));
    EXPECT_EQ(master.slaves(), 3);

    rt::setSlave();
    rt::CTrainRT& slave = rt::CTrainRT::slave();
    slave.setOwn({{1234, 3}, 0.0, 0});
    // The coordinate loses digits on its way through the file: 1234.5678 is written as 1234.57,
    // and the record read back equals 1234.57 and not the number set here.
    slave.setMasterRecord({{1234, 1}, 1234.5678, 0});
    rt::saveTrainRT();
    EXPECT_EQ(contentOf("data/slave.swp"), "<loco>\n1234\n3\n0\nfront\n<loco>\n1234\n1\n1234.57\nfront\n")
        << "six significant digits";
    restore(rt::setSlave);
    EXPECT_EQ(slave.own(), (Record{{1234, 3}, 0.0, 0}));
    EXPECT_EQ(slave.masterRecord(), (Record{{1234, 1}, 1234.57, 0}));
}

// The file holds 2 slaves, so a load that ignored the role would show 2 instead of 0, and a save
// that ignored it would change the text or create the slave's file.
TEST_F(TrainMakeUp, WithTheRoleOffNothingIsReadOrWritten) {
    put("data/master.swp", "<MASTER> <loco> 9 1 0 front <slaves> 2");
    kelvo::test::LogCapture log;
    rt::setOff();
    rt::loadTrainRT();
    rt::saveTrainRT();
    EXPECT_EQ(rt::CTrainRT::master().slaves(), 0);
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "slave.swp"));
    EXPECT_EQ(contentOf("data/master.swp"), "<MASTER> <loco> 9 1 0 front <slaves> 2");
    EXPECT_EQ(log.text().find("RT parameters updated."), std::string::npos);
}

TEST_F(TrainMakeUp, TheDelayedSaveWritesTheFileOneSecondLater) {
    // The delayed writer has to run before a save is asked of it; it does the writing while the
    // test waits on simulated time.
    theDWriter().start();
    restore(rt::setSlave);
    rt::CTrainRT::slave().setOwnAddress({77, 2});
    rt::saveTrainRTLater();
    // The two waits stand on both sides of the one second: no file at 0.9 s, the file at 1.1 s.
    os::delay(0.9);
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "slave.swp"));
    os::delay(0.2);
    // Only the own address was changed, so the second record is still the default master, network
    // 0 and kind 1.
    EXPECT_EQ(contentOf("data/slave.swp"), "<loco>\n77\n2\n0\nfront\n<loco>\n0\n1\n0\nfront\n");
    // The search text ends in a dot, so it matches a longer name that begins like the file's, but
    // not slave.swp itself.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir()))
        EXPECT_EQ(entry.path().filename().string().find("slave.swp."), std::string::npos) << "no temporary left";
}

// An address changed while the disk is full must still reach the file once the disk has room again: the next start
// would otherwise take the old address, and the partner's frames would not match it.
TEST_F(TrainMakeUp, ADelayedSaveThatFailedIsTriedAgainUntilItIsWritten) {
    theDWriter().start();
    restore(rt::setSlave);
    rt::CTrainRT::slave().setOwnAddress({77, 2});
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);
    rt::saveTrainRTLater();
    // The wait is longer than the one second delay, so at least the first attempt falls into the
    // time when the disk is full.
    os::delay(3.5);
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "slave.swp"));
    platform::sim::setFileFault({});
    // saveTrainRTLater() is not called again: the writer itself must still hold the request and
    // repeat it within this time.
    os::delay(1.5);
    EXPECT_EQ(contentOf("data/slave.swp"), "<loco>\n77\n2\n0\nfront\n<loco>\n0\n1\n0\nfront\n")
        << "written without a new change";
    EXPECT_TRUE(kernel::failingWrites().empty()) << "the episode of failed writes is over";
    EXPECT_EQ(theDWriter().pending(), 0u) << "nothing more to write";
    kernel::clearFileFaults();
}

TEST_F(TrainMakeUp, AFailedSaveIsReportedAndKeepsWhatWasThere) {
    restore(rt::setSlave);
    kernel::clearFileFaults();
    // A directory under the file's name makes the write fail without an injected fault. The list
    // of failing writes was cleared before, so the single entry expected below belongs to this
    // test.
    std::filesystem::create_directory(dataDir() / "slave.swp");
    kelvo::test::LogCapture log;
    rt::saveTrainRT();
    rt::saveTrainRT();
    EXPECT_NE(log.text().find("[ERROR] [files] can not write"), std::string::npos) << log.text();
    const auto failing = kernel::failingWrites();
    // This is an ASSERT because the next line indexes the list. Two failed saves of one file make
    // one entry with a count of 2, and the first save that succeeds removes it.
    ASSERT_EQ(failing.size(), 1u) << "the driver's screen names the file while its writes fail";
    EXPECT_EQ(failing[0].failures, 2);
    EXPECT_TRUE(std::filesystem::is_directory(dataDir() / "slave.swp"));
    std::filesystem::remove(dataDir() / "slave.swp");
    rt::saveTrainRT();
    EXPECT_TRUE(kernel::failingWrites().empty());
}

TEST(NetKinds, EachKindHasItsNameOnTheNetworkScreen) {
    const std::pair<int, std::string> names[] = {
        {0, "(?\?\?)  "},
        {1, std::string("ведущий"_cp)},
        {2, std::string("ведомый"_cp)},
        {3, std::string("ведом.2"_cp)},
        {5, std::string("ведом.4"_cp)},
        {7, "(7)"},
        {15, "*******"},
        {16, "(16)"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(rt::netKindName(kind), name) << kind;
}

}  // namespace
