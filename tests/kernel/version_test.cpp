/*
 * Checks the version text, the build date conversion and the start banner built for display. The
 * first two are compared with tables of inputs and results. The banner has a fixed frame compared
 * literally, followed by a build stamp that changes with each build and is compared only by shape.
 */
#include "kernel/version.h"

#include <string>

#include <gtest/gtest.h>

#include "support/installation.h"

namespace {

TEST(Version, TextShowsAsManyNumbersAsAsked) {
    const kernel::CVersion withPrefix{5, 3, 2, 2, "P", "-------"};
    const kernel::CVersion noSuffix{5, 3, 2, 2, "", ""};
    const struct {
        // A reference, so the versions named in the table must outlive the loop over it.
        const kernel::CVersion& version;
        int count;
        const char* expected;
    } cases[] = {
        {kernel::theVersion, 0, ""},
        {kernel::theVersion, 1, "5"},
        {kernel::theVersion, 4, "5.3.2.2"},
        {kernel::theVersion, 5, "5.3.2.2:-------"},
        {withPrefix, 0, "P."},
        {withPrefix, 2, "P.5.3"},
        {noSuffix, 5, "5.3.2.2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kernel::versionString(c.version, c.count), c.expected) << c.version.prefix << " " << c.count;
}

TEST(Version, BuildDateTurnsIntoYearMonthDay) {
    // The inputs have the layout of __DATE__, which pads a one-digit day with a blank. That blank
    // is kept, and an unknown month becomes "xx".
    const std::pair<const char*, const char*> cases[] = {
        {"Jan 17 2020", "2020.01.17"}, {"Feb 29 2016", "2016.02.29"}, {"Dec 31 1999", "1999.12.31"},
        {"Mar  7 2021", "2021.03. 7"}, {"Foo 17 2020", "2020.xx.17"},
    };
    for (const auto& [date, expected] : cases) EXPECT_EQ(kernel::buildDateString(date), expected) << date;
}

class Banner : public kelvo::test::InstallationFixture {};

// Without a language table every text is its placeholder "ID" + number, which shows where each one stands.
TEST_F(Banner, FramesTheVersionTypeAndBuildStamp) {
    const std::string frame = std::string(" \\|/") + std::string(18, ' ') + "\n--O--   ID1000" + "\n /|\\    " +
                              std::string(13, '-') + "\n        " + "ID1003 5" + "\nID1004 " +
                              "\n2-3ZI5D ID1005 ID1006 ID1008" + "\n" + std::string(22, '-') + "\n";
    const std::string banner = kernel::startBanner();
    // Must stop the test on a mismatch: with a banner shorter than the frame, the substr below
    // would throw.
    ASSERT_EQ(banner.substr(0, frame.size()), frame);
    // The last line: the build date, 5 blanks and the build time ("2026.12.28     17:04:05").
    const std::string stamp = banner.substr(frame.size());
    // 10 characters of date, 5 blanks and 8 of time, with no line end. The fixed size also keeps
    // stamp[i] in range below.
    ASSERT_EQ(stamp.size(), 23u) << stamp;
    const std::string shape = "dddd.dd.dd     dd:dd:dd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        // Index 8 is the tens place of the day, which is blank for days 1 to 9, as in "2021.03.
        // 7".
        EXPECT_TRUE(shape[i] == 'd' ? digit || (i == 8 && stamp[i] == ' ') : stamp[i] == shape[i]) << stamp;
    }
}

}  // namespace
