/*
 * Checks the restart record, a 20-byte image that is kept as decimal text in bin/antizavis. The
 * RestartRecord tests hand values straight to the packing, text and route-number functions. The
 * RestartRecovery tests work on the file in the fixture's installation: some let the process begun
 * by `start` write it and read it back with `readRecord`, others plant a file with `put` and see
 * what the readers make of it. A test that calls `start` also calls `stop`, and waits in between
 * with `os::delay` for the writes to happen.
 */
#include "system/antizavison.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/files/file_faults.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RestartRecovery);

namespace {

using antizavison::Image;
using antizavison::Record;

Record sample() {
    Record r;
    r.rid = 12;
    r.wid = 3;
    r.x = 12345.6;
    r.v = 20.0;
    r.t = 43199.5;
    r.copyNumber = 2;
    r.autoDrive = true;
    return r;
}

TEST(RestartRecord, FieldsArePackedRoundedAndReadBack) {
    const Image image = antizavison::pack(sample());
    EXPECT_EQ(image[0], 3);   // wid, low byte first
    EXPECT_EQ(image[2], 12);  // rid
    EXPECT_EQ(image[4], 72);  // 20 m/s = 72 km/h
    // Three bytes, lowest first: 12346 is 0x303A, so bytes 5 to 7 hold 0x3A, 0x30 and 0.
    EXPECT_EQ(image[5] | image[6] << 8 | image[7] << 16, 12346);
    EXPECT_EQ(image[8] | image[9] << 8 | image[10] << 16, 43200);
    // One byte shared by the copy number, 2 here, and the flags, of which 0x08 is automatic
    // driving.
    EXPECT_EQ(image[11], 0x02 | 0x08);
    for (std::size_t i = 14; i < image.size(); ++i) EXPECT_EQ(image[i], 0);

    const auto back = antizavison::unpack(image);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rid, 12u);
    EXPECT_EQ(back->wid, 3u);
    EXPECT_DOUBLE_EQ(back->v, 20.0);
    EXPECT_EQ(back->x, 12346.0);
    EXPECT_EQ(back->t, 43200.0);
    EXPECT_EQ(back->copyNumber, 2);
    EXPECT_TRUE(back->autoDrive);
    EXPECT_FALSE(back->shunting);
    EXPECT_FALSE(back->routeChanged);
}

// Each round damages a fresh copy, so exactly one bit differs: 14 bytes of 8 bits give 112 images,
// and `unpack` has to refuse them all. The zero bytes from 14 on are not tried.
TEST(RestartRecord, AnyFlippedBitFailsTheCheck) {
    const Image image = antizavison::pack(sample());
    for (std::size_t byte = 0; byte < 14; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            Image damaged = image;
            damaged[byte] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_FALSE(antizavison::unpack(damaged)) << "byte " << byte << " bit " << bit;
        }
}

TEST(RestartRecord, FileTextIsTwentyDecimalLines) {
    const Image image = antizavison::pack(sample());
    const std::string text = antizavison::toFileText(image);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
    // The first three bytes are 3, 0 and 12; five characters end in the middle of the 12.
    EXPECT_EQ(text.substr(0, 5), "3\n0\n1");
    EXPECT_EQ(antizavison::fromFileText(text), image);
    EXPECT_EQ(antizavison::fromFileText("1\r\n2\r\n"), std::nullopt) << "too few numbers";
    // With 19 more lines the count of twenty is right, so only the range of the first number can
    // cause the refusal.
    std::string tooLarge = "256\n";
    for (int i = 0; i < 19; ++i) tooLarge += "1\n";
    EXPECT_EQ(antizavison::fromFileText(tooLarge), std::nullopt) << "a number that is no byte";
}

TEST(RestartRecord, RouteNumbersBySourceKind) {
    using Item = storage::RouteListItem;
    struct Case {
        std::int32_t source;
        std::string text;
        std::uint32_t rid, wid;
    };
    for (const Case& c :
         {Case{Item::None, "", 0, 0}, Case{Item::Database, "", 7, 9}, Case{Item::RouteFile, "a", 0, 0},
          Case{Item::Remote, "", 254, 1}, Case{Item::NotChosen, "", 254, 0}, Case{Item::NotChosen, "x", 254, 1}}) {
        Item item;
        // Every case carries 7 and 9, which shows that only the database kind passes its own
        // numbers on; the others give fixed pairs.
        item.source = c.source;
        item.first = 7;
        item.second = 9;
        item.text = c.text;
        EXPECT_EQ(antizavison::routeNumbersOf(item), std::make_pair(c.rid, c.wid)) << "kind " << c.source;
    }
    for (const std::int32_t bad : {2, 6}) {
        Item item;
        item.source = bad;
        // EXPECT_THROW matches the thrown type: a string literal is caught as `const char*`, while
        // an exception class would fail here.
        EXPECT_THROW(antizavison::routeNumbersOf(item), const char*) << "kind " << bad;
    }
}

