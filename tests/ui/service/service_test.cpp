// The special-access dialog, the service actions on files and the system console, driven as the menus call them.
#include <deque>
#include <sstream>

#include <gtest/gtest.h>

#include "facades/drivers.h"
#include "kernel/files/file_faults.h"
#include "kernel/journal/journal.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "platform/simulation.h"
#include "support/own_process.h"
#include "ui/core/keyboard.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/screen.h"
#include "ui/menus/entries.h"
#include "ui/service/file_actions.h"
#include "ui/service/spec_access_dlg.h"
#include "ui/service/system_console.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SpecAccess);
KELVO_TEST_IN_OWN_PROCESS(StandSwitch);
KELVO_TEST_IN_OWN_PROCESS(LogDeletion);

namespace {

using ui::Key;
using util::cp1251::fromUtf8;

class Service : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
    }
    /// The popup's caption and text as the next paint shows them.
    static std::string popup() {
        ui().paint();
        std::string text;
        for (int row = 0; row < ui::kRows; ++row) text += shownRow(row);
        return text;
    }
    /// One row of the display as it is composed now, adornments included.
    static std::string displayRow(int row) {
        const auto frame = ui::CDisplay::instance().compose();
        return {frame.text.begin() + row * ui::kColumns, frame.text.begin() + (row + 1) * ui::kColumns};
    }
    /// The popup shows the text, wherever its lines were broken.
    static bool shows(std::string_view utf8) {
        return util::stripBlanks(popup()).find(util::stripBlanks(fromUtf8(utf8))) != std::string::npos;
    }
};

class SpecAccess : public Service {
protected:
    void SetUp() override {
        Service::SetUp();
        menu.setChild(nullptr, false);
        dialog = menu.addChild(std::make_unique<ui::CSpecAccessDlg>());
        dialog->open();
    }
    /// Types a code into the opened dialog and accepts it.
    void enter(std::string_view digits) {
        ui().setCurrent(dialog);
        dialog->open();
        for (const char d : digits) dialog->MsgKey(ui(), ui::digitKey(d - '0'));
        dialog->MsgKey(ui(), Key::Enter);
    }
    ui::CUIMenu menu{"Настройки"};
    ui::CSpecAccessDlg* dialog = nullptr;
};

TEST_F(Service, EveryTextOfTheDialogsIsInTheDemoLanguageTable) {
    for (const int id : {46, 48, 64, 65, 66, 116, 5000}) EXPECT_TRUE(lang::findString(id)) << id;
}

TEST_F(SpecAccess, EachCodeGivesItsModeAndAWrongOneDropsItBack) {
    struct Case {
        bool debugSwitch;
        const char* code;
        std::uint8_t mode;
        bool right;
    };
    for (const Case& c : {Case{false, "946", ui::kDriverMode, false}, Case{true, "946", ui::kServiceMode, true},
                          Case{false, "857", ui::kExtendedMode, true}, Case{false, "1234", ui::kDriverMode, false},
                          Case{false, "", ui::kDriverMode, false}}) {
        if (c.debugSwitch) put("data/DEBUG.ini", "");
        ui().setOwnMode(ui::kExtendedMode);
        enter(c.code);
        EXPECT_EQ(ui::getMode(), c.mode) << "code " << c.code;
        EXPECT_TRUE(shows(c.right ? "Пароль введен верно" : "Пароль введен неверно")) << "code " << c.code;
        EXPECT_EQ(ui().current(), c.right ? static_cast<ui::CUIScreen*>(&menu) : dialog)
            << "a right code goes on to the menu, a wrong one stays; code " << c.code;
    }
}

TEST_F(SpecAccess, TheCodesAreSettingsAndTheFieldShowsNoDigit) {
    kernel::mainSettings().setInt("access", "ExtendedCode", 4321);
    enter("857");
    EXPECT_EQ(ui::getMode(), ui::kDriverMode) << "the default no longer counts";
    enter("4321");
    EXPECT_EQ(ui::getMode(), ui::kExtendedMode);

    ui().setCurrent(dialog);
    dialog->open();
    for (const Key k : {Key::Digit4, Key::Digit3}) dialog->MsgKey(ui(), k);
    ui().closePopup();
    ui().paint();
    EXPECT_EQ(shownRow(1).substr(0, 8), fromUtf8(" пароль:"));
    EXPECT_EQ(shownRow(1).find_first_of("0123456789"), std::string::npos) << "typed digits never show";
}

