/*
 * Builds the system console submenu and supplies the routines behind its rows. Many rows wrap a
 * function in an action that writes to one shared console when the row is chosen; that console's
 * prompts read the driver's keyboard. Paged output runs on a line count owned by the caller, which
 * stops at each full page and lets the user end the output early. Firmware rows rewrite the boot
 * loader's file or start the watchdog test, a task with its own thread that is created on first
 * use and ended through stopWatchdogTest.
 */
#include "ui/service/system_console.h"

#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "drivers/layer/driver_facade.h"
#include "facades/controller.h"
#include "facades/system.h"
#include "kernel/error.h"
#include "kernel/files/file_faults.h"
#include "kernel/files/file_utils.h"
#include "kernel/process/process.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/translit.h"
#include "platform/files.h"
#include "platform/misc.h"
#include "ui/core/keyboard.h"
#include "ui/core/ui_process.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/recorder/cart_loader.h"
#include "ui/service/file_actions.h"

namespace ui::console {

namespace {

constexpr double kKeySlice = 0.5;  // s between the prompt's signs of life to the watchdog
// Counted in bytes of the file's line, before transliteration.
constexpr std::size_t kLineLimit = 255;
constexpr std::size_t kLinePad = 50;
constexpr std::string_view kBlank = " \t\r\n";

/// The next key of the driver's keyboard. Waits in slices, feeding the user-interface task's watchdog, and answers
/// key 4 once the task is asked to stop or has been withdrawn.
Key waitKeyboard() {
    CKeyboard& keyboard = CKeyboard::instance();
    for (;;) {
        // Fetched anew on each turn, so that a task withdrawn during the wait is noticed; the
        // shared pointer keeps the task alive while its watchdog is reset.
        const std::shared_ptr<UIProcess> task = UIProcess::running();
        if (task == nullptr || task->isStopRequested()) return Key::Back;
        task->resetWatchdog();
        // A wait that ends without a key goes round again, so a stop request is noticed after
        // about half a second at the latest, and the watchdog is fed at the same pace.
        if (keyboard.waitKey(kKeySlice)) return keyboard.takeKey();
    }
}

}  // namespace

// Created on the first call and shared from then on. The printing functions take the console as a
// parameter, so they work just as well with another stream and key source.
Console& standard() {
    static Console console{std::cout, waitKeyboard};
    return console;
}

bool pageCheck(Console& console, int& lines) {
    // With 22 lines written the output goes on; at 23 the count restarts at 0 and the prompt
    // appears. The count is reset before the key is read, so the caller can continue with a full
    // page.
    if (lines < kPageLines) return true;
    lines = 0;
    console.out << "press any key to continue..." << std::endl;
    if (console.nextKey() != Key::Back) return true;
    console.out << "dump terminated by user..." << std::endl;
    return false;
}

bool dumpText(Console& console, std::string_view text, int& lines) {
    for (const char c : text) {
        console.out << c;
        // Only line ends count: a last line without one is not counted, and a text of exactly 23
        // ended lines still stops at the prompt. The count belongs to the caller, so several texts
        // in a row can share a page.
        if (c != '\n') continue;
        ++lines;
        if (!pageCheck(console, lines)) return false;
    }
    console.out.flush();
    return true;
}

void typeFile(Console& console, std::string_view fileName) {
    std::ifstream in{std::string(fileName)};
    if (!in) {
        console.out << "fail reading object directory" << std::endl;
        return;
    }
    console.out << "[copen] reading ObjectDictionary: \"" << fileName << '"' << std::endl;
    int lines = 0;
    std::string line;
    // The page check comes before the read, so no line is taken from the file and then lost when
    // the user ends the output. The header line printed above is not counted.
    while (pageCheck(console, lines) && std::getline(in, line)) {
        // A fixed line buffer: a longer line goes out in pieces.
        for (std::size_t at = 0; at < line.size() || at == 0; at += kLineLimit) {
            // A line of 600 bytes goes out as pieces starting at 0, 255 and 510. An empty line
            // still enters the loop once, through the test for position 0, and is dropped below as
            // blank.
            std::string text = util::translit(std::string_view(line).substr(at, kLineLimit));
            if (text.size() < kLinePad) text.resize(kLinePad, ' ');
            const std::size_t first = text.find_first_not_of(kBlank);
            // Skips this piece only, and before the count goes up, so blank lines take no room on
            // the page.
            if (first == std::string::npos) continue;
            text = text.substr(first, text.find_last_not_of(kBlank) - first + 1);
            console.out << text << std::endl;
            ++lines;
            // Checks the page between the pieces of one line. After the last piece the outer loop
            // does it: with 600 bytes the check runs here at 0 and 255, but not at 510, where 765
            // is past the end.
            if (at + kLineLimit < line.size() && !pageCheck(console, lines)) return;
        }
    }
}

void writeMemoryStatus(Console& console) {
    // One snapshot serves all the values, so they belong to the same moment. The eight lines fit
    // on one page and need no prompt.
    const platform::MemoryStatus m = platform::memoryStatus();
    console.out << "dwAvailPageFile = " << m.availPageFile << '\n'
                << "dwAvailPhys = " << m.availPhys << '\n'
                << "dwAvailVirtual = " << m.availVirtual << '\n'
                << "dwLength = " << m.length << '\n'
                << "dwMemoryLoad = " << m.memoryLoad << '\n'
                << "dwTotalPageFile = " << m.totalPageFile << '\n'
                << "dwTotalPhys = " << m.totalPhys << '\n'
                << "dwTotalVirtual = " << m.totalVirtual << std::endl;
}

bool chooseBootImage(std::string_view image, bool ownImage) {
    std::string content(image);
    // The system's own image gives two lines, "kelvo.dlm" and "enable watchdog"; another image
    // gives its name alone.
    if (ownImage) content += "\nenable watchdog";
    const bool written = platform::fs::writeFileAtomic(std::string(kLoaderFile), content);
    const std::string caption = std::string("Изменение прошивки ("_cp) + std::string(image) + ")";
    messageBox(caption, written ? "Нажмите reboot"_cp : "Не удалось"_cp, 4, 0, 0, 0);
    return written;
}

}  // namespace ui::console