// A zero in either number means no route. A rid of 254 is no database key: with wid 1 it stands
// for the swap file, with 0 or 2 for nothing. A remote route, numbered 254 and 1 above, thus comes
// back as a route file.
TEST(RestartRecord, TheRouteToLoad) {
    EXPECT_FALSE(antizavison::routeToLoad(0, 1));
    EXPECT_FALSE(antizavison::routeToLoad(5, 0));
    EXPECT_FALSE(antizavison::routeToLoad(254, 0));
    EXPECT_FALSE(antizavison::routeToLoad(254, 2));
    const auto database = antizavison::routeToLoad(5, 6);
    ASSERT_TRUE(database);
    EXPECT_EQ(database->source, storage::RouteListItem::Database);
    EXPECT_EQ(database->first, 5u);
    EXPECT_EQ(database->second, 6u);
    const auto partner = antizavison::routeToLoad(254, 1);
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->source, storage::RouteListItem::RouteFile);
    EXPECT_EQ(partner->text, "..\\data\\wd.swp");
}

class RestartRecovery : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        logs::get(logs::App).setThreshold(logs::Info);
    }
};

TEST_F(RestartRecovery, TheResetRecordSaysRouteChangedAndShunting) {
    kernel::mainSettings().setCopy(1);
    antizavison::resetRecord();
    const std::string text = contentOf("bin/antizavis");
    const auto image = antizavison::fromFileText(text);
    ASSERT_TRUE(image) << text;
    // 0x15 is 0x10 + 0x04 + 0x01: copy number 1 and the two flags checked below, without 0x08 for
    // automatic driving.
    EXPECT_EQ((*image)[11], 0x15);
    const Record record = antizavison::readRecord();
    EXPECT_TRUE(record.routeChanged);
    EXPECT_TRUE(record.shunting);
    EXPECT_EQ(antizavison::copyNumber(), 1);

    kelvo::test::LogCapture capture;
    EXPECT_FALSE(antizavison::loadAttempt());
    EXPECT_NE(capture.text().find("[ANTIZAVISON] change route"), std::string::npos) << capture.text();
}

TEST_F(RestartRecovery, TheRecordFileIsReplacedWholeNeverRewrittenInPlace) {
    // A second name of the old file shows an in-place rewrite, which a power cut could leave half done.
    put("bin/antizavis", "old\n");
    // Both names share one file on disk. Renaming a new file over the record leaves the witness
    // with the old bytes; writing into the record would change both.
    std::filesystem::create_hard_link(programDir() / "antizavis", programDir() / "witness");
    antizavison::resetRecord();
    EXPECT_EQ(contentOf("bin/witness"), "old\n");
    EXPECT_TRUE(antizavison::fromFileText(contentOf("bin/antizavis")));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(programDir())) ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
}

TEST_F(RestartRecovery, ADamagedOrMissingFileReadsAsZeros) {
    EXPECT_EQ(antizavison::copyNumber(), 0);
    Image image = antizavison::pack(sample());
    // The text still has twenty numbers in range, so only the check over the bytes can reject it.
    // A reader without it would return the sample's copy number 2 instead of 0.
    image[3] ^= 1;
    put("bin/antizavis", antizavison::toFileText(image));
    EXPECT_EQ(antizavison::copyNumber(), 0);
    EXPECT_EQ(antizavison::readRecord().rid, 0u);
    EXPECT_FALSE(antizavison::loadAttempt());
}

