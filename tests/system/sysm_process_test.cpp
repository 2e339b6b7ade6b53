/*
 * Runs the whole system from start to shut-down on a demo installation and judges it by the
 * captured log, the start and running flags, the cab screen and the files left on disk. The
 * fixture lays out the installation before a test body makes the system object with newObject()
 * and calls start(). The start sequence then runs on its own while the test waits with
 * os::delay(), and it holds at the wizard until the test sets the completion event. A test that
 * starts the system ends with stop(), normally after destroy_kelvo().
 */
#include "system/sysm_process.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/functions.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/system.h"
#include "facades/ui.h"
#include "kelvo/kelvo.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/log_capture.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "support/installation.h"
#include "support/own_process.h"
#include "system/antizavison.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(StartSequence);
KELVO_TEST_IN_OWN_PROCESS(SettingsAcrossARestart);

namespace {

class StartSequence : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        putDemoDatabase();      // the start sequence reads the route database
        putDemoDictionaries();  // and builds the main CAN link from its dictionary
    }
    /// The numbers of the " Step N" lines, in order.
    static std::vector<int> steps(const std::string& log) {
        std::vector<int> numbers;
        // The line end right after the digits is part of the pattern, so only complete step lines
        // count: lines with steps 4 and 12 give {4, 12}.
        const std::regex step(R"( Step (\d+)\n)");
        // The iterator refers to both the log text and the regex, so both have to outlive the
        // loop.
        for (auto it = std::sregex_iterator(log.begin(), log.end(), step); it != std::sregex_iterator(); ++it)
            numbers.push_back(std::stoi((*it)[1]));
        return numbers;
    }
    /// Starts the system and completes the wizard 2 s later; the sequence has 2 s more to finish.
    static kelvo::IKelvo* startPastTheWizard() {
        // The waits are fixed times, not a wait for a result, so callers check startComplete()
        // before they rely on a finished start. The returned object is still running and the
        // caller has to stop it.
        kelvo::IKelvo* system = newObject();
        system->start();
        os::delay(2.0);
        ui::wizard::completion().set();
        os::delay(2.0);
        return system;
    }
    static bool has(const std::string& log, std::string_view text) { return log.find(text) != std::string::npos; }
    static std::size_t countOf(const std::string& log, std::string_view text) {
        std::size_t count = 0;
        // Continues behind each match, so overlapping matches count once; the text must not be
        // empty, as the search would then stay at one place.
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
        return count;
    }
};

TEST_F(StartSequence, RunsEveryStepInOrderOnceTheWizardCompletes) {
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = newObject();
    system->start();
    os::delay(5.0);
    EXPECT_EQ(steps(capture.text()), (std::vector<int>{1, 2, 4, 5, 6, 7, 8})) << capture.text();
    EXPECT_TRUE(has(capture.text(), "waiting wizard completion.....")) << capture.text();
    EXPECT_FALSE(theSysmProcess().startComplete().test());

    ui::wizard::completion().set();
    os::delay(2.0);
    // The capture still holds the log from the beginning, so the list repeats the first seven
    // numbers. Numbers 3 and 10 do not occur in the sequence.
    EXPECT_EQ(steps(capture.text()), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}))
        << capture.text();
    EXPECT_TRUE(theSysmProcess().startComplete().test());
    EXPECT_TRUE(has(capture.text(), "Zapret Autovedenija: 1 (R-0,")) << "R = 0 bans automatic driving";
    EXPECT_TRUE(has(capture.text(), "[ANTIZAVISON] manevring = (S:0,G:")) << "no record: shunting off";

    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, 10.0);
    EXPECT_TRUE(has(capture.text(), " BYE")) << capture.text();
    EXPECT_FALSE(theSysmProcess().isRunning());
}

TEST_F(StartSequence, DestroyDuringTheWizardWaitEndsTheSequenceAtOnce) {
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = newObject();
    system->start();
    os::delay(5.0);
    // Fatal on failure, because the search below starts at this line: with find() returning npos,
    // substr() would throw.
    ASSERT_TRUE(has(capture.text(), "waiting wizard completion.....")) << capture.text();
    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, CSysmProcess::kJoinLimit);
    const std::string log = capture.text();
    EXPECT_TRUE(has(log.substr(log.find("waiting wizard completion.....")), " BYE"))
        << "the wait ends on the stop request: the thread ends by itself, not by the 10 s limit";
    // Step 8 is the last before the wizard wait; a 9 here would mean that the stop request let the
    // sequence run on.
    EXPECT_EQ(steps(log).back(), 8);
    EXPECT_FALSE(theSysmProcess().startComplete().test());
}

TEST_F(StartSequence, DestroyBeforeTheStartAndTwiceIsHarmless) {
    kelvo::destroy_kelvo();
    kelvo::destroy_kelvo();
    newObject()->stop();
    EXPECT_FALSE(theSysmProcess().isRunning());
}

