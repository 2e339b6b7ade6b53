// A program update from end to end: the loader screen's "М" reads a zip package from the registration unit's
// cartridge (the rig's node 1, serving the image by sectors), installs it into the working directory and says so; a
// package or a unit that fails leaves every installed file as it was, the unit in normal mode and the real duration
// on the failure screen.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "drivers/cartridge_image.h"
#include "drivers/layer_on_gateway.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "support/zip_writer.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"
#include "ui/recorder/cart_loader.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(UpdateFromCartridge);

namespace recorder {
namespace {

namespace fs = std::filesystem;
using driver::test::CartridgeImage;
using driver::test::le32;
using kelvo::test::ArchiveItem;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

const rig::Bytes kNormalMode{0x4B, 0x52, 0x4F, 0x57};

class UpdateFromCartridge : public driver::test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        ui::UIProcess::create(nullptr);
        startLayer(1);
        cartridge.serve();
        put("bin/a.txt", "installed a");
    }
    void TearDown() override {
        loader.reset();
        ui::UIProcess::shutdown();
        stopLayer();
        LayerOnGateway::TearDown();
    }

    /// The zip archive of the items, as the cartridge is to hold it.
    rig::Bytes package(const std::vector<ArchiveItem>& items) const {
        const fs::path zip = directory() / "package.zip";  // outside the working directory
        kelvo::test::writeArchive(zip, items);
        std::ifstream in(zip, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        return rig::Bytes(text.begin(), text.end());
    }
    /// "М" on the idle loader, then its task to the end. @return program seconds the load took
    double load() {
        loader = std::make_unique<ui::CCartLoader>(fromUtf8("Обновить данные"));
        const double start = os::time();
        loader->MsgKey(ui::UIProcess::running()->ui(), ui::Key::Enter);
        EXPECT_TRUE(loader->joinLoad(120.0));
        EXPECT_EQ(loader->state(), ui::CCartLoader::State::Finished);
        return os::timeSince(start);
    }
    std::string text() { return toUtf8(loader->getText()); }

    CartridgeImage cartridge{unit};
    std::unique_ptr<ui::CCartLoader> loader;
};

const std::vector<ArchiveItem> kPackage = {
    {"a.txt", "new a"}, {"langs/b.txt", std::string(5000, 'b')}, {"../x", "x"}, {"..\\y", "y"}};

TEST_F(UpdateFromCartridge, APackageAtAnAlignedOrUnalignedAddressIsInstalled) {
    for (const std::uint32_t address : {0x1000u, 0x1234u}) {
        put("bin/a.txt", "installed a");
        for (const char* name : {"langs/b.txt", "x", "y"}) fs::remove(programDir() / name);
        cartridge.memory.clear();
        cartridge.store(address, package(kPackage));
        load();
        ASSERT_TRUE(loader->succeeded()) << std::hex << address << ": " << toUtf8(loader->message());
        EXPECT_EQ(contentOf("bin/a.txt"), "new a");
        EXPECT_EQ(contentOf("bin/langs/b.txt"), std::string(5000, 'b'));
        EXPECT_EQ(contentOf("bin/x"), "x") << "inside the working directory";
        EXPECT_EQ(contentOf("bin/y"), "y") << "inside the working directory";
        EXPECT_FALSE(fs::exists(directory() / "x"));
        EXPECT_FALSE(fs::exists(programDir() / "_cartrig.tmp"));
        EXPECT_EQ(cartridge.downloadsTo(0x4080, 1).back(), kNormalMode);
        const std::string shown = text();
        EXPECT_TRUE(shown.starts_with("Загрузка из картр.\nзавершена успешно\n")) << shown;
        EXPECT_TRUE(shown.ends_with("Нажмите <M>\n")) << shown;
    }
}

TEST_F(UpdateFromCartridge, AFailedUpdateChangesNoInstalledFileAndShowsItsRealDuration) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* shown;
        bool readFails = true;  // else the package fails, and its file is kept
    } cases[] = {
        {"empty image", [this] { cartridge.store(0x1000, {}); }, "размер прошивки  = 0"},
        {"write mode",
         [this] {
             cartridge.store(0x1000, package(kPackage));
             unit.set(0x4080, 2, {0});
         },
         "картридж остается в режиме записи"},
        {"silent unit",
         [this] {
             cartridge.store(0x1000, package(kPackage));
             cartridge.silentSectors = true;
         },
         "обрыв связи(I)\nна 512 байте"},
        {"bad CRC item",
         [this] {
             cartridge.store(0x1234, package({{"a.txt", "new a"}, {"b.txt", "damaged", true}}));
         },
         "не удается раскрыть архив", false},
    };
    for (const auto& c : cases) {
        cartridge.memory.clear();
        cartridge.serve();
        cartridge.silentSectors = false;
        c.arrange();
        const std::size_t modes = cartridge.downloadsTo(0x4080, 1).size();
        const double took = load();
        EXPECT_FALSE(loader->succeeded()) << c.name;
        EXPECT_EQ(toUtf8(loader->message()), c.shown) << c.name;
        EXPECT_GT(cartridge.downloadsTo(0x4080, 1).size(), modes) << c.name;
        EXPECT_EQ(cartridge.downloadsTo(0x4080, 1).back(), kNormalMode) << c.name;
        EXPECT_EQ(contentOf("bin/a.txt"), "installed a") << c.name;
        EXPECT_FALSE(fs::exists(programDir() / "b.txt")) << c.name;
        EXPECT_EQ(fs::exists(programDir() / "_cartrig.tmp"), !c.readFails) << c.name;
        const std::string shown = text();
        EXPECT_TRUE(shown.starts_with("ОШИБКА\n")) << shown;
        // The failure screen's time is the load's, whole seconds as mm:ss.
        const std::size_t at = shown.find("время загрузки:");
        ASSERT_NE(at, std::string::npos) << shown;
        const std::string mmss = shown.substr(at + std::string("время загрузки:").size(), 5);
        const double shownSeconds = std::stoi(mmss.substr(0, 2)) * 60.0 + std::stoi(mmss.substr(3, 2));
        EXPECT_NEAR(shownSeconds, took, 1.0) << c.name << ": " << mmss << " for " << took << " s";
    }
}

}  // namespace
}  // namespace recorder
