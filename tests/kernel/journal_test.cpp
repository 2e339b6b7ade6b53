#include "kernel/journal/journal.h"

#include <filesystem>
#include <fmt/format.h>
#include <string>

#include <gtest/gtest.h>

#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/file_size_limit.h"
#include "kernel/time/clock.h"
#include "platform/clock.h"
#include "platform/simulation.h"
#include "support/fresh_process.h"
#include "support/installation.h"

namespace {

using kelvo::test::inFreshProcess;

// The journal's writer, once made, lasts for the run, and so do its size and budget: each test runs in a process of
// its own, which leaves no writer, switch or setting behind for the next.
class Journal : public kelvo::test::InstallationFixture {
protected:
    // The traction regulator's "LogFlags" bit 0 would add the journal's own file operations to what it holds.
    void SetUp() override {
        InstallationFixture::SetUp();
        _regulator = condevs::trSettings().get();
        condevs::TrSettings quiet = _regulator;
        quiet.logFlags = 0;
        condevs::trSettings().set(quiet);
    }
    void TearDown() override {
        condevs::trSettings().set(_regulator);
        InstallationFixture::TearDown();
    }
    void switchOn() {
        put("data/DEBUG.ini", "");
        jou::setSwitch(true);
        ASSERT_TRUE(jou::isOn());
    }
    std::string journal() const { return contentOf("bin/jou.txt"); }

private:
    condevs::TrSettings _regulator;
};

TEST_F(Journal, WithoutDebugIniTheSwitchChangesNothingElse) {
    inFreshProcess([&] {
        jou::setSwitch(true);
        EXPECT_TRUE(jou::isSwitchOn());
        EXPECT_FALSE(jou::isOn());
        EXPECT_FALSE(jou::write("lost"));
        EXPECT_EQ(jou::start(), -1);
        os::delay(2.0);
        EXPECT_FALSE(std::filesystem::exists(programDir() / "jou.txt"));
    });
}

// The caller only fills a slot; the writer's thread writes the file at its next step, once a second.
TEST_F(Journal, LinesCarryAnEighteenCharacterStampUnlessAskedNotTo) {
    inFreshProcess([&] {
        switchOn();
        const platform::LocalTime t = platform::localTime();
        ASSERT_TRUE(jou::write("stamped"));
        ASSERT_TRUE(jou::write("bare", jou::kNoStamp));
        ASSERT_TRUE(jou::write("indented", jou::kNoStamp | jou::kIndented));
        EXPECT_FALSE(std::filesystem::exists(programDir() / "jou.txt"));
        os::delay(1.5);
        // The simulated calendar starts on 1 January at 8 o'clock: the day and the hour are padded with blanks.
        ASSERT_EQ(t.month * 100 + t.day, 101);
        ASSERT_EQ(t.hour, 8);
        const std::string stamp = " 1-01  8:" + fmt::format("{:02}:{:02}.{:03}", t.minute, t.second, t.millisecond);
        ASSERT_EQ(stamp.size(), 18u);
        EXPECT_EQ(journal(), stamp + "  stamped\r\nbare\r\n" + std::string(23, ' ') + "indented\r\n");
        EXPECT_EQ(jou::getSize(), journal().size());
    });
}

TEST_F(Journal, TextsOfAHundredCharactersAreCutToNinetyNine) {
    inFreshProcess([&] {
        switchOn();
        ASSERT_TRUE(jou::write(std::string(150, 'a'), jou::kNoStamp));
        os::delay(1.5);
        EXPECT_EQ(journal(), std::string(99, 'a') + "\r\n");
    });
}

TEST_F(Journal, TheFourHundredAndFirstWaitingMessageIsRefused) {
    inFreshProcess([&] {
        switchOn();
        for (int i = 0; i < 400; ++i) ASSERT_TRUE(jou::write(fmt::format("m{}", i), jou::kNoStamp)) << i;
        EXPECT_FALSE(jou::write("one too many", jou::kNoStamp));
        os::delay(1.5);
        EXPECT_TRUE(jou::write("room again", jou::kNoStamp));
        os::delay(1.0);
        const std::string text = journal();
        EXPECT_EQ(text.rfind("m0\r\nm1\r\n", 0), 0u);
        EXPECT_NE(text.find("m399\r\nroom again\r\n"), std::string::npos);
        EXPECT_EQ(text.find("one too many"), std::string::npos);
    });
}

TEST_F(Journal, SwitchingOffAndOnKeepsTheWriterAndItsSize) {
    inFreshProcess([&] {
        put("bin/jou.txt", std::string(98, 'x') + "\r\n");
        put("bin/jou2.txt", std::string(48, 'y') + "\r\n");
        switchOn();
        EXPECT_EQ(jou::getSize(), 150u);
        jou::write("abc", jou::kNoStamp);
        os::delay(1.5);
        EXPECT_EQ(jou::getSize(), 155u);
        jou::setSwitch(false);
        EXPECT_FALSE(jou::write("refused"));
        jou::setSwitch(true);
        EXPECT_EQ(jou::start(), 0);
        EXPECT_EQ(jou::getSize(), 155u);
    });
}

TEST_F(Journal, TheBudgetStopsWritingAndADeleteStartsTheCountAgain) {
    inFreshProcess([&] {
        jou::setFreeSpace(500010);
        switchOn();
        for (const char* text : {"abcd", "efgh", "ijkl"}) jou::write(text, jou::kNoStamp);
        os::delay(1.5);
        EXPECT_EQ(journal(), "abcd\r\nefgh\r\n");
        jou::requestDelete();
        jou::write("mnop", jou::kNoStamp);
        os::delay(1.0);
        EXPECT_EQ(journal(), "mnop\r\n");
        EXPECT_EQ(jou::getSize(), 6u);
    });
}

// A full disk costs the journal the lines of its own time; it goes on without being switched off and on.
TEST_F(Journal, AfterAFullDiskTheJournalGoesOnAndSaysHowManyLinesItLost) {
    inFreshProcess([&] {
        switchOn();
        jou::write("before", jou::kNoStamp);
        os::delay(1.2);
        platform::sim::FileFault full;
        full.diskFull = true;
        platform::sim::setFileFault(full);
        for (const char* text : {"lost 1", "lost 2", "lost 3"}) jou::write(text, jou::kNoStamp);
        os::delay(1.2);
        platform::sim::setFileFault({});
        jou::write("after", jou::kNoStamp);
        os::delay(1.2);
        const std::string text = journal();
        EXPECT_TRUE(text.starts_with("before\r\n")) << text;
        EXPECT_TRUE(text.ends_with("  JOU: 3 lines lost while the log could not be written\r\nafter\r\n")) << text;
        EXPECT_EQ(text.find("lost 1"), std::string::npos) << text;
        EXPECT_EQ(text.size(), 8 + 18 + 2 + 52 + 2 + 7) << "one stamped notice between the lines: " << text;
    });
}

// The writer writes a line up to a second after it was stamped; the notice before it, written then, must not show a
// later time than the line it precedes, or the journal's times would run backwards at every notice.
TEST_F(Journal, TheNoticeOfLostLinesKeepsTheJournalsTimesInOrder) {
    inFreshProcess([&] {
        switchOn();
        jou::write("before");
        os::delay(1.2);
        platform::sim::FileFault full;
        full.diskFull = true;
        platform::sim::setFileFault(full);
        jou::write("lost");
        os::delay(1.2);
        platform::sim::setFileFault({});
        jou::write("after");  // stamped some 0.6 s before the writer's next step
        os::delay(1.2);
        const std::string text = journal();
        const std::string notice = "  JOU: 1 line lost while the log could not be written\r\n";
        ASSERT_EQ(text.size(), 3 * 18 + 10 + notice.size() + 9) << text;
        const std::string before = text.substr(0, 18);
        const std::string atNotice = text.substr(28, 18);
        const std::string after = text.substr(28 + 18 + notice.size(), 18);
        EXPECT_EQ(text, before + "  before\r\n" + atNotice + notice + after + "  after\r\n");
        EXPECT_LE(before, atNotice) << text;
        EXPECT_LE(atNotice, after) << text;
    });
}

// A line that the full disk cut short stays in the old file: the journal begun anew after a delete or a rotation
// starts with the notice of the lost line, with no empty line before it.
TEST_F(Journal, TheNoticeOfALineCutShortOpensAJournalBegunAnew) {
    for (void (*const request)() : {&jou::requestDelete, &jou::requestRename}) {
        inFreshProcess([&] {
            switchOn();
            jou::write("before", jou::kNoStamp);
            os::delay(1.2);
            {
                const kelvo::test::FileSizeLimit limit(8 + 3);
                jou::write("cut short", jou::kNoStamp);
                os::delay(1.2);
            }
            request();
            jou::write("after", jou::kNoStamp);
            os::delay(1.2);
            const std::string text = journal();
            EXPECT_TRUE(text.starts_with(" 1-01  8:")) << "a stamp first: " << text;
            EXPECT_EQ(text.substr(18), "  JOU: 1 line lost while the log could not be written\r\nafter\r\n") << text;
        });
    }
}

// An earlier run that a full disk cut within a line and that ended before the disk took lines again left the
// journal's last line open: this run's first line begins on a line of its own, and so does the notice of the lines
// that this run lost first.
TEST_F(Journal, AJournalThatAnEarlierRunLeftWithinALineGoesOnOnALineOfItsOwn) {
    const std::string cut = " 1-01  8:00:00.000  TR: curV=21.31";
    for (const bool firstLost : {false, true}) {
        inFreshProcess([&] {
            put("bin/jou.txt", cut);
            switchOn();
            if (firstLost) {
                platform::sim::FileFault full;
                full.diskFull = true;
                platform::sim::setFileFault(full);
                jou::write("lost", jou::kNoStamp);
                os::delay(1.2);
                platform::sim::setFileFault({});
            }
            jou::write("TR: 3_000", jou::kNoStamp);
            os::delay(1.2);
            const std::string text = journal();
            if (!firstLost) {
                EXPECT_EQ(text, cut + "\r\nTR: 3_000\r\n");
                return;
            }
            ASSERT_TRUE(text.starts_with(cut + "\r\n")) << text;
            EXPECT_EQ(text.substr(cut.size() + 2 + 18),
                      "  JOU: 1 line lost while the log could not be written\r\nTR: 3_000\r\n")
                << text;
        });
    }
}

TEST_F(Journal, AJournalOfFiveMebibytesIsMovedAside) {
    inFreshProcess([&] {
        put("bin/jou.txt", std::string(5 * 1024 * 1024 - 8, 'x') + "\r\n");
        switchOn();
        jou::write("last", jou::kNoStamp);
        os::delay(1.5);  // this step brings it to 5 MiB; the next one moves it
        jou::write("first", jou::kNoStamp);
        os::delay(1.0);
        int rotated = 0;
        for (const auto& e : std::filesystem::directory_iterator(programDir())) {
            const std::string name = e.path().filename();
            if (name.starts_with("j") && name != "jou.txt" && name.ends_with(".txt")) {
                ++rotated;
                EXPECT_EQ(std::filesystem::file_size(e.path()), 5u * 1024 * 1024);
            }
        }
        EXPECT_EQ(rotated, 1);
        EXPECT_EQ(journal(), "first\r\n");
    });
}

}  // namespace