TEST_F(StartSequence, TheStandSwitchIsReadBeforeTheSettings) {
    // Written before start(), since isStand() must be true 3 s into the sequence. The wizard is
    // not completed here, so the switch has to take effect in the steps before it.
    put("data/stand.ini", "");
    kelvo::IKelvo* system = newObject();
    system->start();
    os::delay(3.0);
    EXPECT_TRUE(kernel::isStand());
    kelvo::destroy_kelvo();
    system->stop();
}

TEST_F(StartSequence, ADictionaryThatDoesNotFitTheUnitsStopsTheStartAtTheDriverStep) {
    // The cab unit's display command PDO mapped to 4 bytes instead of 8.
    const std::string path = (dictionaryDir() / "tovu_2zi5d.dic").string();
    std::string text = platform::fs::readFile(path).value_or("");
    const std::string part2 = "1A60h\t2\tvar\tu32\trw\t0\tpart2\r\n";
    const std::size_t at = text.find(part2);
    ASSERT_NE(at, std::string::npos);
    // Removes the u32 line together with its line end, which takes 4 of the 8 mapped bytes away.
    // The change has to reach the disk before start(), as the start sequence builds the link from
    // the file.
    text.erase(at, part2.size());
    text.replace(text.find("1A60h\t0\tvar\tu8\trw\t2"), 20, "1A60h\t0\tvar\tu8\trw\t1");
    ASSERT_TRUE(platform::fs::writeFileAtomic(path, text));

    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = newObject();
    system->start();
    os::delay(5.0);
    EXPECT_TRUE(has(capture.text(), "DRIVER fail: EdriverInitFail")) << capture.text();
    EXPECT_TRUE(has(capture.text(), "!!!!  INIT FAIL")) << capture.text();
    // A failed start logs step 20, a number that a successful run, which ends at 19, does not log.
    EXPECT_EQ(steps(capture.text()).back(), 20) << "no step after the driver's";
    kelvo::destroy_kelvo();
    system->stop();
}

TEST_F(StartSequence, WithoutTheLanguageFileTheScreenSaysSo) {
    std::filesystem::remove(directory() / "langs" / "lang_19h.txt");
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = newObject();
    system->start();
    os::delay(5.0);
    const driver::CabScreen screen = driver::getScreenBuffer();
    EXPECT_EQ(std::string(screen.text.begin(), screen.text.begin() + 27), "Cannot load default strings");
    EXPECT_TRUE(has(capture.text(), "!!!!  INIT FAIL")) << capture.text();
    EXPECT_EQ(steps(capture.text()), (std::vector<int>{20})) << "it fails before the first step";
    kelvo::destroy_kelvo();
    system->stop();
}

TEST_F(StartSequence, WithoutTheDatabaseDescriptionTheFailureIsShownEveryThreeSeconds) {
    std::filesystem::remove(dataDir() / "dbdescr.dat");
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = newObject();
    system->start();
    os::delay(2.0);
    // The message may already have appeared more than once, so the test counts from here: 9 s at
    // one message per 3 s adds 3.
    const std::size_t before = countOf(capture.text(), " !!!!  INIT FAIL\n");
    os::delay(9.0);
    EXPECT_EQ(countOf(capture.text(), " !!!!  INIT FAIL\n"), before + 3) << capture.text();
    // Code page 1251 stores each Cyrillic letter in one byte, so the message has 18 bytes and is
    // compared with 18 screen characters.
    const std::string failure("ошибка dbdescr.dat"_cp);
    const driver::CabScreen screen = driver::getScreenBuffer();
    EXPECT_EQ(std::string(screen.text.begin(), screen.text.begin() + failure.size()), failure);
    EXPECT_EQ(steps(capture.text()).back(), 20) << capture.text();

    const double start = os::time();
    kelvo::destroy_kelvo();  // from the failure loop
    system->stop();
    EXPECT_LT(os::time() - start, CSysmProcess::kJoinLimit) << "the loop ends on the stop request, not by the limit";
    EXPECT_FALSE(theSysmProcess().isRunning());
}

TEST_F(StartSequence, AfterTheRestartFromTheMenuDestroyAndStopReturnAtOnce) {
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = startPastTheWizard();
    ASSERT_TRUE(theSysmProcess().startComplete().test()) << capture.text();

    kernel::requestRestart();
    // No call to stop() yet: the restart request alone has to bring the system down within these
    // 12 s.
    os::delay(12.0);
    EXPECT_FALSE(theSysmProcess().isRunning()) << "the restart has taken the system down";
    EXPECT_TRUE(has(capture.text(), " BYE")) << capture.text();
    const antizavison::Record reset = antizavison::readRecord();
    EXPECT_TRUE(reset.routeChanged) << "the next start must not resume";

    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, 1.0);
}

