/*
 * Checks the thread that runs queued writes after a delay, on simulated time, so waits of many
 * seconds give exact moments. Each request names an item, a callback and a delay; a newer request
 * for the same item replaces the older one, and a stop runs whatever is left. The first group uses
 * a writer of its own and records when, where and in what order callbacks run. The second drives
 * the program's shared writer through the main settings and reads the files back as a restart
 * would.
 */
#include "kernel/settings/delayed_writer.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/files/file_faults.h"
#include "kernel/log_capture.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "platform/thread.h"
#include "support/installation.h"

namespace {

constexpr double kLate = 0.01;  // s: a wait ends a little after its deadline

/// A writer of its own per test, stopped and joined at the end.
class DelayedWriter : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        // Taken after the base set-up, so the times tests compare count from the start of the test
        // body.
        _t0 = os::time();
    }
    void TearDown() override {
        // The stop runs pending writes after the test body has ended. A test must therefore leave
        // no callback queued that refers to its locals.
        _writer.stop();
        _writer.join(-1);
        InstallationFixture::TearDown();
    }
    double since() const { return os::time() - _t0; }

    DWriter _writer;
    double _t0 = 0.0;
};

// The requests come at 0, 2 and 4 s for the same item. Each falls within the delay of the one
// before and starts the wait anew, so the single write is due at 4 s plus writeDelay.
TEST_F(DelayedWriter, RepeatedRequestsCollapseIntoOneWriteAfterTheLast) {
    _writer.start();
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        _writer.queue(
            0, [&] { runs.push_back(since()); }, DWriter::writeDelay);
        os::delay(2.0);
    }
    os::delay(10.0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0], 4.0 + DWriter::writeDelay, kLate);
}

TEST_F(DelayedWriter, WritesDueTogetherRunInItemOrderOnTheWritersThread) {
    _writer.start();
    std::vector<std::string> runs;
    // Item 4 is queued first, so the expected order can come only from the item numbers.
    _writer.queue(
        4, [&] { runs.push_back("4 on " + platform::currentThreadName()); }, 1.0);
    _writer.queue(
        0, [&] { runs.push_back("0 on " + platform::currentThreadName()); }, 1.0);
    os::delay(3.0);
    const std::vector<std::string> expected = {"0 on DedicatedWriter", "4 on DedicatedWriter"};
    EXPECT_EQ(runs, expected);
}

TEST_F(DelayedWriter, AnEarlierRequestWakesTheWriter) {
    _writer.start();
    double late = 0.0, soon = 0.0;
    _writer.queue(
        1, [&] { late = since(); }, 5.0);
    os::delay(1.0);
    // The writer is already waiting for the 5 s deadline. This request at 1 s must cut that wait
    // short, and the later write must still keep its own time.
    _writer.queue(
        2, [&] { soon = since(); }, 0.0);
    os::delay(6.0);
    EXPECT_NEAR(soon, 1.0, kLate);
    EXPECT_NEAR(late, 5.0, kLate);
}

TEST_F(DelayedWriter, AStopRunsEveryPendingWriteFirst) {
    _writer.start();
    os::delay(0.5);
    std::vector<int> runs;
    _writer.queue(
        3, [&] { runs.push_back(3); }, DWriter::writeDelay);
    // Item 0 is due in 60 s and item 3 far sooner, yet 0 runs first: a stop goes by item number,
    // not by due time. The check on elapsed time shows that it does not wait for either deadline.
    _writer.queue(
        0, [&] { runs.push_back(0); }, 60.0);
    _writer.stop();
    ASSERT_TRUE(_writer.join(-1));
    EXPECT_EQ(runs, (std::vector<int>{0, 3}));
    EXPECT_LT(since(), 1.0);
    EXPECT_EQ(_writer.pending(), 0u);
}

// The writer was never started, so stop() itself has to run the callback before it returns;
// otherwise the change would be lost.
TEST_F(DelayedWriter, AStopWithoutItsThreadRunsThePendingWritesInTheCaller) {
    std::string ranOn;
    _writer.queue(
        0, [&] { ranOn = platform::currentThreadName(); }, DWriter::writeDelay);
    _writer.stop();
    EXPECT_EQ(ranOn, platform::currentThreadName());
}

TEST_F(DelayedWriter, AStopWithoutItsThreadLeavesTheNextStartWriting) {
    // A stop with no thread running must not leave a request behind that would end the next thread
    // at once. The write is queued at 0.5 s with a delay of 1 s, hence 1.5 s below.
    _writer.stop();
    _writer.start();
    os::delay(0.5);
    double ran = 0.0;
    _writer.queue(
        0, [&] { ran = since(); }, 1.0);
    os::delay(2.0);
    EXPECT_NEAR(ran, 1.5, kLate) << "the write ran when due, not only at the next stop";
}

