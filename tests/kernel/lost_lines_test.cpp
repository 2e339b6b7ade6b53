// The diagnostic logs of the working directory across two runs: a log that goes on in a file whose last line an
// earlier run left open begins on a line of its own.
#include "kernel/logs/lost_lines.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kernel/file_size_limit.h"
#include "platform/files.h"
#include "support/installation.h"

namespace {

class LostLines : public kelvo::test::InstallationFixture {};

const std::string kOneLost = logs::lostLinesText(1) + "\n";

// What an earlier run left (cut by a full disk and ended before the disk took lines again, ended whole, nothing),
// and what this run's first line makes of it: with the disk there at once, and with a disk that refuses the first
// line and takes the next.
TEST_F(LostLines, ALogBeginsOnALineOfItsOwnAfterALineThatAnEarlierRunLeftOpen) {
    const struct {
        const char* name;
        std::optional<std::string> before;
        std::string after;          // the disk there at once
        std::string afterFullDisk;  // the first line refused
    } cases[] = {
        {"cut", "l=  2500 (proce", "l=  2500 (proce\nnext\n", "l=  2500 (proce\n" + kOneLost + "next\n"},
        {"cut after a CR", "whole\r", "whole\r\nnext\n", "whole\r\n" + kOneLost + "next\n"},
        {"whole", "whole\n", "whole\nnext\n", "whole\n" + kOneLost + "next\n"},
        {"empty", "", "next\n", kOneLost + "next\n"},
        {"none", std::nullopt, "next\n", kOneLost + "next\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const bool fullDisk : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fullDisk ? ", the first line refused" : ""));
            // A log opened anew for each write, and one that its owner keeps open, each on a file of its own.
            const std::string opened = "log" + std::to_string(++n) + ".txt";
            const std::string kept = "log" + std::to_string(++n) + ".txt";
            if (c.before) put("bin/" + opened, *c.before);
            if (c.before) put("bin/" + kept, *c.before);
            platform::fs::File file;
            ASSERT_TRUE(file.open(kept, platform::fs::File::Mode::Append));
            logs::LostLines lost;
            if (fullDisk) {
                // The disk is full: neither file grows by a byte.
                const kelvo::test::FileSizeLimit limit(c.before ? c.before->size() : 0);
                EXPECT_FALSE(logs::appendToLog(opened, "refused\n"));
                EXPECT_FALSE(logs::appendLogText(file, kept, "refused\n", lost));
            }
            EXPECT_TRUE(logs::appendToLog(opened, "next\n"));
            EXPECT_TRUE(logs::appendLogText(file, kept, "next\n", lost));
            file.close();
            const std::string expected = fullDisk ? c.afterFullDisk : c.after;
            EXPECT_EQ(contentOf("bin/" + opened), expected);
            EXPECT_EQ(contentOf("bin/" + kept), expected);
        }
    }
}

// Only a line that the log found open is ended for it: one that the log leaves open itself, a text without its end,
// goes on with the next text, also where the file is opened anew for each write.
TEST_F(LostLines, ALineThatTheLogLeftOpenItselfGoesOn) {
    EXPECT_TRUE(logs::appendToLog("own.txt", "l=  2500 "));
    EXPECT_TRUE(logs::appendToLog("own.txt", "(process)\n"));
    EXPECT_EQ(contentOf("bin/own.txt"), "l=  2500 (process)\n");
}

}  // namespace