TEST_F(Service, SwitchFilesAreReportedByTheirPath) {
    const std::string path = "..\\data\\nowdt.ini";
    ui::deleteNowdtFile(0, 0);
    EXPECT_TRUE(shows(path + " нет"));
    ui::createNowdtFile(0, 0);
    EXPECT_TRUE(shows(path + " создан"));
    EXPECT_EQ(contentOf("data/nowdt.ini"), "1");
    ui::deleteNowdtFile(0, 0);
    EXPECT_TRUE(shows(path + " удален"));
    EXPECT_EQ(contentOf("data/nowdt.ini"), "");

    ui::deleteDebugFile(0, 0);
    EXPECT_FALSE(shows("Дебуг")) << "no switch file: an empty confirmation";
    put("data/DEBUG.ini", "");
    ui::deleteDebugFile(0, 0);
    EXPECT_TRUE(shows("Дебуг удален"));
}

TEST_F(Service, DeletingLogsLeavesTheOtherFilesOfTheLogFolder) {
    // Every log that the system writes beside its program: the log and the corrector's, the journals, the state log,
    // the GPS reference report and the regenerative-brake regulator's tables and step log; beside them the restart
    // record, the cartridge image and the route survey stay.
    const char* const logs[] = {"bin/log.log",     "bin/r_calc.log", "bin/jou.txt",   "bin/j1234.txt", "bin/log.csv",
                                "bin/gpscorr.txt", "bin/rbr.txt",    "bin/listF.txt", "bin/seeF.txt"};
    const char* const kept[] = {"bin/antizavis", "bin/cartrig.img", "bin/uremdata.ur", "bin/notes.dat"};
    for (const char* name : logs) put(name, "x");
    for (const char* name : kept) put(name, "keep");
    ui::deleteLogFiles(0, 0);
    EXPECT_TRUE(shows("Файлы логов удалены"));
    for (const char* name : logs) EXPECT_EQ(contentOf(name), "") << name;
    for (const char* name : kept) EXPECT_EQ(contentOf(name), "keep") << name;
    ui::deleteLogFiles(0, 0);
    EXPECT_TRUE(shows("Ф-лы логов не удлны"));
}

// The journal's writer lasts for the run, with its count of the bytes written against this run's budget.
class LogDeletion : public Service {};

// The journal stopped at its budget writes again once the logs are deleted, as after its own delete: the bytes it
// counted are no longer on the disk.
TEST_F(LogDeletion, GivesTheJournalItsBudgetBack) {
    jou::setFreeSpace(500000 + 100);  // 500000 bytes are kept free of the budget: room for two lines of 62
    put("data/DEBUG.ini", "");
    jou::setSwitch(true);
    ASSERT_TRUE(jou::isOn());
    const std::string line(60, 'a');
    for (int i = 0; i < 3; ++i) jou::write(line, jou::kNoStamp);
    os::delay(1.5);
    ASSERT_EQ(contentOf("bin/jou.txt"), line + "\r\n" + line + "\r\n") << "the budget leaves out the third";

    ui::deleteLogFiles(0, 0);
    EXPECT_TRUE(shows("Файлы логов удалены"));
    jou::write("after", jou::kNoStamp);
    os::delay(1.5);
    const std::string journal = contentOf("bin/jou.txt");
    EXPECT_TRUE(journal.ends_with("after\r\n")) << journal;
    EXPECT_EQ(journal.find(line), std::string::npos) << journal;
    EXPECT_EQ(jou::getSize(), journal.size());
}

class StandSwitch : public Service {};

// Switched over on the way, the locomotive's units would lose their commands to the emulator, or the emulator would go
// on moving a train that nothing drives: the file changes now, the bench mode at the next start.
TEST_F(StandSwitch, TheFileChangesNowAndTheEmulationAsTheStartFoundIt) {
    for (const bool stand : {false, true}) {
        TrainEmu::activate(stand);  // as the start set it
        ui::createStandFile(0, 0);
        EXPECT_EQ(contentOf("data/stand.ini"), "1");
        EXPECT_TRUE(shows("..\\data\\stand.ini создан:с перезапуска")) << popup();
        EXPECT_EQ(TrainEmu::isActive(), stand) << "created on the stand " << stand;
        EXPECT_FALSE(TrainEmu::isEmulatorRunning());

        ui::deleteStandFile(0, 0);
        EXPECT_EQ(contentOf("data/stand.ini"), "");
        EXPECT_TRUE(shows("..\\data\\stand.ini удален:с перезапуска")) << popup();
        EXPECT_EQ(TrainEmu::isActive(), stand) << "deleted on the stand " << stand;
    }
    ui::deleteStandFile(0, 0);
    EXPECT_TRUE(shows("..\\data\\stand.ini нет")) << "nothing deleted: nothing said of a restart";
}