TEST_F(RestartRecovery, TheProcessRewritesTheRecordEverySecondAndStopsWhenAsked) {
    kernel::mainSettings().setCopy(2);
    antizavison::setRouteId(31, 4);
    antizavison::start();
    os::delay(2.5);
    const Record record = antizavison::readRecord();
    EXPECT_EQ(record.rid, 31u);
    EXPECT_EQ(record.wid, 4u);
    EXPECT_EQ(record.copyNumber, 2);
    EXPECT_FALSE(record.routeChanged);
    // The stored time is rounded to whole seconds and may be about a second old, so the tolerance
    // must exceed 1.5 s.
    EXPECT_NEAR(record.t, os::dayTime(), 2.0);
    antizavison::stop();
}

TEST_F(RestartRecovery, OnAFullDiskTheLostWritesAreReportedAtOnceAndCountedUntilTheyGoThroughAgain) {
    kelvo::test::LogCapture capture;
    antizavison::setRouteId(31, 4);
    antizavison::start();
    os::delay(1.5);
    const Record before = antizavison::readRecord();
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);
    // Five seconds at one write a second make about five lost writes; asking for four leaves room
    // for timing.
    os::delay(5.0);
    const auto failing = kernel::failingWrites();
    ASSERT_EQ(failing.size(), 1u) << capture.text();
    EXPECT_EQ(failing[0].file, ".\\antizavis");
    EXPECT_GE(failing[0].failures, 4);
    EXPECT_EQ(antizavison::readRecord().t, before.t) << "the record before the disk filled stays whole";
    EXPECT_NE(capture.text().find("[files] can not write .\\antizavis"), std::string::npos) << capture.text();

    platform::sim::setFileFault({});
    // Longer than one write period, so a write succeeds before `stop`; that success is what clears
    // the list of failing writes.
    os::delay(1.5);
    antizavison::stop();
    EXPECT_TRUE(kernel::failingWrites().empty());
    EXPECT_NE(capture.text().find("[files] .\\antizavis written again after "), std::string::npos) << capture.text();
    EXPECT_GT(antizavison::readRecord().t, before.t);
}

TEST_F(RestartRecovery, ARecordThatDoesNotReadWholeIsNotedForTheDriver) {
    put("bin/antizavis", "12\n7\n");
    // The read is what notes the damage, so it has to come before the list is fetched.
    EXPECT_EQ(antizavison::copyNumber(), 0);
    const auto damaged = kernel::damagedFiles();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].file, ".\\antizavis");
}

// Only names of the form .antizavis.NUMBER.NUMBER.tmp go. The three kept ones differ in one
// respect each: a word in place of the numbers, a longer file name, and another file's name.
TEST_F(RestartRecovery, TheStartRemovesTheTemporariesThatAKilledWriterLeft) {
    // What two kills between a write and its rename left, and names that only look alike.
    put("bin/.antizavis.4242.0.tmp", "");
    put("bin/.antizavis.4242.7.tmp", std::string(51, '1'));
    put("bin/.antizavis.notes.tmp", "kept");
    put("bin/.antizavisx.1.2.tmp", "kept");
    put("bin/.Train.dat.1.2.tmp", "kept");
    antizavison::start();
    os::delay(1.5);
    antizavison::stop();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(programDir()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no set order, so the names are sorted before the comparison.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{".Train.dat.1.2.tmp", ".antizavis.notes.tmp", ".antizavisx.1.2.tmp",
                                               "antizavis"}));
}

TEST_F(RestartRecovery, StopEndsTheWaitOfADisabledProcessWithoutWriting) {
    antizavison::start();
    os::delay(1.5);
    antizavison::resetRecord();  // disables the writing
    const std::string reset = contentOf("bin/antizavis");
    // Three write periods pass, so a process that still wrote would have replaced the file by now.
    os::delay(3.0);
    antizavison::stop();  // would hang on the enabling without the mend
    EXPECT_EQ(contentOf("bin/antizavis"), reset);
}

TEST_F(RestartRecovery, ARecordOfAnotherTimeOfDayIsNotFresh) {
    Record record = sample();
    // The record holds a time of day without a date, so one a minute ahead cannot have been
    // written just now. The sample leaves the route-changed flag unset, which keeps the "change
    // route" refusal from answering first.
    record.t = os::dayTime() + 60;
    put("bin/antizavis", antizavison::toFileText(antizavison::pack(record)));
    kelvo::test::LogCapture capture;
    EXPECT_FALSE(antizavison::loadAttempt());
    EXPECT_NE(capture.text().find("[ANTIZAVISON] too much time elapsed since last write ! :"), std::string::npos)
        << capture.text();
}

}  // namespace
