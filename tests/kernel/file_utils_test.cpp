/*
 * Checks the file operations and directory listings against real files in the fixture's directory,
 * which is also the current one, so that the tests can use relative paths. Most tests create files
 * with put, call an os function and look at the result through platform::fs or in the returned
 * lines. Paths are given with either separator and in differing case, since the functions have to
 * accept both. The listing tests compare exact columns, so a change of a field's width shows up
 * there.
 */
#include "kernel/files/file_utils.h"

#include <sstream>

#include "platform/files.h"
#include "support/fixture.h"

namespace {

namespace fs = platform::fs;

struct FileUtils : kelvo::test::Fixture {
    // A failed assertion leaves just this helper; the test that called it goes on.
    static void put(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(fs::writeFileAtomic(path, bytes));
    }
};

TEST_F(FileUtils, DeleteByMaskDeletesFilesOnly) {
    put("a.swp", "1");
    put("b.swp", "2");
    put("c.dat", "3");
    ASSERT_TRUE(os::createDirectory("x.swp"));
    // The mask also matches the directory x.swp, which is neither deleted nor counted.
    EXPECT_EQ(os::deleteFiles("*.swp"), 2);
    EXPECT_FALSE(fs::exists("a.swp"));
    EXPECT_TRUE(fs::isDirectory("x.swp"));
    EXPECT_TRUE(fs::exists("c.dat"));
    EXPECT_EQ(os::deleteFiles("*.none"), 0);
    ASSERT_TRUE(os::createDirectory("sub"));
    put("sub/Fail", "");
    EXPECT_EQ(os::deleteFiles("sub\\fail"), 1);  // system separators, names without regard to case
}

TEST_F(FileUtils, CopyInChunksAndRefuseWhatWouldLoseData) {
    put("empty", "");
    EXPECT_TRUE(os::copyFile("empty", "empty.copy"));
    EXPECT_EQ(fs::readFile("empty.copy"), "");
    std::string thousand(1000, '\0');
    // The factor 7 is odd, so the bytes run through all 256 values, zeros and line ends included;
    // a copy that treated the content as text would differ.
    for (std::size_t i = 0; i < thousand.size(); ++i) thousand[i] = static_cast<char>(i * 7);
    put("big", thousand);
    EXPECT_TRUE(os::copyFile("big", "big.copy"));
    EXPECT_EQ(fs::readFile("big.copy"), thousand);

    put("target", "keep");
    // A source that cannot be opened must be noticed before the target is emptied.
    EXPECT_FALSE(os::copyFile("missing", "target"));
    EXPECT_EQ(fs::readFile("target"), "keep");
    // Onto itself, also under another spelling: the file stays whole.
    for (const char* self : {"big", "./big", "BIG"}) {
        EXPECT_FALSE(os::copyFile("big", self)) << self;
        EXPECT_EQ(fs::readFile("big"), thousand) << self;
    }
    ASSERT_TRUE(os::createDirectory("dir"));
    EXPECT_FALSE(os::copyFile("dir", "dir.copy"));  // reading a directory fails
}

TEST_F(FileUtils, DirectoriesAndMoves) {
    EXPECT_TRUE(os::createDirectory("d"));
    EXPECT_FALSE(os::createDirectory("d"));
    EXPECT_FALSE(os::createDirectory("missing/d"));
    EXPECT_TRUE(os::createDirectory("d\\e"));
    // The directory still holds e, and a directory that is not empty is not removed.
    EXPECT_FALSE(os::removeDirectory("d"));
    EXPECT_TRUE(os::removeDirectory("d/e"));
    put("m1", "1");
    put("m2", "2");
    // A move does not replace an existing target; m1 is still there for the next move.
    EXPECT_FALSE(os::moveFile("m1", "m2"));
    EXPECT_TRUE(os::moveFile("m1", "m3"));
    EXPECT_EQ(fs::readFile("m3"), "1");
    EXPECT_EQ(os::getCurrentDirectory(), directory().string());
    ASSERT_TRUE(os::createDirectory("work"));
    ASSERT_TRUE(os::setCurrentDirectory("WORK"));
    // The directory was entered as WORK, but its name is reported as it was created.
    EXPECT_EQ(os::getCurrentDirectory(), (directory() / "work").string());
    EXPECT_TRUE(fs::exists("..\\m3"));  // relative paths now start there
    EXPECT_FALSE(os::setCurrentDirectory("missing"));
    EXPECT_TRUE(os::setCurrentDirectory(".."));
}

TEST_F(FileUtils, SortedListingPutsDirectoriesFirstThenByExtensionNameAndSize) {
    for (const char* d : {"b", "a"}) ASSERT_TRUE(os::createDirectory(d));
    put("z.dat", "1");
    put("a.txt", "1");
    put("m", "1");
    put("q.b.c", "22");
    put("big.txt", "333");
    put("Q.txt", "4444");  // names are case-blind here, so no "BIG.txt" beside "big.txt"
    std::vector<os::DirEntry> entries;
    // The last argument chooses the kind: 2 lists files and directories, 0 files, 1 directories.
    os::listEntries(entries, "*", 2);
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> order;
    for (const auto& e : entries) order.push_back(e.name + "|" + e.extension);
    // The extension starts at the first dot, so q.b.c splits into q and b.c. Without one it is a
    // single space, which sorts before letters and puts m ahead of the other files. Names compare
    // by byte, so Q comes before a.
    EXPECT_EQ(order, (std::vector<std::string>{"a| ", "b| ", "m| ", "q|b.c", "z|dat", "Q|txt", "a|txt", "big|txt"}));
    os::DirEntry small{"same", "dat", false, 1, ""}, large{"same", "dat", false, 9, ""};
    // With all else equal the larger file comes first, the reverse of the order used for names.
    EXPECT_TRUE(large < small);
    EXPECT_FALSE(small < large);

    std::vector<os::DirEntry> files;
    os::listEntries(files, "*", 0);
    EXPECT_EQ(files.size(), 6u);
    // The vector is refilled, not extended: 2 entries remain, not 8.
    os::listEntries(files, "*", 1);
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(FileUtils, ListingLines) {
    put("wd.dat", std::string(10, 'x'));
    ASSERT_TRUE(os::createDirectory("dir"));
    std::vector<std::string> lines;
    os::listSorted(lines, "*.*");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 34), "dir                  <DIR>\t      0");
    EXPECT_EQ(lines[1].substr(0, 34), "wd                   dat\t     10\t ");
    // Name 20, space, extension 3, tab, size 7, tab, and 22 for the time, the length of the text
    // checked in FileTimeText.
    EXPECT_EQ(lines[1].size(), 20 + 1 + 3 + 1 + 7 + 1 + 22u);
    os::listFileNames(lines, "*");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 41), "wd.dat                           10 Bytes");
    os::listDirectoryNames(lines, "*");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 41), "dir                               <DIR>  ");
    std::vector<os::FileInfo> infos;
    os::findFiles(infos, "*");
    // Two entries, so the mask does not bring in the directory's own "." and "..".
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_TRUE(infos[0].isDirectory());
    EXPECT_EQ(infos[1].toString().substr(0, 47), "- wd.dat                                     10");
    std::ostringstream out;
    out << infos;
    EXPECT_EQ(out.str(), infos[0].toString() + "\n" + infos[1].toString() + "\n");
    std::vector<std::string> sorted;
    os::listSorted(sorted, "*.*");
    std::ostringstream printed;
    os::printListing(printed, "*.*");
    EXPECT_EQ(printed.str(), sorted[0] + "\n" + sorted[1] + "\n");
}

TEST_F(FileUtils, FileTimeText) {
    // The third field is the day of the week, 2 for Tuesday, and the fourth the day of the month;
    // the weekday does not appear in the text.
    EXPECT_EQ(os::fileTimeToString({2019, 3, 2, 5, 7, 4, 9, 0}), "  05.03.2019  07:04:09");
}

TEST_F(FileUtils, PrintTextFileCopiesLinesAndStopsAfterAnOverlongOne) {
    put("t.txt", "one\r\ntwo\n" + std::string(300, 'L') + "\nafter\n");
    std::ostringstream out;
    os::printTextFile(out, "t.txt");
    // Of the 300 letters 254 are printed, and the overlong line ends the output, so "after" is
    // missing. The carriage return of the first line is dropped.
    EXPECT_EQ(out.str(), "one\ntwo\n" + std::string(254, 'L') + "\n");
    std::ostringstream none;
    os::printTextFile(none, "missing.txt");
    EXPECT_EQ(none.str(), "");
}

}  // namespace