TEST_F(Service, TheCacheDeletionCountsTheFilesItDeleted) {
    ui::deleteDbCache(0, 0);
    EXPECT_TRUE(shows("удалено 0"));
    for (const char* name : {"data/dbcache/a.bin", "data/dbcache/b", "data/dbcache/c.x"}) put(name, "x");
    ui::deleteDbCache(0, 0);
    EXPECT_TRUE(shows("удалено 3"));
    EXPECT_EQ(contentOf("data/dbcache/b"), "");
}

TEST_F(Service, DeletingTheStoredSettingsLeavesTheRestartNoticeOnTheDisplay) {
    for (const char* name : {"data/_param.swp", "data/wd.swp", "data/Train.dat", "data/driver.ini"}) put(name, "x");
    ui::deleteSwapFiles(0, 0);
    for (const char* name : {"data/_param.swp", "data/wd.swp", "data/Train.dat"})
        EXPECT_EQ(contentOf(name), "") << name;
    EXPECT_EQ(contentOf("data/driver.ini"), "x");
    EXPECT_EQ(displayRow(7), fromUtf8("Успешно! перезапуск."));
}

TEST_F(Service, DeletingTheStoredSettingsSaysSoWhenAFileStays) {
    for (const char* name : {"data/_param.swp", "data/Train.dat"}) put(name, "x");
    platform::sim::FileFault protectedTrain;
    protectedTrain.failRemoves = "Train.dat";
    platform::sim::setFileFault(protectedTrain);
    ui::deleteSwapFiles(0, 0);
    platform::sim::setFileFault({});
    EXPECT_EQ(contentOf("data/_param.swp"), "");
    EXPECT_EQ(contentOf("data/Train.dat"), "x");
    EXPECT_EQ(displayRow(7), fromUtf8("Настройки не удалены"));
}

class SystemConsole : public Service {
protected:
    /// A console into a string whose prompts take the listed keys, counting the prompts.
    ui::console::Console console() {
        return {out, [this] {
                    ++prompts;
                    if (keys.empty()) return Key::Enter;
                    const Key key = keys.front();
                    keys.pop_front();
                    return key;
                }};
    }
    /// Writes "tovu.dic": `count` lines "Стр N", each followed by a blank line.
    void putDictionary(int count) {
        std::string text;
        for (int i = 1; i <= count; ++i) text += fromUtf8("Стр ") + std::to_string(i) + "\r\n   \n";
        put("bin/tovu.dic", text);
    }
    std::vector<std::string> outLines() const {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::ostringstream out;
    std::deque<Key> keys;
    int prompts = 0;
};

TEST_F(SystemConsole, ADictionaryPagesEveryTwentyThreeWrittenLinesSkippingBlankOnes) {
    putDictionary(60);
    auto c = console();
    ui::console::typeFile(c, "tovu.dic");
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 1u + 60u + 2u);
    EXPECT_EQ(lines[0], "[copen] reading ObjectDictionary: \"tovu.dic\"");
    EXPECT_EQ(lines[1], "Str 1") << "transliterated, the line end trimmed";
    EXPECT_EQ(lines[23], "Str 23");
    EXPECT_EQ(lines[24], "press any key to continue...");
    EXPECT_EQ(lines[47], "Str 46");
    EXPECT_EQ(lines[48], "press any key to continue...");
    EXPECT_EQ(lines.back(), "Str 60");
    EXPECT_EQ(prompts, 2);
}

TEST_F(SystemConsole, KeyFourAtThePromptEndsTheOutput) {
    putDictionary(60);
    keys = {Key::Back};
    auto c = console();
    ui::console::typeFile(c, "tovu.dic");
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 1u + 23u + 2u);
    EXPECT_EQ(lines[23], "Str 23");
    EXPECT_EQ(lines.back(), "dump terminated by user...");

    out.str("");
    keys = {Key::Back};
    int written = 0;
    std::string text;
    for (int i = 0; i < 30; ++i) text += "x\n";
    EXPECT_FALSE(ui::console::dumpText(c, text, written));
    EXPECT_EQ(outLines().size(), 23u + 2u);
}

