// Files as the system sees them: backslash paths, names without regard to case, atomic replacement, sorted listings.
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace platform::fs {
namespace {

using Names = std::vector<std::string>;

/// Each test works in a fresh directory of its own, made current for relative paths.
class PlatformFiles : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        _root = std::filesystem::path(testing::TempDir()) /
                ("kelvo-files-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(_root);
        std::filesystem::create_directories(_root);
        _previous = std::filesystem::current_path();
        std::filesystem::current_path(_root);
    }
    void TearDown() override {
        std::filesystem::current_path(_previous);
        std::filesystem::remove_all(_root);
    }
    static void touch(const std::string& name, std::string_view bytes = "x") {
        ASSERT_TRUE(writeFileAtomic(name, bytes)) << name;
    }

private:
    std::filesystem::path _root;
    std::filesystem::path _previous;
};

TEST_F(PlatformFiles, NamesMatchWithoutRegardToCaseAndBackslashesSeparate) {
    ASSERT_TRUE(makeDirectory("Data\\DbCache"));
    touch("Data\\Routes.dat", "routes");

    EXPECT_EQ(readFile("data\\ROUTES.DAT"), "routes");
    EXPECT_EQ(readFile("./DATA/routes.dat"), "routes");
    EXPECT_EQ(hostPath("DATA\\routes.dat"), "Data/Routes.dat");
    EXPECT_EQ(hostPath("data\\dbcache\\new.swp"), "Data/DbCache/new.swp") << "a missing name stays as written";
    EXPECT_EQ(hostPath("data\\Missing\\Deeper.txt"), "Data/Missing/Deeper.txt");
    EXPECT_TRUE(isDirectory("DATA\\dbcache"));
    EXPECT_FALSE(isDirectory("data\\routes.dat"));
    EXPECT_EQ(fileSize("data\\routes.DAT"), 6u);
    EXPECT_FALSE(fileSize("data\\absent.dat"));
    EXPECT_FALSE(readFile("data\\absent.dat"));

    // Cyrillic names in code page 1251: "Маршрут" and "МАРШРУТ".
    touch("\xCC\xE0\xF0\xF8\xF0\xF3\xF2.txt", "ru");
    EXPECT_EQ(readFile("\xCC\xC0\xD0\xD8\xD0\xD3\xD2.TXT"), "ru");
}

TEST_F(PlatformFiles, AnExactNameWinsOverOneInOtherCase) {
    // Two names that only the host tells apart, made past the layer (which would take the second for the first).
    std::ofstream("a.txt") << "lower";
    std::ofstream("A.txt") << "upper";
    EXPECT_EQ(readFile("a.txt"), "lower");
    EXPECT_EQ(readFile("A.txt"), "upper");
    EXPECT_EQ(hostPath("a.TXT"), "A.txt") << "of several matches, the first in byte order";
}

TEST_F(PlatformFiles, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    touch("_param.swp", "first");
    touch("_PARAM.SWP", "second");
    EXPECT_EQ(readFile("_param.swp"), "second");
    EXPECT_EQ(list(".", "*"), Names{"_param.swp"});
    touch("empty.dat", "");
    EXPECT_EQ(readFile("empty.dat"), "");
}

TEST_F(PlatformFiles, FailedAtomicWriteKeepsWhatWasThere) {
    ASSERT_TRUE(makeDirectory("held\\inner"));
    EXPECT_FALSE(writeFileAtomic("held", "bytes")) << "a directory is not replaced by a file";
    EXPECT_TRUE(isDirectory("held\\inner"));
    EXPECT_FALSE(writeFileAtomic("nowhere\\file.dat", "bytes")) << "missing directory";
    EXPECT_EQ(list(".", "*"), Names{});
    EXPECT_EQ(list(".", "*", true), Names{"held"});
}

/// The rewritten file's tests, once with exact contents and once with padding allowed after them.
class RewrittenFiles : public PlatformFiles, public testing::WithParamInterface<std::optional<char>> {
protected:
    RewrittenFile make() const { return GetParam() ? RewrittenFile(*GetParam()) : RewrittenFile(); }
    /// The file's contents as their reader takes them: up to the first padding, after which there must be nothing
    /// else (a write cut half way would show its own padding before the old content's bytes).
    std::optional<std::string> contents(std::string_view path) const {
        auto text = readFile(path);
        if (!text || !GetParam()) return text;
        const std::size_t end = text->find(*GetParam());
        if (end == std::string::npos) return text;
        if (text->find_first_not_of(*GetParam(), end) != std::string::npos) return "torn: " + *text;
        text->resize(end);
        return text;
    }
};

TEST_P(RewrittenFiles, HoldsEachWriteAndLeavesOnlyItselfOnceReleased) {
    RewrittenFile file = make();
    for (const std::string_view record : {"first record\n", "2\n", "a longer third record\n", "", "5\n"}) {
        ASSERT_TRUE(file.write("Record.dat", record)) << record;
        EXPECT_EQ(contents("RECORD.DAT"), record);
    }
    ASSERT_TRUE(file.write("other.dat", "another file"));
    EXPECT_EQ(contents("other.dat"), "another file");
    EXPECT_EQ(contents("Record.dat"), "5\n") << "the file written before stays";
    file.release();
    EXPECT_EQ(list(".", "*"), (Names{"Record.dat", "other.dat"}));
    EXPECT_FALSE(file.write("nowhere\\record.dat", "bytes")) << "missing directory";
}

TEST_P(RewrittenFiles, KeepsToWhatOthersDidToItBetweenWrites) {
    namespace stdfs = std::filesystem;
    RewrittenFile file = make();
    int written = 0;
    const auto write = [&] {
        const std::string record = "ours " + std::to_string(++written);
        ASSERT_TRUE(file.write("record", record)) << record;
        EXPECT_EQ(contents("record"), record);
    };
    write();
    write();
    touch("record", "replaced by another writer");
    write();
    write();
    // Rewritten in place, longer than ours, with other permission bits: the file becomes the spare of the next write,
    // or is written over, its length kept, where padding is allowed.
    std::ofstream("record", std::ios::trunc) << "rewritten in place, longer than any of ours";
    stdfs::permissions("record", stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::owner_exec);
    write();
    write();
    write();
    EXPECT_EQ(stdfs::status("record").permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::owner_exec)
        << "the permission bits go on as with writeFileAtomic";
    ASSERT_TRUE(removeFile("record"));
    write();
    write();
    removeLeftTemporaries("record");  // the spare, on simulated time
    write();
    write();
    file.release();
    EXPECT_EQ(list(".", "*"), Names{"record"});
}

TEST_P(RewrittenFiles, FollowsTheWorkingDirectoryOfARelativePath) {
    ASSERT_TRUE(makeDirectory("one"));
    ASSERT_TRUE(makeDirectory("two"));
    RewrittenFile file = make();
    ASSERT_TRUE(setCurrentDirectory("one"));
    for (const char* record : {"1", "2", "3"}) ASSERT_TRUE(file.write("record", record));
    ASSERT_TRUE(setCurrentDirectory("..\\two"));
    for (const char* record : {"4", "5", "6"}) ASSERT_TRUE(file.write("record", record));
    file.release();
    ASSERT_TRUE(setCurrentDirectory(".."));
    EXPECT_EQ(contents("one\\record"), "3");
    EXPECT_EQ(contents("two\\record"), "6");
    EXPECT_EQ(list("one", "*"), Names{"record"}) << "no spare left behind";
    EXPECT_EQ(list("two", "*"), Names{"record"});
}

TEST_P(RewrittenFiles, AWriterKilledWhileRewritingLeavesOneRecordWhole) {
    // Records of different lengths: a file cut or patched in place would show a mixture. Padded, a page is the most
    // that is written in place, and a longer file is replaced whole.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr int kKills = 20;
    // The writer goes on writing until the kill lands, so a few records before it are enough: on the real machine
    // every record is flushed to the disk, and hundreds of them per kill take minutes on a busy disk.
    constexpr int kWritesBeforeTheKill = 20;
    for (const std::size_t longer : {std::size_t{300}, page, page + 1}) {
        const std::string records[] = {std::string(longer, 'l'), "short"};
        for (int kill = 0; kill < kKills; ++kill) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t writer = ::fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                RewrittenFile file = make();
                for (int i = 0;; ++i) {
                    file.write("record", records[i % 2]);
                    if (i == kWritesBeforeTheKill && ::write(ready[1], "x", 1) != 1) ::_exit(1);
                }
            }
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
            ::close(ready[0]);
            const auto left = contents("record");
            ASSERT_TRUE(left == records[0] || left == records[1])
                << longer << " bytes, after kill " << kill << ": " << left.value_or("none");
        }
        removeLeftTemporaries("record");
        EXPECT_EQ(list(".", "*"), Names{"record"});
    }
}

