#pragma once
/// The service actions on files of the debugging menu: the switch files whose presence changes how the system starts
/// ("DEBUG.ini" debug logging, "nowdt.ini" no watchdog, "stand.ini" bench mode with the train emulator), the log
/// and journal files, the stored settings and train make-up, the route-database cache, and the restart. Each is the
/// callback of a menu action: its arguments are ignored and it reports in a popup or on the display. They run in
/// the user-interface task and block it for their short waits.
#include <cstdint>

namespace ui {

int deleteDebugFile(int operation, std::int32_t argument);
/// Deletes the system's own log and journal files in the log folder; nothing else that lies there.
int deleteLogFiles(int operation, std::int32_t argument);
int deleteSwapFiles(int operation, std::int32_t argument);
int deleteNowdtFile(int operation, std::int32_t argument);
int createNowdtFile(int operation, std::int32_t argument);
/// Delete and create "stand.ini" alone: the bench mode goes or comes with the next start, and the popup says so.
int deleteStandFile(int operation, std::int32_t argument);
int createStandFile(int operation, std::int32_t argument);
int deleteDbCache(int operation, std::int32_t argument);
/// Requests the restart of the system and shows the restart notice.
int rebootNoticeEnglish(int operation, std::int32_t argument);
/// The restart notice alone: "wait....." over the text "Attention please:   rebooting...", held 0.5 s.
void showRebootNotice();

}  // namespace ui