// The callback blocks for up to 30 s while another item is queued. A queue() that waited for it
// would make a control task hang on a slow disk.
TEST_F(DelayedWriter, CallersNeverWaitForACallback) {
    _writer.start();
    os::CEvent release(false);
    _writer.queue(
        0, [&] { release.waitFor(30.0); }, 0.0);
    os::delay(1.0);  // the writer is now inside the callback
    const double before = os::time();
    _writer.queue(
        4, [] {}, DWriter::writeDelay);
    EXPECT_LT(os::time() - before, 0.001);
    release.set();
    os::delay(0.1);  // let the callback leave the event before it goes
}

// The main settings: a change reaches the other copy about 5 s after the request and is what the next start reads.
class DelayedSettings : public kelvo::test::DelayedWriterFixture {
protected:
    void SetUp() override {
        DelayedWriterFixture::SetUp();
        // Saves switch between two copies of the file, so the number in use is remembered and put
        // back for the next test.
        _copy = kernel::mainSettings().getCopy();
    }
    // A save moves the main settings to their other copy: the next test finds them on the copy this one found.
    void TearDown() override {
        DelayedWriterFixture::TearDown();
        kernel::mainSettings().setCopy(_copy);
    }

    /// What a restarted system reads.
    static int readBackTrainNumber() {
        // A fresh object reads from disk, so a value that exists only in the memory of the main
        // settings is not mistaken for a saved one. The default -1 means that no value was found.
        CIniFile restarted("_param.swp");
        readAsNextStart(restarted);
        return restarted.getInt("Trail", "TrainNumber", -1);
    }

private:
    int _copy = 1;
};

TEST_F(DelayedSettings, AChangeReachesTheOtherCopyAboutFiveSecondsLater) {
    put("data/_param.swp", "[Trail]\r\nTrainNumber = 1\r\n");
    kernel::mainSettings().read();
    theDWriter().start();
    kernel::mainSettings().setInt("Trail", "TrainNumber", 2);
    kernel::saveSettingsDelayed();
    // Looks 0.1 s before the deadline and 0.1 s after it, which pins the write to the delay and
    // rules out an immediate save.
    os::delay(DWriter::writeDelay - 0.1);
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "~_param.swp"));
    os::delay(0.2);
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "~_param.swp"));
    EXPECT_EQ(kernel::mainSettings().getCopy(), 2);
    EXPECT_EQ(readBackTrainNumber(), 2);
}

// A passed pre-trip test saved while the disk is full must still reach the disk once it has room again.
TEST_F(DelayedSettings, ASaveThatFailedIsTriedAgainUntilItIsWritten) {
    kernel::mainSettings().read();
    theDWriter().start();
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);
    kernel::mainSettings().setInt("Trail", "TrainNumber", 4);
    kelvo::test::LogCapture capture;
    kernel::saveSettingsDelayed();
    // Long enough for the first attempt and two repeats, each one writeDelay after the last.
    // Nothing may be readable yet, and the repeats must not add error lines.
    os::delay(3 * DWriter::writeDelay + 0.5);
    EXPECT_EQ(readBackTrainNumber(), -1);
    EXPECT_EQ(capture.linesWith("[ERROR]"), 1) << "three refused saves, one error line for the episode:\n"
                                               << capture.text();
    platform::sim::setFileFault({});
    // No new request is made here: the repeat already scheduled falls due within this wait and
    // finds the disk writable.
    os::delay(DWriter::writeDelay + 0.5);
    EXPECT_EQ(readBackTrainNumber(), 4) << "written without a new change";
    EXPECT_TRUE(kernel::failingWrites().empty()) << "the episode of failed writes is over";
    EXPECT_EQ(theDWriter().pending(), 0u) << "nothing more to write";
    kernel::clearFileFaults();
}

TEST_F(DelayedSettings, AChangeJustBeforeShutDownIsWrittenToo) {
    kernel::mainSettings().read();
    theDWriter().start();
    kernel::mainSettings().setInt("Trail", "TrainNumber", 3);
    kernel::saveSettingsDelayed();
    // No time passes between request and stop, so the value can reach the disk only if the stop
    // runs the pending write. The join makes sure that it has finished before the file is read.
    theDWriter().stop();
    ASSERT_TRUE(theDWriter().join(-1));
    EXPECT_EQ(readBackTrainNumber(), 3);
}

}  // namespace
