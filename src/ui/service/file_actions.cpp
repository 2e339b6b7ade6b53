#include "ui/service/file_actions.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "facades/system.h"
#include "facades/ui.h"
#include "kernel/files/file_utils.h"
#include "kernel/journal/journal.h"
#include "kernel/settings/paths.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "ui/core/display.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;         // paints
constexpr double kFileDelay = 1.0;    // s
constexpr double kNoticeDelay = 0.5;  // s

/// The files of the log folder that the system itself writes: the logs, the journals and their renamed copies, the
/// state log, the GPS reference report and the regenerative-brake regulator's tables and step log. The folder also
/// holds the cartridge image, the restart record and the route survey, which must survive.
constexpr std::string_view kLogMasks[] = {"*.log",   "jou*.txt",  "j*.txt",   "log.csv",
                                          "rbr.txt", "listF.txt", "seeF.txt", "gpscorr.txt"};

/// The journal's file, which the journal deletes itself while its writer runs.
constexpr std::string_view kJournalFile = "jou.txt";

/// The stored settings and train make-up, in the order they are deleted.
constexpr std::string_view kSwapFiles[] = {"*.swp",       "master.swp",      "slave.swp", "_param.swp",
                                           "~_param.swp", "~_param_reg.swp", "Train.dat", "Trainrt.dat"};

void confirm(std::string_view text) {
    messageBox("Подтверждение"_cp, text, kPopupLife, 0, 0, 0);
}

std::string settingsFile(std::string_view name) {
    return kernel::getPath(kernel::kPathSettings) + std::string(name);
}

/// A file exists for these actions when it can be read.
bool exists(const std::string& path) {
    return platform::fs::readFile(path).has_value();
}

/// Deletes the plain files of the folder that match the mask, one by one, but the journal's own file when
/// `keepJournal`.
/// @return how many were deleted
int deleteLogs(const std::string& folder, std::string_view mask, bool keepJournal) {
    std::vector<os::FileInfo> found;
    os::findFiles(found, folder + std::string(mask));
    int deleted = 0;
    for (const os::FileInfo& file : found) {
        if (file.isDirectory() || (keepJournal && util::toLower(file.longName()) == kJournalFile)) continue;
        deleted += os::deleteFiles(folder + file.longName()) > 0 ? 1 : 0;
    }
    return deleted;
}

/// Whether a plain file in the folder matches the mask.
bool anyFile(const std::string& folder, std::string_view mask) {
    std::vector<os::FileInfo> found;
    os::findFiles(found, folder + std::string(mask));
    return std::ranges::any_of(found, [](const os::FileInfo& f) { return !f.isDirectory(); });
}

/// The bench mode's switch file: the train emulator drives the train, from the start that finds it on.
constexpr std::string_view kStandSwitch = "stand.ini";

/// The popup of a stand switch written or deleted: its path on the first row; on the second what was done and that it
/// counts from the next start, "создан:с перезапуска".
std::string standSwitchChanged(std::string_view done) {
    return settingsFile(kStandSwitch) + "&" + std::string(done) + std::string(":с перезапуска"_cp);
}

/// "<path> удален", "<path> не удален" or "<path> нет".
std::string deleteSwitchFile(std::string_view name, bool& deleted) {
    const std::string path = settingsFile(name);
    deleted = false;
    if (!exists(path)) return path + std::string(" нет"_cp);
    os::delay(kFileDelay);
    deleted = os::deleteFiles(path) > 0;
    return path + std::string(deleted ? " удален"_cp : " не удален"_cp);
}

/// "<path> создан" or "<path> нет".
std::string createSwitchFile(std::string_view name, bool& created) {
    const std::string path = settingsFile(name);
    created = platform::fs::writeFileAtomic(path, "1");
    return path + std::string(created ? " создан"_cp : " нет"_cp);
}

}  // namespace

