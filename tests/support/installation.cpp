/*
 * Builds a small installation tree inside the test's temporary directory and fills it from the
 * demo's files. Set-up makes the folders and the language tables and then enters the program
 * folder; the database, the dictionaries and the descriptions come only on request. A description
 * covers the files as they are at the call, so it has to follow the last change to them. The
 * delayed-writer variant adds a tear-down for the writer.
 */
#include "support/installation.h"

#include <fstream>
#include <sstream>

#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/file_list.h"
#include "storage/loading/database.h"

namespace kelvo::test {

void InstallationFixture::SetUp() {
    // The base goes first, because `directory()` is empty until it has run. Making `data/sound`
    // also makes `data`, which `putDemoDatabase` copies into without creating it.
    Fixture::SetUp();
    for (const char* dir : {"bin", "data/sound", "data/dbcache", "langs"})
        std::filesystem::create_directories(directory() / dir);
    putDemoLanguages();
    std::filesystem::current_path(programDir());
}

void InstallationFixture::putDemoLanguages() const {
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(KELVO_DEMO_DIR) / "langs")) {
        std::ostringstream utf8;
        utf8 << std::ifstream(f.path(), std::ios::binary).rdbuf();
        std::ofstream(directory() / "langs" / f.path().filename(), std::ios::binary)
            << util::cp1251::fromUtf8(utf8.str());
    }
}

void InstallationFixture::put(const std::filesystem::path& path, std::string_view content) const {
    const auto target = directory() / path;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
}

void InstallationFixture::putDemoDatabase() const {
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(KELVO_DEMO_DIR) / "data"))
        if (f.path().filename() != "stand.ini")
            std::filesystem::copy_file(f.path(), dataDir() / f.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
}

void InstallationFixture::putDemoDictionaries() const {
    // `SetUp` does not make this folder: it lies below `root()`, beside the `onboard` folder that
    // holds the installation.
    std::filesystem::create_directories(dictionaryDir());
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(KELVO_DEMO_DIR) / "tovuicts"))
        std::filesystem::copy_file(f.path(), dictionaryDir() / f.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

std::string InstallationFixture::contentOf(const std::filesystem::path& path) const {
    std::error_code error;
    const auto size = std::filesystem::file_size(directory() / path, error);
    // A missing file ends here with an empty string, so a caller can't tell it from a file that is
    // empty.
    if (error) return {};
    std::string content(size, '\0');
    std::ifstream(directory() / path, std::ios::binary).read(content.data(), static_cast<std::streamsize>(size));
    return content;
}

void InstallationFixture::describeDatabase(int check) const {
    util::CFileList list;
    // The prefix is relative to the program folder, so the working directory must still be the one
    // `SetUp` entered.
    list.collect(data_loader::getDatabaseFileNames(), "..\\data\\", {check, 28, 12, 26});
    std::ostringstream text;
    text << list;
    put("data/dbdescr.dat", text.str());
    util::CFileList schedules;
    schedules.collect({"schedbnd.dat", "sched.dat"}, "..\\data\\", {1, 28, 12, 26});
    std::ostringstream text2;
    text2 << schedules;
    put("data/dbdescr2.dat", text2.str());
}

void DelayedWriterFixture::TearDown() {
    // The base removes the whole tree, so the writer is stopped and joined before that.
    theDWriter().stop();
    theDWriter().join(-1);
    InstallationFixture::TearDown();
}

void DelayedWriterFixture::readAsNextStart(CIniFile& settings) {
    // The copy is handed over before the read, which is meant to find it there.
    settings.setCopy(kernel::mainSettings().getCopy());
    settings.read();
}

}  // namespace kelvo::test
