// Installing an update package: every item lands inside the working directory whatever its path says, replaced
// files keep their permissions, and a package with a bad item or no archive at all changes no installed file.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "recorder/update/unzip_archive.h"
#include "recorder/update/zip_archive.h"
#include "support/installation.h"
#include "support/zip_writer.h"

namespace recorder {
namespace {

namespace fs = std::filesystem;
using kelvo::test::writeArchive;

TEST(UpdatePaths, NoArchivePathLeavesTheDestination) {
    for (const auto& [path, inside] : std::initializer_list<std::pair<const char*, const char*>>{
             {"bin/kelvo.so", "bin/kelvo.so"},
             {"a\\b\\c.txt", "a/b/c.txt"},
             {"../x", "x"},
             {"..\\y", "y"},
             {"/etc/passwd", "etc/passwd"},
             {"C:\\boot.ini", "boot.ini"},
             {"a/./b/../../../c", "c"},
             {"a/b/../c", "a/c"},
             {"sub/", "sub"},
             {"../..", ""},
         })
        EXPECT_EQ(insidePath(path), inside) << path;
}

class ProgramUpdate : public kelvo::test::InstallationFixture {
protected:
    fs::path archive() const { return programDir() / "_cartrig.tmp"; }
    std::string unzip() const { return _unzip_archive("_cartrig.tmp"); }
    fs::path staging() const { return directory() / "bin.update"; }
};

TEST_F(ProgramUpdate, EveryItemLandsInsideTheWorkingDirectoryAndReplacesTheInstalledFile) {
    put("bin/kelvo.so", "old library");
    fs::permissions(programDir() / "kelvo.so", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const std::string big(300000, 'z');  // more than one streamed chunk
    writeArchive(archive(), {{"kelvo.so", "new library"},
                             {"langs/", ""},
                             {"langs\\ru.lng", big},
                             {"../x", "x"},
                             {"..\\y", "y"},
                             {"C:/z", "z"}});
    EXPECT_EQ(unzip(), "File unzipped");
    EXPECT_EQ(contentOf("bin/kelvo.so"), "new library");
    EXPECT_EQ(fs::status(programDir() / "kelvo.so").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(contentOf("bin/langs/ru.lng"), big);
    for (const char* name : {"x", "y", "z"}) EXPECT_EQ(contentOf(fs::path("bin") / name), name) << name;
    EXPECT_FALSE(fs::exists(directory() / "x"));  // not beside the working directory
    EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(ProgramUpdate, AnItemWithABadCrcInstallsNothing) {
    put("bin/a.txt", "installed a");
    writeArchive(archive(), {{"a.txt", "new a"},
                             {"b.txt", "new b"},
                             {"c.txt", "new c"},
                             {"d.txt", "new d"},
                             {"e.txt", "the fifth, damaged", true}});
    EXPECT_EQ(unzip(), std::string("Не удалось распаковать архив"_cp));
    EXPECT_EQ(contentOf("bin/a.txt"), "installed a");
    for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt"}) EXPECT_FALSE(fs::exists(programDir() / name)) << name;
    EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(ProgramUpdate, AnItemNamedAgainReplacesTheFirstAsItWouldAnInstalledFile) {
    put("bin/a.txt", "installed a");
    writeArchive(archive(), {{"a.txt", "first a"}, {"b.txt", "new b"}, {"A.TXT", "second a"}, {"c.txt", "new c"}});
    EXPECT_EQ(unzip(), "File unzipped");
    EXPECT_EQ(contentOf("bin/a.txt"), "second a");
    EXPECT_EQ(contentOf("bin/b.txt"), "new b");
    EXPECT_EQ(contentOf("bin/c.txt"), "new c");
    EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(ProgramUpdate, ADirectoryThatCannotBeMadeInstallsNothing) {
    put("bin/a.txt", "installed a");
    put("bin/langs", "an installed file where the package has a directory");
    writeArchive(archive(), {{"a.txt", "new a"}, {"langs/ru.lng", "new texts"}});
    EXPECT_EQ(unzip(), std::string("Не удалось распаковать архив"_cp));
    EXPECT_EQ(contentOf("bin/a.txt"), "installed a");
    EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(ProgramUpdate, AFileThatIsNoArchiveIsNotUnpacked) {
    put("bin/_cartrig.tmp", std::string(2000, 'P'));
    EXPECT_EQ(unzip(), "cannot unzip _cartrig.tmp");
    EXPECT_EQ(_unzip_archive("missing.zip"), "cannot unzip missing.zip");
}

TEST_F(ProgramUpdate, ACutArchiveInstallsNothing) {
    writeArchive(archive(), {{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(5000, 'b')}});
    const std::string bytes = contentOf("bin/_cartrig.tmp");
    // The directory at the end survives; the data of the first item is cut short.
    std::string damaged = bytes;
    damaged.replace(40, 30, std::string(30, '\0'));
    put("bin/_cartrig.tmp", damaged);
    EXPECT_EQ(unzip(), std::string("Не удалось распаковать архив"_cp));
    EXPECT_FALSE(fs::exists(programDir() / "a.txt"));
    EXPECT_FALSE(fs::exists(programDir() / "b.txt"));
}

TEST_F(ProgramUpdate, WhatAnInterruptedInstallationLeftIsCleared) {
    put("bin.update/stale/old.txt", "left");
    writeArchive(archive(), {{"a.txt", "a"}});
    EXPECT_EQ(unzip(), "File unzipped");
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_FALSE(fs::exists(programDir() / "stale"));
}

}  // namespace
}  // namespace recorder
