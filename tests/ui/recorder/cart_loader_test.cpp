// The cartridge loader's screen over stand-in stages of a load: the idle, loading and finished screens, the keys of
// each state, the results of a failed read, a failed installation and an unexpected exception, and a screen deleted
// while its load runs.
#include "ui/recorder/cart_loader.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "facades/ui.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "recorder/update/unzip_archive.h"
#include "support/zip_writer.h"
#include "ui/core/display.h"
#include "ui/ui_fixture.h"

namespace ui {
namespace {

using kelvo::test::UiFixture;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

constexpr std::uint32_t kImage = 928;  // bytes

/// Row 0 of the display frame, adornments included.
std::string topRow() {
    const auto frame = CDisplay::instance().compose();
    return std::string(frame.text.begin(), frame.text.begin() + kColumns);
}

class CartLoader : public UiFixture {
protected:
    void TearDown() override {
        // The restart's notice stays on the display, which is the process's, until the restart: it goes with the test.
        display::clearAdornments();
        UiFixture::TearDown();
    }
    /// A read that reports half the image, takes `readTime` and then the rest, writing the file as the cartridge's.
    CCartLoader::Stages stages() {
        return {
            .read =
                [this](const std::string& file, std::string& error, driver::ICartridgeLoadProgress* progress) {
                    error.clear();  // as the cartridge's read begins
                    readFile = file;
                    progress->progress(kImage / 2, kImage);
                    while (!released && !progress->isStopRequested()) os::delay(0.1);
                    if (progress->isStopRequested()) {
                        error = "the load was stopped";
                        return false;
                    }
                    if (throwInRead) throw std::logic_error("fault");
                    progress->progress(kImage, kImage);
                    put("bin/_cartrig.tmp", "zip");
                    if (!readError.empty()) error = readError;
                    return readError.empty();
                },
            .unpack = [this](const std::string&) { return unpackResult; },
        };
    }
    std::string text() { return toUtf8(loader->getText()); }
    /// Lets the read finish and waits for the end of the load.
    void finish(double readTime) {
        os::delay(readTime);
        released = true;
        ASSERT_TRUE(loader->joinLoad(10.0));
        ASSERT_EQ(loader->state(), CCartLoader::State::Finished);
    }

