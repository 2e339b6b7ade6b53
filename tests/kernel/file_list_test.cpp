/*
 * Checks a list of files with a number computed from each file's content, used to tell whether two
 * sets of files are the same. The fixture writes small files, collected builds a list from them,
 * and the tests compare it with lists read back from text. The text form is the header's first
 * number, its other three, the item count, then one name and number per line, parted by a tab.
 */
#include "kernel/util/file_list.h"

#include <sstream>

#include "platform/files.h"
#include "support/fixture.h"

namespace {

struct FileList : kelvo::test::Fixture {
    void SetUp() override {
        Fixture::SetUp();
        ASSERT_TRUE(platform::fs::makeDirectory("db"));
        ASSERT_TRUE(platform::fs::writeFileAtomic("db/routes.dat", "abc"));
        ASSERT_TRUE(platform::fs::writeFileAtomic("db/wd.dat", ""));
    }
    static util::CFileList collected(std::vector<std::string> names) {
        util::CFileList list;
        list.collect(names, "db\\", {7, 1, 2, 3});
        return list;
    }
};

TEST_F(FileList, CollectsFullRegistersAndZeroForMissingFiles) {
    const auto list = collected({"routes.dat", "wd.dat", "gone.dat"});
    EXPECT_EQ(list.count(), 3);
    // An empty file and a missing one both give 0, so the list does not tell them apart.
    EXPECT_EQ(list.items(),
              (std::vector<util::FileListItem>{{"routes.dat", 521575894}, {"wd.dat", 0}, {"gone.dat", 0}}));
    std::ostringstream out;
    out << list;
    EXPECT_EQ(out.str(), "7\n1 2 3\n3\nroutes.dat\t521575894\nwd.dat\t0\ngone.dat\t0\n");
}

TEST_F(FileList, TextFormRoundTripsAndAChangedFileCompareUnequal) {
    const auto list = collected({"routes.dat", "wd.dat"});
    std::stringstream text;
    text << list;
    util::CFileList read;
    text >> read;
    EXPECT_EQ(read.header(), (util::CFileList::Header{7, 1, 2, 3}));
    EXPECT_TRUE(read == list);
    // The new content has the same length as the old, so the difference has to come from the
    // bytes.
    ASSERT_TRUE(platform::fs::writeFileAtomic("db/routes.dat", "abd"));
    EXPECT_FALSE(collected({"routes.dat", "wd.dat"}) == read);
}

TEST_F(FileList, CountsAndOrderMustAgree) {
    std::istringstream wrongCount("1\n2 3 4\n5\na\t1\nb\t2\nc\t3\nd\t4\n");
    util::CFileList stored;
    wrongCount >> stored;
    // The count is the number written in the text, 5, while the items are the four lines that
    // could be read.
    EXPECT_EQ(stored.count(), 5);
    EXPECT_EQ(stored.items().size(), 4u);
    EXPECT_FALSE(stored == stored);  // a list whose count does not match its items equals nothing

    const auto list = collected({"routes.dat", "wd.dat"});
    EXPECT_FALSE(collected({"wd.dat", "routes.dat"}) == list);
    EXPECT_FALSE(collected({"Routes.dat", "wd.dat"}) == list);  // the same file, but names compare case-sensitively

    std::istringstream cut("1\n2 3\n");
    util::CFileList partial;
    cut >> partial;
    EXPECT_TRUE(partial.items().empty());
    // The text ends after the third header number, so the fourth keeps its zero.
    EXPECT_EQ(partial.header(), (util::CFileList::Header{1, 2, 3, 0}));
    std::istringstream bad("1\n2 3 4\n2\nx\t5\ny\tnot-a-number\n");
    util::CFileList stopped;
    bad >> stopped;
    // Reading stops at the first number that does not parse: x is kept, y is dropped although the
    // count says 2.
    EXPECT_EQ(stopped.items(), (std::vector<util::FileListItem>{{"x", 5}}));
}

}  // namespace