namespace ui {

namespace {

// This bit is set in user mode 255 but not in 192 or 128, so as a mode mask it keeps the submenu
// to the full service mode.
constexpr std::uint8_t kServiceOnly = 32;
constexpr std::string_view kDictionary = "tovu.dic";  // the dictionary the service copies are made from
constexpr int kStatisticsLife = 10;                   // paints

/// The sibling image of the same equipment, as the installation names it.
std::string siblingImage() {
    return kernel::mainSettings().getString("UI", "siblingImage", "kelvo_b.dlm");
}

/// The watchdog test: its step announces the fall, then leaves its thread as a triggered watchdog does, which ends
/// the program.
class UnsafeThreadProcess final : public LoopProcess {
public:
    UnsafeThreadProcess() : LoopProcess(5, "UnsafeTread for falling systems", 8192, 0) {}
    ~UnsafeThreadProcess() override { stopAndJoin(); }

    // The destructor must come through here: the thread runs code() of this class, so it has to
    // end before this part of the object is destroyed.
    void stopAndJoin() {
        stop();
        (void)join(-1.0);
    }

protected:
    void code() override {
        // The line end flushes the stream, so the announcement is out before the exception on the
        // next line ends the program.
        std::cout << "!!! Unsafe thread is executed, system going to the fall..." << std::endl;
        throw kernel::Error(name());
    }
};

UnsafeThreadProcess& unsafeThread() {
    static UnsafeThreadProcess task;
    return task;
}

bool g_controllerFlag = false;  // the user-interface task's alone

// Untoggled, it only reports the flag. Each toggle, whether on or off, prints the statistics and
// shows them in a popup; the flag itself decides nothing but the mark on the row.
bool controllerStatisticsSwitch(bool toggle) {
    if (!toggle) return g_controllerFlag;
    const std::string text = controller::statisticsText();
    std::cout << text << std::endl;
    messageBox("Статист. контр."_cp, text, kStatisticsLife, 0, 0, 0);
    g_controllerFlag = !g_controllerFlag;
    return g_controllerFlag;
}

bool openSystemSwitch(bool toggle) {
    // The switch is made first and the setting taken from the resulting state, so the stored value
    // matches what is in force. The return value is read back for the same reason.
    if (toggle) {
        openSystem::setEnabled(!openSystem::isEnabled());
        kernel::mainSettings().setBool("UI", "opensys", openSystem::isEnabled());
        kernel::saveSettingsDelayed();
    }
    return openSystem::isEnabled();
}

/// An action that prints to the console.
ScreenFactory consoleAction(std::function<void(console::Console&)> print) {
    // The function is moved into the action and runs long after this call, so anything it captures
    // by reference or view must live as long as the menu row.
    return action([print = std::move(print)](int, std::int32_t) {
        print(console::standard());
        return 0;
    });
}

ScreenFactory pdoList(int view) {
    return consoleAction([view](console::Console& c) {
        // Fresh locals for each run, so nothing the call may leave in them carries over to the
        // next listing, and paging starts at the top of a page.
        std::int32_t level = 1;
        std::int32_t reset = 0;
        int lines = 0;
        (void)console::dumpText(c, driver::canStatusText(view, level, reset), lines);
    });
}

// Captures a view, not a copy: pass string literals, as the menu does, since a temporary string
// would be gone when the row is chosen.
ScreenFactory typeAction(std::string_view file) {
    return consoleAction([file](console::Console& c) { console::typeFile(c, file); });
}

// The target is kept as a view too, so the same rule on its lifetime applies.
ScreenFactory copyAction(std::string_view target) {
    return action([target](int, std::int32_t) {
        // A missing dictionary leaves nothing to copy; a copy that cannot be written is the driver's to know.
        if (platform::fs::exists(kDictionary)) kernel::noteWrite(target, os::copyFile(kDictionary, target));
        return 0;
    });
}

ScreenFactory nothing() {
    return action([](int, std::int32_t) { return 0; });
}

}  // namespace

namespace console {
// Also works when the test was never chosen: the call then creates the task just to end it.
void stopWatchdogTest() {
    // Its step has announced the fall and waits to end the program: nothing is left for it to finish.
    unsafeThread().terminate();
}
}  // namespace console

void addSystemConsoleMenu(CUIScreen& parent) {
    // Read once, when the menu is built, and captured by value in the nested functions, which may
    // run after this one has returned. A later change of the setting does not reach the row
    // already built.
    const std::string sibling = siblingImage();
    addRows(parent,
            {{.spec = {"СИСТЕМНОЕ"_cp, 0, kServiceOnly}, .make = menu(), .fill = [sibling](CUIScreen& system) {
                  addRows(system,
                          {
                              {.spec = {"прошивка"_cp},
                               .make = menu(),
                               .fill =
                                   [sibling](CUIScreen& firmware) {
                                       // Added in two goes, with the cartridge loader's own line
                                       // in between, so the order of the calls sets the order of
                                       // the rows.
                                       addRows(firmware,
                                               {{.spec = {"#reboot"}, .make = action([](int, std::int32_t) {
                                                                          showRebootNotice();
                                                                          return 0;
                                                                      })},
                                                {.spec = {"#reset by watchdog"}, .make = action([](int, std::int32_t) {
                                                                                     // Only starts the task and returns to the menu; the
                                                                                     // exception is thrown in the test's thread, not in
                                                                                     // the user-interface task.
                                                                                     unsafeThread().start();
                                                                                     return 0;
                                                                                 })}});
                                       (void)CCartLoader::addToMenu("*Загр. с картр."_cp, firmware);
                                       addRows(firmware,
                                               {{.spec = {sibling}, .make = action([sibling](int, std::int32_t) {
                                                                        (void)console::chooseBootImage(sibling, false);
                                                                        // The popup has already told whether the file was
                                                                        // written, so the action ends the same way in both
                                                                        // cases.
                                                                        return 0;
                                                                    })},
                                                {.spec = {console::kOwnImage}, .make = action([](int, std::int32_t) {
                                                                                   (void)console::chooseBootImage(
                                                                                       console::kOwnImage, true);
                                                                                   return 0;
                                                                               })}});
                                   }},
                              {.spec = {"словарь"_cp},
                               .make = menu(),
                               .fill =
                                   [](CUIScreen& dictionary) {
                                       // The names are relative, so they refer to the working
                                       // directory. The two copy rows both read "tovu.dic" and
                                       // differ only in the target.
                                       addRows(dictionary, {{.spec = {"type tovu.dic"}, .make = typeAction("tovu.dic")},
                                                            {.spec = {"type dict.std"}, .make = typeAction("dict.std")},
                                                            {.spec = {"type dict.new"}, .make = typeAction("dict.new")},
                                                            {.spec = {"dict*new"}, .make = copyAction("dict.new")},
                                                            {.spec = {"dict*std"}, .make = copyAction("dict.std")}});
                                   }},
                              {.spec = {"memory"}, .make = consoleAction(console::writeMemoryStatus)},
                              {.spec = {"controler"}, .make = switchLine(controllerStatisticsSwitch, ".", ":")},
                              {.spec = {"opensystem"}, .make = switchLine(openSystemSwitch, "вкл"_cp, "выкл"_cp)},
                              {.spec = {"pdo"},
                               .make = menu(),
                               .fill =
                                   [](CUIScreen& pdo) {
                                       addRows(pdo, {{.spec = {"tpdo list"}, .make = pdoList(6)},
                                                     {.spec = {"rpdo list"}, .make = pdoList(7)}});
                                   }},
                              {.spec = {"dpslogs"}, .make = menu()},
                              {.spec = {"tasks"},
                               .make = menu(),
                               .fill =
                                   [](CUIScreen& tasks) {
                                       addRows(tasks, {{.spec = {"clear"}, .make = nothing()},
                                                       {.spec = {"stat1"}, .make = nothing()},
                                                       {.spec = {"stat2"}, .make = nothing()},
                                                       {.spec = {"stat3"}, .make = nothing()},
                                                       {.spec = {"stat4"}, .make = nothing()},
                                                       {.spec = {"stat5"}, .make = nothing()},
                                                       {.spec = {"stat6"}, .make = nothing()}});
                                   }},
                              {.spec = {"irq"}, .make = nothing()},
                              {.spec = {"dir"},
                               .make = consoleAction([](console::Console& c) { os::printListing(c.out, "*.*"); })},
                          });
              }}});
}

}  // namespace ui