    std::string readFile;
    std::atomic<bool> released{false};
    std::string readError;
    bool throwInRead = false;
    std::string unpackResult{recorder::kUnzipped};
    std::unique_ptr<CCartLoader> loader = std::make_unique<CCartLoader>(fromUtf8("Обновить данные"), stages());
};

TEST_F(CartLoader, ALoadShowsItsProgressThenItsResultAndAsksForARestart) {
    EXPECT_EQ(text(), "для загрузки\nпакета обновления\nс картриджа БР1\nнажмите <M>\n");
    loader->MsgKey(ui(), Key::Enter);
    EXPECT_EQ(loader->state(), CCartLoader::State::Loading);
    os::delay(2.0);
    EXPECT_EQ(text(), "идет загрузка с карт.\n        50%\n [" + std::string(8, '\x7F') + std::string(8, '.') +
                          "]\n   00:02 из 00:04\n\nзагружено:464 Б\n       из:928\nскорость :231 Б/c\n")
        << "464 B in a little more than 2 s";
    loader->MsgKey(ui(), Key::Enter);
    EXPECT_EQ(loader->state(), CCartLoader::State::Loading) << "a running load keeps on";

    finish(1.0);
    EXPECT_TRUE(readFile.ends_with("_cartrig.tmp")) << readFile;
    EXPECT_TRUE(loader->succeeded());
    EXPECT_FALSE(std::filesystem::exists(programDir() / "_cartrig.tmp")) << "the archive goes once installed";
    const std::string rule(20, '=');
    EXPECT_EQ(text(), "Загрузка из картр.\nзавершена успешно\n" + rule + "\nзагружено:928 Б\nза время :00:03\n" + rule +
                          "\nДля перезагрузки\nНажмите <M>\n");

    loader->MsgKey(ui(), Key::Enter);
    EXPECT_EQ(loader->state(), CCartLoader::State::Idle);
    EXPECT_EQ(toUtf8(topRow().substr(7)), "перезапуск...") << "the restart is announced over the display";
}

TEST_F(CartLoader, AFailureShowsItsTextAndTheRealDurationAndEnterReturnsToIdleQuietly) {
    const struct {
        const char* readError;
        bool throws;
        std::string unpack;
        const char* shown;
    } cases[] = {
        {"размер прошивки  = 0", false, std::string(recorder::kUnzipped), "размер прошивки  = 0"},
        {"", false, "Не удалось распаковать архив", "не удается раскрыть архив"},
        {"", false, "cannot unzip _cartrig.tmp", "не удается раскрыть архив"},
        {"", true, std::string(recorder::kUnzipped), "Неизвестная ошибка"},
    };
    for (const auto& c : cases) {
        released = false;
        readError = fromUtf8(c.readError);
        throwInRead = c.throws;
        unpackResult = fromUtf8(c.unpack);
        loader->MsgKey(ui(), Key::Enter);
        finish(65.0);
        EXPECT_FALSE(loader->succeeded()) << c.shown;
        EXPECT_EQ(text(), std::string("ОШИБКА\n====================\nЗагрузка пакета\nиз картриджа БР1\nзавершена с "
                                      "ошибкой:\n") +
                              c.shown + "\nвремя загрузки:01:05\n");
        CDisplay::instance().clearAdornments();
        loader->MsgKey(ui(), Key::Enter);
        EXPECT_EQ(loader->state(), CCartLoader::State::Idle) << c.shown;
        EXPECT_EQ(toUtf8(topRow()).find("перезапуск"), std::string::npos) << "no restart after a failure";
    }
}

TEST_F(CartLoader, AnyKeyLeavesTheFinishedScreenAndALoadCanFollow) {
    loader->MsgKey(ui(), Key::Enter);
    finish(1.0);
    loader->MsgKey(ui(), Key::Digit5);
    EXPECT_EQ(loader->state(), CCartLoader::State::Idle);
    released = false;
    loader->MsgKey(ui(), Key::Enter);
    EXPECT_EQ(loader->state(), CCartLoader::State::Loading);
    os::delay(0.5);
    EXPECT_TRUE(text().starts_with("идет загрузка с карт.\n")) << "the counters start again";
    finish(1.0);
    EXPECT_TRUE(loader->succeeded());
}

TEST_F(CartLoader, AScreenDeletedDuringALoadStopsItAndWaitsForItsTask) {
    loader->MsgKey(ui(), Key::Enter);
    os::delay(1.0);
    const double before = os::time();
    loader.reset();  // the menu tree is rebuilt
    EXPECT_LT(os::timeSince(before), 1.0) << "the read is asked to stop, not waited out";
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// The read stands in for the cartridge; the installation is the real one.
class CartLoaderInstall : public UiFixture {
protected:
    /// A loader whose read writes the archive of these items to the file it is given.
    std::unique_ptr<CCartLoader> loaderOf(std::vector<kelvo::test::ArchiveItem> items) {
        CCartLoader::Stages stages = CCartLoader::cartridgeStages();
        // The name the loader gives is in the platform's form: the working directory's file of that name.
        stages.read = [items, file = programDir() / "_cartrig.tmp"](const std::string& name, std::string&,
                                                                    driver::ICartridgeLoadProgress* progress) {
            EXPECT_TRUE(name.ends_with("_cartrig.tmp")) << name;
            kelvo::test::writeArchive(file, items);
            const auto size = static_cast<std::uint32_t>(std::filesystem::file_size(file));
            progress->progress(size, size);
            return true;
        };
        return std::make_unique<CCartLoader>(fromUtf8("Обновить данные"), std::move(stages));
    }
    static void load(CCartLoader& loader) {
        loader.MsgKey(ui(), Key::Enter);
        ASSERT_TRUE(loader.joinLoad(10.0));
    }
};

TEST_F(CartLoaderInstall, APackageIsInstalledAndItsArchiveRemoved) {
    put("bin/a.txt", "installed a");
    const auto loader = loaderOf({{"a.txt", "new a"}, {"langs/b.txt", "new b"}, {"../x", "x"}});
    load(*loader);
    EXPECT_TRUE(loader->succeeded()) << toUtf8(loader->message());
    EXPECT_EQ(contentOf("bin/a.txt"), "new a");
    EXPECT_EQ(contentOf("bin/langs/b.txt"), "new b");
    EXPECT_EQ(contentOf("bin/x"), "x") << "inside the working directory";
    EXPECT_FALSE(std::filesystem::exists(programDir() / "_cartrig.tmp"));
    EXPECT_TRUE(toUtf8(loader->getText()).starts_with("Загрузка из картр.\nзавершена успешно\n"));
}

TEST_F(CartLoaderInstall, APackageWithADamagedItemInstallsNothingAndSaysSo) {
    put("bin/a.txt", "installed a");
    const auto loader = loaderOf({{"a.txt", "new a"}, {"b.txt", "damaged", true}});
    load(*loader);
    EXPECT_FALSE(loader->succeeded());
    EXPECT_EQ(toUtf8(loader->message()), "не удается раскрыть архив");
    EXPECT_EQ(contentOf("bin/a.txt"), "installed a");
    EXPECT_FALSE(std::filesystem::exists(programDir() / "b.txt"));
}

}  // namespace
}  // namespace ui
