// A program update as the service technician brings it to the locomotive: an update package on the cartridge of the
// registration unit (the simulated locomotive's node 1), loaded by the whole system from "Настройка", "Обновить
// данные" with the key <M>. A sound package is installed into the working directory (an entry that would leave it
// lands inside it), and one with a damaged item changes no installed file; either way the unit ends in normal mode.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "drivers/cartridge_image.h"
#include "support/own_process.h"
#include "support/zip_writer.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ProgramUpdateOnLocomotive);

namespace host::test {
namespace {

namespace fs = std::filesystem;
using kelvo::test::ArchiveItem;

constexpr std::uint32_t kImageAddress = 0x2345;  // not at a sector's start: the first sector is read in part
const rig::Bytes kNormalMode{0x4B, 0x52, 0x4F, 0x57};

class ProgramUpdateOnLocomotive : public TripOnLocomotive {
protected:
    void SetUp() override {
        TripOnLocomotive::SetUp();
        cartridge.serve();
        std::ofstream(program() / "program.txt") << "version 1";
    }

    fs::path program() const { return _installation.programDirectory(); }
    std::string contentOf(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return in ? text.str() : std::string("(no file)");
    }

    /// Puts the zip archive of the items on the cartridge.
    void putPackage(const std::vector<ArchiveItem>& items) {
        const fs::path zip = _installation.home().parent_path() / "package.zip";
        kelvo::test::writeArchive(zip, items);
        const std::string bytes = contentOf(zip);
        cartridge.memory.clear();
        cartridge.store(kImageAddress, rig::Bytes(bytes.begin(), bytes.end()));
    }

    /// From the driving screen: main menu, "Настройка", down to "Обновить данные", its <M>, and the screen that
    /// tells the end of the load. @return the screen's rows
    std::string update(const char* end) {
        std::string printed;
        auto failure = play("key back\nexpect \"Главное меню\"\nkey 1\nexpect \"Координата\"\n", printed);
        EXPECT_FALSE(failure) << failure->reason << "\n" << printed << failureReport();
        for (int line = 0; line < 20 && !shown("Обновить данные"); ++line) {
            cab.postKey(ui::Key::Down);
            cab.advance(0.6);
        }
        if (!shown(">")) return "";
        failure = play(
            "key enter\nexpect \"нажмите <M>\"\nkey enter\nexpect \"" + std::string(end) + "\" 300\nscreen\n", printed);
        EXPECT_FALSE(failure) << failure->reason << "\n" << printed << failureReport();
        return printed;
    }
    bool shown(const std::string& text) {
        for (const std::string& row : cab.screen())
            if (row.find(text) != std::string::npos && row.find('>') != std::string::npos) return true;
        return false;
    }

    driver::test::CartridgeImage cartridge{loco.registrationUnit()};
};

TEST_F(ProgramUpdateOnLocomotive, APackageIsInstalledIntoTheWorkingDirectory) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    putPackage({{"program.txt", "version 2"}, {"langs/extra.txt", std::string(3000, 'e')}, {"../outside.txt", "o"}});
    const std::string shown = update("завершена успешно");
    EXPECT_EQ(contentOf(program() / "program.txt"), "version 2") << shown;
    EXPECT_EQ(contentOf(program() / "langs" / "extra.txt"), std::string(3000, 'e'));
    // An entry that would leave the working directory is cut back into it.
    EXPECT_EQ(contentOf(program() / "outside.txt"), "o");
    EXPECT_FALSE(fs::exists(program().parent_path() / "outside.txt"));
    EXPECT_FALSE(fs::exists(program() / "_cartrig.tmp"));
    EXPECT_EQ(cartridge.downloadsTo(0x4080, 1).back(), kNormalMode);
}

TEST_F(ProgramUpdateOnLocomotive, APackageWithADamagedItemChangesNoInstalledFile) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    putPackage({{"program.txt", "version 2"}, {"new.txt", "n"}, {"damaged.txt", "damaged", true}});
    const std::string shown = update("не удается раскрыть");
    EXPECT_NE(shown.find("ОШИБКА"), std::string::npos) << shown;
    EXPECT_EQ(contentOf(program() / "program.txt"), "version 1") << shown;
    EXPECT_FALSE(fs::exists(program() / "new.txt"));
    EXPECT_FALSE(fs::exists(program() / "damaged.txt"));
    EXPECT_EQ(cartridge.downloadsTo(0x4080, 1).back(), kNormalMode);
}

}  // namespace
}  // namespace host::test
