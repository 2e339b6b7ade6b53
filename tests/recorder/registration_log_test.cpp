// The registration log "cartrig.img": appended in whole records only while the setting is on, kept across a failed
// write, and written out when the log stops.
#include "recorder/trip_records/registration_log.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "kernel/files/file_faults.h"
#include "kernel/log_capture.h"
#include "kernel/time/clock.h"
#include "support/installation.h"

namespace recorder {
namespace {

RegRecord recordNumbered(std::uint8_t n) {
    RegRecord r{};
    r[1] = n;
    frame(r, RecordType::Packed);
    return r;
}

class RegistrationLogFile : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        controller::setRegistrationLog(true);
    }
    void TearDown() override {
        controller::setRegistrationLog(false);
        InstallationFixture::TearDown();
    }
    std::filesystem::path file() const { return programDir() / "cartrig.img"; }
    std::string content() const { return contentOf("bin/cartrig.img"); }
};

TEST_F(RegistrationLogFile, NothingIsKeptOrWrittenWhileTheSettingIsOff) {
    controller::setRegistrationLog(false);
    RegistrationLog log;
    log.append(recordNumbered(1));
    log.flush();
    EXPECT_EQ(log.pending(), 0u);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(RegistrationLogFile, EachWriteExtendsTheFileInWholeRecords) {
    {
        RegistrationLog log;
        for (std::uint8_t n = 1; n <= 3; ++n) log.append(recordNumbered(n));
        log.flush();
        EXPECT_EQ(log.pending(), 0u);
    }
    RegistrationLog next;  // a second run appends
    next.append(recordNumbered(4));
    next.flush();
    const std::string bytes = content();
    ASSERT_EQ(bytes.size(), 4u * 32u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[i * 32 + 1], i + 1) << "record " << i;
}

TEST_F(RegistrationLogFile, APieceOfARecordIsCutOffBeforeTheNextOnes) {
    put("bin/cartrig.img", std::string(32, 'A') + std::string(8, 'B'));
    RegistrationLog log;
    log.append(recordNumbered(7));
    log.flush();
    const std::string bytes = content();
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes.substr(0, 32), std::string(32, 'A'));
    EXPECT_EQ(bytes[33], 7);
}

TEST_F(RegistrationLogFile, RecordsOfAFailedWriteWaitForTheNextOneUpToAMinuteAndTheLossIsTold) {
    kernel::clearFileFaults();
    kelvo::test::LogCapture capture;
    std::filesystem::create_directory(file());  // nothing can open it as a file
    RegistrationLog log;
    for (int n = 0; n < 400; ++n) log.append(recordNumbered(static_cast<std::uint8_t>(n)));
    log.flush();
    log.flush();
    EXPECT_EQ(log.pending(), RegistrationLog::kMaxRecords) << "the oldest beyond 60 s are dropped";
    const auto failing = kernel::failingWrites();
    ASSERT_EQ(failing.size(), 1u) << "the driver's screen names the file while its writes fail";
    EXPECT_EQ(failing[0].file, RegistrationLog::path());
    EXPECT_EQ(failing[0].failures, 2);
    std::filesystem::remove(file());
    log.flush();
    EXPECT_EQ(log.pending(), 0u);
    EXPECT_TRUE(kernel::failingWrites().empty());
    EXPECT_NE(capture.text().find("[files] can not write " + RegistrationLog::path()), std::string::npos);
    EXPECT_NE(capture.text().find("[registrat] 40 records were dropped"), std::string::npos) << capture.text();
    const std::string bytes = content();
    ASSERT_EQ(bytes.size(), RegistrationLog::kMaxRecords * 32);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 40) << "records 0-39 went first";
}

TEST_F(RegistrationLogFile, StoppingWritesWhatIsBuffered) {
    RegistrationLog log;
    log.startTask();
    os::delay(2.0);  // before the first grid point: nothing has been written
    log.append(recordNumbered(1));
    log.append(recordNumbered(2));
    const double asked = os::time();
    log.requestStop();
    ASSERT_TRUE(log.join(-1.0));
    EXPECT_LE(os::time() - asked, 0.1) << "neither the grid nor the wait for records holds the stop back";
    EXPECT_EQ(content().size(), 64u);
}

TEST_F(RegistrationLogFile, RecordsAreWrittenInBatchesFiveSecondsApart) {
    RegistrationLog log;
    log.startTask();
    std::vector<std::size_t> sizes;
    for (int step = 0; step < 6 * 12; ++step) {
        log.append(recordNumbered(static_cast<std::uint8_t>(step)));
        os::delay(1.0 / 6);
        if (step % 6 == 5) sizes.push_back(content().size());
    }
    log.requestStop();
    log.join(-1.0);
    // Sizes after each second: the file grows only at the 5 s grid points, by about 30 records.
    std::vector<std::size_t> growths;
    for (std::size_t i = 1; i < sizes.size(); ++i)
        if (sizes[i] != sizes[i - 1]) growths.push_back(sizes[i] - sizes[i - 1]);
    ASSERT_GE(growths.size(), 1u);
    for (const std::size_t g : growths) EXPECT_NEAR(static_cast<double>(g), 30.0 * 32, 2 * 32.0);
    EXPECT_EQ(content().size(), 72u * 32u);
}

}  // namespace
}  // namespace recorder
