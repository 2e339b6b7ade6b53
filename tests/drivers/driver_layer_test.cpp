// The driver layer's start on the demo installation: the main link and its units, a failing dictionary, the wait for
// the first SYNC, and the shut-down.
#include "drivers/layer/driver_layer.h"

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/error.h"
#include "kernel/task_helpers.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "support/captured_output.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Layer);

namespace driver {
namespace {

class Layer : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        putDemoDictionaries();
    }
    void TearDown() override {
        // This runs after every test, also after one that has called stopDrivers itself or whose
        // initDrivers threw, so a stop must tolerate both a second call and a layer that did not
        // come up.
        stopDrivers();
        InstallationFixture::TearDown();
    }
    // Rewrites one of the installation's dictionaries and has to be called before initDrivers,
    // which builds from them. A pattern that no longer matches, or a file that cannot be read,
    // leaves the text unchanged and is reported as a failure. The ASSERT macros return from this
    // helper alone, so the calling test still goes on.
    void editDictionary(const std::regex& what, const std::string& with, const char* file = "tovu_2zi5d.dic") {
        const std::string path = (dictionaryDir() / file).string();
        const std::string text = platform::fs::readFile(path).value_or("");
        const std::string edited = std::regex_replace(text, what, with);
        ASSERT_NE(edited, text);
        ASSERT_TRUE(platform::fs::writeFileAtomic(path, edited));
    }
};

TEST_F(Layer, WithoutDriverIniTheUnitsAreBuiltOnADisabledLinkAndTheStartDoesNotWait) {
    EXPECT_FALSE(isReady());
    initDrivers();
    EXPECT_TRUE(isReady());
    ASSERT_TRUE(hasCanNode());
    const double before = os::time();
    startDrivers();
    EXPECT_LT(os::time() - before, 1.0) << "no SYNC can come on a disabled adapter";
    EXPECT_EQ(moduleInfo("cu200", "diag").substr(0, 16), "================")
        << "of the two descriptors named cu200 the monitor, registered later, answers";
    EXPECT_EQ(moduleInfo("cu600", ""), "cu600 info:\n");
    EXPECT_EQ(moduleInfo("BduIn", "in").substr(0, 20), std::string("БДУ в текущей секции"_cp));
    EXPECT_EQ(moduleInfo("nosuch", "in"), std::string("нет модуля:"_cp) + "nosuch");
    stopDrivers();
    EXPECT_FALSE(isReady());
    // The node object outlives the stop: it can still be asked for its state, it just no longer
    // runs.
    EXPECT_FALSE(getCanNode()->isStarted());
}

// The edit lowers the mapping's count from 2 to 1 and turns its second entry into a line beginning
// with #, so that the count and the entries still agree and the length is what the build trips
// over.
TEST_F(Layer, APdoOfTheWrongLengthFailsTheBuild) {
    // The display command TPDO mapped to 4 bytes instead of 8.
    editDictionary(
        std::regex("1A60h\t0\tvar\tu8\trw\t2\tcount\r\n1A60h\t1\tvar\tu32\trw\t0\tpart1\r\n1A60h\t2\tvar\tu32"),
        "1A60h\t0\tvar\tu8\trw\t1\tcount\r\n1A60h\t1\tvar\tu32\trw\t0\tpart1\r\n#1A60h\t2\tvar\tu32");
    // The capture has to begin before the build, because the detailed reason goes to stderr while
    // the exception carries just the general code.
    kelvo::test::captureStderr();
    try {
        initDrivers();
        ADD_FAILURE() << "the build passed";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "EdriverInitFail");
    }
    EXPECT_NE(kelvo::test::capturedStderr().find("UserTpdoIndex invalid size"), std::string::npos);
    EXPECT_FALSE(isReady());
}

TEST_F(Layer, AKlubULinkPdoOfTheWrongLengthFailsTheBuild) {
    // IPD_DATE mapped to 8 bytes instead of 7.
    editDictionary(std::regex("1616h\t3\tvar\tu8"), "1616h\t3\tvar\tu16", "klub_u.dic");
    kelvo::test::captureStderr();
    EXPECT_THROW(initDrivers(), kernel::Error);
    EXPECT_NE(kelvo::test::capturedStderr().find("UserRpdoSubIndex invalid size"), std::string::npos);
    // A failed build must leave the layer not ready, as if initDrivers had not been called.
    EXPECT_FALSE(isReady());
}

TEST_F(Layer, WithoutEksEnableThereIsNoEksUnit) {
    initDrivers();
    // The fixture writes no driver.ini, so the key has no value and the unit is not registered.
    // The registry then answers as it does for any unknown name.
    EXPECT_EQ(moduleInfo("EksIn", ""), std::string("нет модуля:"_cp) + "EksIn");
    stopDrivers();
}

TEST_F(Layer, WithEksEnableTheEksUnitsAreInTheRegistry) {
    // The setting must be in place before initDrivers, since the units are chosen while the layer
    // is built.
    put("data/driver.ini", "eks enable\n");
    initDrivers();
    const std::string in = moduleInfo("EksIn", "");
    // Each field ends its value with one newline, and a label of two lines adds another, so 69 +
    // 16 makes 85. EksOut below follows the same rule with 16 + 2 = 18.
    EXPECT_EQ(std::count(in.begin(), in.end(), '\n'), 69 + 16) << "69 fields, 16 of them with a label of two lines";
    EXPECT_EQ(in.substr(0, 22), " byte0 = 0\n byte1 = 0\n");
    EXPECT_EQ(moduleInfo("EksIn", "x"), "");
    const std::string out = moduleInfo("EksOut", "");
    EXPECT_EQ(out.substr(0, 16), " clubDataId = 0\n");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 16 + 2);
}

TEST_F(Layer, ALinkThatProducesItsSyncStartsAtTheFirstOne) {
    put("data/driver.ini", "adapter TCP\nadapter_channel 0\nsyncsrv enable\n");
    // Channel 0 is pointed at a port where no gateway runs. The start still returns within a
    // second, because the SYNC it waits for comes from the node itself.
    setCanTcpPort(0, 1);
    initDrivers();
    const double before = os::time();
    startDrivers();
    EXPECT_LT(os::time() - before, 1.0);
    EXPECT_TRUE(waitSync(1.0));
}

TEST_F(Layer, AWaitForASyncThatNeverComesEndsOnTheStopRequest) {
    // A gateway that nobody runs: the adapter keeps connecting, no SYNC arrives.
    put("data/driver.ini", "adapter TCP\nadapter_channel 0\n");
    setCanTcpPort(0, 1);
    initDrivers();
    // startDrivers blocks the calling thread while it waits, so the stop request has to come from
    // a second task that is started beforehand.
    kelvo::test::FunctionTask stopper([] {
        os::delay(5.0);
        requestStop();
    });
    stopper.start();
    const double before = os::time();
    startDrivers();
    EXPECT_GE(os::time() - before, 5.0);
    // The stop request may be noticed as much as one wait slice late, and half a second is allowed
    // on top. A larger kSyncSlice therefore makes the shut-down slower as well.
    EXPECT_LT(os::time() - before, 5.0 + DriverLayer::kSyncSlice + 0.5);
    stopper.join(-1.0);
}

// The exception is a plain C string, so a handler for kernel::Error or std::exception would not
// catch it. No layer is needed, as the channel is checked at the call.
TEST(LayerSetup, AnUnknownTcpChannelIsRefused) {
    EXPECT_THROW(setCanTcpPort(4, 1), const char*);
    EXPECT_THROW(setCanTcpPort(-1, 1), const char*);
}

}  // namespace
}  // namespace driver
