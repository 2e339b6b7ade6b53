#pragma once
/// A temporary installation tree for tests that use the system's data paths: the working directory is <tmp>/bin, with
/// ../data (settings, switch files, database), ../data/sound, ../data/dbcache and ../langs (with the demo's language
/// tables) beside it, so that every relative path of the file kinds resolves inside the test's own directory.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/fixture.h"

class CIniFile;

namespace kelvo::test {

class InstallationFixture : public Fixture {
protected:
    void SetUp() override;

    /// <tmp>/bin, the working directory.
    std::filesystem::path programDir() const { return directory() / "bin"; }
    /// <tmp>/data, getPath(1), (2), (4) and (8).
    std::filesystem::path dataDir() const { return directory() / "data"; }

    /// Writes a file below the installation (parents made as needed), e.g. put("data/stand.ini", "").
    void put(const std::filesystem::path& path, std::string_view content) const;
    /// Installs the language tables of the demo (demo/langs, UTF-8) in code page 1251, as the demo installer does;
    /// `SetUp` does it, since the start sequence needs the default language.
    void putDemoLanguages() const;
    /// Copies the route database of the demo (demo/data of the source tree) into the data directory, with its
    /// "driver.ini" but without the stand's switch file: whether a test runs on the stand is the test's own choice.
    void putDemoDatabase() const;
    /// Writes dbdescr.dat and dbdescr2.dat over the database files as they are now (after a test changed one of
    /// them, say); `check` is description 1's.
    void describeDatabase(int check) const;
    /// The object dictionaries' directory, three levels above the program folder (inside `root`).
    std::filesystem::path dictionaryDir() const { return root() / "tovuicts"; }
    /// Copies the object dictionaries of the demo (demo/tovuicts) into `dictionaryDir`.
    void putDemoDictionaries() const;
    /// The whole content of a file below the installation; empty when it is missing.
    std::string contentOf(const std::filesystem::path& path) const;
};

/// An installation for tests that start the system's delayed writer: the end of the test stops and joins it.
class DelayedWriterFixture : public InstallationFixture {
protected:
    void TearDown() override;

    /// Reads into `settings`, a file of the main settings' name, what the next start reads: the copy that the restart
    /// record keeps.
    static void readAsNextStart(CIniFile& settings);
};

}  // namespace kelvo::test