int deleteDebugFile(int, std::int32_t) {
    std::string text;
    if (exists(settingsFile(kernel::kDebugSwitch))) {
        os::delay(kFileDelay);
        text = os::deleteFiles(settingsFile(kernel::kDebugSwitch)) > 0 ? "Дебуг удален        "_cp
                                                                       : "Дебуг не удален     "_cp;
    }
    os::delay(kFileDelay);
    confirm(text);
    return 0;
}

int deleteLogFiles(int, std::int32_t) {
    const std::string folder = kernel::getPath(kernel::kPathLogs);
    // A running journal deletes its file itself, at its next step: deleted behind its back, the bytes it counted
    // against this run's budget would stay counted, and it would stop early on bytes no longer on the disk.
    const bool journalRuns = jou::hasWriter();
    int deleted = 0;
    if (journalRuns && exists(folder + std::string(kJournalFile))) {
        jou::requestDelete();
        ++deleted;
    }
    for (const std::string_view mask : kLogMasks) deleted += deleteLogs(folder, mask, journalRuns);
    os::delay(kFileDelay);
    confirm(deleted > 0 ? "Файлы логов удалены "_cp : "Ф-лы логов не удлны "_cp);
    os::delay(kFileDelay);
    return 0;
}

int deleteSwapFiles(int, std::int32_t) {
    const std::string folder = kernel::getPath(kernel::kPathData);
    for (const std::string_view name : kSwapFiles) (void)os::deleteFiles(folder + std::string(name));
    // A file that was not there is deleted already; one still there after its delete is the failure the driver must
    // see, since the next start would read it.
    const bool left = std::ranges::any_of(kSwapFiles, [&](std::string_view name) { return anyFile(folder, name); });
    CDisplay& display = CDisplay::instance();
    (void)display.addAdornment(
        std::make_unique<CAdornment>(0, 7, left ? "Настройки не удалены"_cp : "Успешно! перезапуск....    "_cp, true));
    display.refresh();
    os::delay(kNoticeDelay);
    return 0;
}

int deleteNowdtFile(int, std::int32_t) {
    bool deleted = false;
    confirm(deleteSwitchFile(kernel::kNoWatchdogSwitch, deleted));
    return 0;
}

int createNowdtFile(int, std::int32_t) {
    bool created = false;
    confirm(createSwitchFile(kernel::kNoWatchdogSwitch, created));
    return 0;
}

// The stand switch counts from the next start: switched over on the way, the locomotive's units would lose the
// commands to an emulator (their traction left with no one to command it), or the emulator would go on moving a train
// that nothing drives any more. So these two only write or delete the file, and their popup says when it counts.

int deleteStandFile(int, std::int32_t) {
    bool deleted = false;
    const std::string text = deleteSwitchFile(kStandSwitch, deleted);
    confirm(deleted ? standSwitchChanged("удален"_cp) : text);
    return 0;
}

int createStandFile(int, std::int32_t) {
    bool created = false;
    const std::string text = createSwitchFile(kStandSwitch, created);
    confirm(created ? standSwitchChanged("создан"_cp) : text);
    return 0;
}

int deleteDbCache(int, std::int32_t) {
    const std::string folder = kernel::getPath(kernel::kPathDatabaseCache);
    std::vector<os::FileInfo> files;
    os::findFiles(files, folder + "*.*");
    int deleted = 0;
    for (const os::FileInfo& file : files)
        if (!file.isDirectory()) deleted += os::deleteFiles(folder + file.longName()) > 0 ? 1 : 0;
    confirm(std::string("удалено "_cp) + std::to_string(deleted));
    return 0;
}

int rebootNoticeEnglish(int, std::int32_t) {
    kernel::requestRestart();
    showRebootNotice();
    return 0;
}

void showRebootNotice() {
    CDisplay& display = CDisplay::instance();
    (void)display.addAdornment(std::make_unique<CAdornment>(0, 3, "wait.....  ", true));
    display.setText("Attention please:   rebooting...");
    display.refresh();
    os::delay(kNoticeDelay);
}

}  // namespace ui