TEST_F(SystemConsole, AMissingDictionaryIsReportedAndNothingElse) {
    auto c = console();
    ui::console::typeFile(c, "dict.new");
    EXPECT_EQ(out.str(), "fail reading object directory\n");
}

TEST_F(SystemConsole, ThePromptTakesTheKeyboardsKeyAndEndsAsKeyFourOnTheStopRequest) {
    auto& standard = ui::console::standard();
    ui::CKeyboard::instance().post(Key::Digit7);
    EXPECT_EQ(standard.nextKey(), Key::Digit7);
    ui::UIProcess::running()->stop();
    EXPECT_EQ(standard.nextKey(), Key::Back) << "no key, the task asked to stop: the wait ends";
}

TEST_F(SystemConsole, TheBootImageFileIsRewrittenAndAFailedWriteIsReported) {
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(ui::console::chooseBootImage(ui::console::kOwnImage, true));
    EXPECT_EQ(contentOf("bin/loader.ini"), "kelvo.dlm\nenable watchdog");
    EXPECT_TRUE(shows("Изменение прошивки"));
    EXPECT_TRUE(shows("Нажмите reboot"));
    EXPECT_TRUE(ui::console::chooseBootImage("other.dlm", false));
    EXPECT_EQ(contentOf("bin/loader.ini"), "other.dlm");

    std::filesystem::remove(programDir() / "loader.ini");
    std::filesystem::create_directory(programDir() / "loader.ini");
    EXPECT_FALSE(ui::console::chooseBootImage(ui::console::kOwnImage, true));
    EXPECT_TRUE(shows("Не удалось"));
    EXPECT_FALSE(shows("Нажмите reboot"));
}

TEST_F(SystemConsole, ADictionaryCopyThatCannotBeWrittenIsToldUntilACopyGoesThrough) {
    kelvo::test::ProbeScreen debug{"Debug"};
    ui::addSystemConsoleMenu(debug);
    ui::CUIScreen* dictionary = nullptr;
    for (const auto& item : debug.items().front()->items())
        if (util::cp1251::toUtf8(item->getTitle()) == "словарь") dictionary = item.get();
    ASSERT_NE(dictionary, nullptr);
    ui::CUIScreen& copyNew = *dictionary->items()[3];
    ASSERT_EQ(copyNew.getTitle(), "dict*new");
    putDictionary(3);
    std::filesystem::create_directory(programDir() / "dict.new");  // a folder in the target's place
    copyNew.execute();
    const auto failing = kernel::failingWrites();
    ASSERT_EQ(failing.size(), 1u);
    EXPECT_EQ(failing[0].file, "dict.new");

    std::filesystem::remove(programDir() / "dict.new");
    copyNew.execute();
    EXPECT_EQ(contentOf("bin/dict.new"), contentOf("bin/tovu.dic"));
    EXPECT_TRUE(kernel::failingWrites().empty());
}

TEST_F(SystemConsole, TheMenuIsTheFullModesAndHoldsItsItemsInOrder) {
    kelvo::test::ProbeScreen debug{"Debug"};
    ui::addSystemConsoleMenu(debug);
    ASSERT_EQ(debug.items().size(), 1u);
    ui::CUIScreen& system = *debug.items().front();
    std::vector<std::string> titles;
    for (const auto& item : system.items()) titles.push_back(util::cp1251::toUtf8(item->getTitle()));
    EXPECT_EQ(titles.size(), 10u);
    EXPECT_EQ(titles.front(), "прошивка");
    EXPECT_EQ(titles.back(), "dir");
    ui::UserInterface::setMode(ui::kExtendedMode);
    EXPECT_FALSE(system.isVisible());
    ui::UserInterface::setMode(ui::kServiceMode);
    EXPECT_TRUE(system.isVisible());
    std::vector<std::string> firmware;
    for (const auto& item : system.items().front()->items()) firmware.push_back(item->getTitle());
    ASSERT_EQ(firmware.size(), 5u);
    EXPECT_EQ(firmware[0], "#reboot");
    EXPECT_EQ(firmware[4], "kelvo.dlm");
}

}  // namespace
