#pragma once
/// "СИСТЕМНОЕ" (`addSystemConsoleMenu`, ui/menus/entries.h), the system console of the debugging menu: diagnostic
/// texts printed to the process's console, the dictionary files paged or copied, the boot image chosen, the restart
/// notice and the watchdog test.
///
/// Paged output stops every 23 lines at "press any key to continue..." until a key comes; key 4 ends it. Everything
/// runs in the user-interface task; while it waits at the prompt it keeps the task's watchdog fed and ends the wait
/// as key 4 when the task is asked to stop.
#include <functional>
#include <iosfwd>
#include <string_view>

#include "facades/ui.h"

namespace ui::console {

/// Where the console's output goes and where its prompts take their keys from.
struct Console {
    std::ostream& out;
    std::function<Key()> nextKey;
};
/// The process's console and the driver's keyboard.
Console& standard();

constexpr int kPageLines = 23;

/// The paging rule, applied to the count of lines written. @return false when the user ended the output
bool pageCheck(Console& console, int& lines);
/// Writes the text, applying the paging rule after every line end. @return false when the user ended the output
bool dumpText(Console& console, std::string_view text, int& lines);
/// Pages a dictionary file: the header line, then each non-blank line transliterated to Latin letters.
void typeFile(Console& console, std::string_view fileName);
/// The eight lines of the memory status.
void writeMemoryStatus(Console& console);
/// Rewrites the boot loader's file: the image name, then the watchdog line for the system's own image. A failed
/// write shows "Не удалось" instead of the request to restart. @return the file was written
bool chooseBootImage(std::string_view image, bool ownImage);

/// Ends the watchdog test's task, when it runs, and waits for it.
void stopWatchdogTest();

/// The boot loader's file in the working directory, and the system's own image.
constexpr std::string_view kLoaderFile = "loader.ini";
constexpr std::string_view kOwnImage = "kelvo.dlm";

}  // namespace ui::console