TEST_F(StartSequence, AfterTheRestartFromTheMenuStopReturnsOnlyOnceTheShutDownIsComplete) {
    kelvo::IKelvo* system = startPastTheWizard();
    ASSERT_TRUE(theSysmProcess().startComplete().test());

    // Here stop() follows the request without a delay, so it meets a shut-down still in progress
    // and has to wait for it itself.
    kernel::requestRestart();
    system->stop();  // a host that starts anew after this must find every part stopped
    EXPECT_FALSE(LogSimWriter::instance().isRunning()) << "the last part that the shut-down stops";
    EXPECT_FALSE(theDWriter().isRunning());
}

// A setting changed while the system runs is what the next start reads, whether the shut-down comes after the
// delayed save has written the other copy or while that save is still waiting: the next start takes the copy that
// the restart record names.
class SettingsAcrossARestart : public StartSequence, public ::testing::WithParamInterface<double> {
protected:
    /// The train number as the next start reads it.
    static int trainNumberAtTheNextStart() {
        // Opens the settings file afresh instead of asking the settings in memory, so the result
        // shows what is on disk. setCopy() comes before read() because it selects the copy to
        // load; -1 stands for a missing value.
        CIniFile next("_param.swp");
        next.setCopy(antizavison::copyNumber());
        next.read();
        return next.getInt("Trail", "TrainNumber", -1);
    }
};

TEST_P(SettingsAcrossARestart, AChangedSettingIsWhatTheNextStartReads) {
    const double shutDownAfter = GetParam();  // s after the change
    kelvo::IKelvo* system = startPastTheWizard();
    os::delay(1.0);  // the restart record has been written
    ASSERT_TRUE(theSysmProcess().startComplete().test());
    const int before = kernel::mainSettings().getCopy();

    kernel::mainSettings().setInt("Trail", "TrainNumber", 4321);
    kernel::saveSettingsDelayed();
    // With 0.0 the shut-down meets a save still waiting; with the longer value the save was due 2
    // s earlier.
    os::delay(shutDownAfter);
    kelvo::destroy_kelvo();
    system->stop();

    EXPECT_NE(kernel::mainSettings().getCopy(), before) << "the change went to the other copy";
    EXPECT_EQ(antizavison::copyNumber(), kernel::mainSettings().getCopy()) << "the record names the copy written";
    EXPECT_EQ(trainNumberAtTheNextStart(), 4321);
}

INSTANTIATE_TEST_SUITE_P(ShutDown, SettingsAcrossARestart, ::testing::Values(0.0, DWriter::writeDelay + 2.0),
                         [](const ::testing::TestParamInfo<double>& test) {
                             // gtest needs distinct test names made of letters, digits and
                             // underscores; a third value would need a third name, as every value
                             // but 0.0 maps to the second.
                             return test.param == 0.0 ? "AtOnce" : "AfterTheDelayedSave";
                         });

TEST_F(StartSequence, TheStartKeyLogsItsDecisionFirstAndDoesNothingWhileBrakingToAStop) {
    kelvo::IKelvo* system = startPastTheWizard();
    ASSERT_TRUE(theSysmProcess().startComplete().test());
    {
        // Each press has its own capture, so the line logged by the first cannot spoil the check
        // of the second.
        kelvo::test::LogCapture capture;
        kelvo::kernel_pusk();
        EXPECT_NE(capture.text().find(" KERNEL::PUSK:vodaDurarOn\n"), std::string::npos) << capture.text();
        EXPECT_FALSE(controller::isAuto()) << "the readiness check fails: no pre-trip verdict";
    }
    controller::setExtrimBrakingStatus(true);
    ASSERT_TRUE(controller::isExtrimBraking());
    {
        kelvo::test::LogCapture capture;
        kelvo::kernel_pusk();
        EXPECT_EQ(capture.text().find("KERNEL::PUSK"), std::string::npos) << capture.text();
    }
    kelvo::destroy_kelvo();
    system->stop();
}

TEST_F(StartSequence, EndReportsNeverBlockAndAreDroppedWhenTheQueueIsFull) {
    // The system is not started, so nothing empties the queue. The calls run in the test's own
    // thread: a report that waited for room would hang the test here.
    for (int i = 0; i < 8; ++i)
        theSysmProcess().endSink().onProcessEvent(ProcessEvent(nullptr, ProcessEvent::mtProcessTermination, i, "end"));
    EXPECT_EQ(theSysmProcess().reports().size(), CSysmProcess::kReportCapacity);
    EXPECT_EQ(theSysmProcess().reports().get().processId, 0) << "the oldest reports are kept";
}

}  // namespace
