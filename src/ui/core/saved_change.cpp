/*
 * Writes the files of a change at once, reporting success only if each write succeeded, and raises
 * the popup for a failure.
 */
#include "ui/core/saved_change.h"

#include "kernel/settings/ini_file.h"
#include "storage/current/route_db.h"
#include "ui/core/user_interface.h"

namespace ui {

bool writeChangedFiles(std::span<const ChangedFile> files) {
    bool written = true;
    // Each is tried, so that what can be kept is kept.
    for (const ChangedFile file : files) {
        switch (file) {
            case ChangedFile::Settings:
                // The save stands left of && so that it runs even after an earlier failure, while
                // the result stays false. An empty list returns true.
                written = kernel::saveSettings() && written;
                break;
            case ChangedFile::OwnTrain:
                written = storage::train::saveSingleNow() && written;
                break;
            case ChangedFile::CoupledTrain:
                written = storage::train::saveRtNow() && written;
                break;
        }
    }
    return written;
}

void tellChangeNotSaved() {
    UserInterface::longMessage(kWriteFailureCaption, "Изменения не&сохранены!"_cp, kWriteFailureLife);
}

}  // namespace ui