INSTANTIATE_TEST_SUITE_P(ExactOrPadded, RewrittenFiles, testing::Values(std::nullopt, std::optional<char>('~')),
                         [](const auto& test) { return test.param ? "Padded" : "Exact"; });

TEST_F(PlatformFiles, ListingsAreSortedAndStarDotStarTakesNamesWithoutADot) {
    for (const char* name : {"b.dat", "A.txt", "readme", "c.DAT", "x.swp.bak"}) touch(name);
    ASSERT_TRUE(makeDirectory("sub"));
    ASSERT_TRUE(makeDirectory("Sub2.d"));

    const struct {
        const char* pattern;
        bool directories;
        Names expected;
    } cases[] = {
        {"*.*", false, {"A.txt", "b.dat", "c.DAT", "readme", "x.swp.bak"}},
        {"*", false, {"A.txt", "b.dat", "c.DAT", "readme", "x.swp.bak"}},
        {"*.dat", false, {"b.dat", "c.DAT"}},
        {"?.DAT", false, {"b.dat", "c.DAT"}},
        {"read*", false, {"readme"}},
        {"readme.*", false, {"readme"}},
        {"*.swp", false, {}},
        {"*.swp*", false, {"x.swp.bak"}},
        {"*.*", true, {"Sub2.d", "sub"}},
        {"SUB", true, {"sub"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list(".", c.pattern, c.directories), c.expected) << c.pattern << (c.directories ? " dirs" : "");
    EXPECT_EQ(list("SUB", "*"), Names{});
    EXPECT_EQ(list("absent", "*"), Names{});
}

// One matcher serves the file names (either case) and the test programs' filters (exact).
TEST(Wildcards, StarTakesAnyRunQuestionMarkOneByteAndCaseIsTheCallersChoice) {
    constexpr auto Ignored = LetterCase::Ignored;
    constexpr auto Exact = LetterCase::Exact;
    const struct {
        const char* pattern;
        const char* name;
        LetterCase letterCase;
        bool matches;
    } cases[] = {
        {"", "", Exact, true},
        {"", "a", Exact, false},
        {"*", "", Exact, true},
        {"**", "any", Exact, true},
        {"?", "", Exact, false},
        {"?", "ab", Exact, false},
        {"a*", "", Exact, false},
        {"*ab", "aab", Exact, true},       // the star gives the first 'a' up
        {"*a*b", "xaxb", Exact, true},     // the second star takes "x"
        {"*a*b", "xaxbx", Exact, false},   // the end must match too
        {"a*b*c", "abbcbc", Exact, true},  // the second star takes "bcb"
        {"Suite.*", "Suite.Case/0", Exact, true},
        {"Suite.*", "suite.Case", Exact, false},
        {"*.Case?", "Other.Case1", Exact, true},
        {"ROUTES.DAT", "routes.dat", Ignored, true},
        {"ROUTES.DAT", "routes.dat", Exact, false},
        {"r?utes.*", "ROUTES.DAT", Ignored, true},
        {"\xC0\xC1*", "\xE0\xE1\xE2.dat", Ignored, true},  // code page 1251: "АБ*" takes "абв.dat"
        {"\xA8", "\xB8", Ignored, true},                   // Ё and ё
        {"\xA8", "\xB8", Exact, false},
        {"\xC0", "\xC1", Ignored, false},  // А is not Б in any case
        {"?", "\xE0", Exact, true},        // one byte of the code page
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatches(c.pattern, c.name, c.letterCase), c.matches)
            << '"' << c.pattern << "\" on \"" << c.name << (c.letterCase == Ignored ? "\" either case" : "\" exact");
}

TEST_F(PlatformFiles, MoveRefusesToOverwriteUnlessAsked) {
    touch("a.dat", "a");
    touch("b.dat", "b");
    EXPECT_FALSE(moveFile("a.dat", "B.DAT"));
    EXPECT_EQ(readFile("a.dat"), "a");
    EXPECT_EQ(readFile("b.dat"), "b");

    EXPECT_TRUE(moveFile("A.DAT", "b.dat", true));
    EXPECT_FALSE(exists("a.dat"));
    EXPECT_EQ(readFile("b.dat"), "a");

    EXPECT_TRUE(moveFile("b.dat", "c.dat"));
    EXPECT_EQ(readFile("c.dat"), "a");
    EXPECT_FALSE(exists("b.dat"));
    EXPECT_FALSE(moveFile("absent.dat", "d.dat"));

    EXPECT_TRUE(moveFile("c.dat", "C.DAT")) << "a change of case only renames";
    EXPECT_EQ(list(".", "*"), Names{"C.DAT"});
}

TEST_F(PlatformFiles, DirectoriesAndRemoval) {
    EXPECT_TRUE(makeDirectory("one\\two\\three"));
    EXPECT_TRUE(makeDirectory("ONE\\two")) << "an existing directory counts";
    EXPECT_FALSE(removeDirectory("one")) << "not empty";
    EXPECT_TRUE(removeDirectory("one\\TWO\\three"));
    touch("one\\f.txt");
    EXPECT_FALSE(removeFile("one\\two")) << "a directory is not a file";
    EXPECT_TRUE(removeFile("ONE\\F.TXT"));
    EXPECT_FALSE(removeFile("one\\f.txt"));
    EXPECT_TRUE(freeSpace(".").has_value());
    EXPECT_TRUE(modificationTime("one").has_value());
    EXPECT_FALSE(modificationTime("none").has_value());
    EXPECT_FALSE(currentDirectory().empty());
}

TEST_F(PlatformFiles, OpenFileModes) {
    File file;
    EXPECT_FALSE(file.open("log.txt", File::Mode::Read)) << "reading needs an existing file";
    EXPECT_FALSE(file.open("log.txt", File::Mode::ReadWrite));

    ASSERT_TRUE(file.open("Log.txt", File::Mode::Write));
    EXPECT_TRUE(file.write("hello world"));
    EXPECT_EQ(file.position(), 11);
    EXPECT_TRUE(file.sync());
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.isOpen());

    ASSERT_TRUE(file.open("LOG.TXT", File::Mode::Append));
    EXPECT_TRUE(file.write("!"));
    file.close();
    EXPECT_EQ(readFile("log.txt"), "hello world!");

    ASSERT_TRUE(file.open("log.txt", File::Mode::ReadWrite));
    EXPECT_EQ(file.size(), 12u);
    ASSERT_TRUE(file.seek(6));
    char word[5] = {};
    EXPECT_EQ(file.read(word, sizeof word), 5);
    EXPECT_EQ(std::string(word, 5), "world");
    ASSERT_TRUE(file.seek(0));
    EXPECT_TRUE(file.write("HELLO"));
    EXPECT_TRUE(file.truncate(5));
    File moved = std::move(file);
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(moved.isOpen());
    EXPECT_EQ(moved.read(word, sizeof word), 0) << "at the end after the cut";
    moved.close();
    EXPECT_EQ(readFile("log.txt"), "HELLO");

    ASSERT_TRUE(file.open("log.txt", File::Mode::Write));
    file.close();
    EXPECT_EQ(readFile("log.txt"), "") << "writing truncates";
    EXPECT_FALSE(file.open(".", File::Mode::Read)) << "a directory is not a file";
}

}  // namespace
}  // namespace platform::fs
