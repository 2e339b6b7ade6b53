#pragma once
/// The confirmation of a change that the driver makes on a settings or train screen. A change is kept only once its
/// file is on the disk: the screen writes the files of the change now, and confirms it only when each was written;
/// otherwise the driver is told that the change is not saved (a full disk, say), for every change, not only for the
/// first of a spell of failed writes. The delayed save that the change queued stays, and is tried again until the
/// disk takes it. User-interface task.
#include <initializer_list>
#include <span>
#include <string_view>

#include "kernel/util/cp1251.h"

namespace ui {

/// The caption of the popups of failed writes: of a spell's first (ui_process.h) and of each change not saved.
inline constexpr std::string_view kWriteFailureCaption = "Ошибка записи"_cp;
/// Paints that a popup of failed writes stands while the train stands.
inline constexpr int kWriteFailureLife = 60;

/// The files that a change goes to.
enum class ChangedFile : int {
    Settings = 0,      ///< the main settings ("_param.swp" or its "~" copy)
    OwnTrain = 1,      ///< the own train's file
    CoupledTrain = 2,  ///< the coupled train's file of a distributed-traction master
};

/// Writes the files now. @return every one of them was written
bool writeChangedFiles(std::span<const ChangedFile> files);

/// The popup of a change that could not be written: "Ошибка записи" / "Изменения не сохранены!". It stands as the
/// popup of failed writes does: its life counts while the train stands.
void tellChangeNotSaved();

/// Writes the files of a change and tells the driver what the disk took: `confirm` shows the screen's own
/// confirmation once they are written, else `tellChangeNotSaved`.
template <class Confirm>
void confirmSaved(std::initializer_list<ChangedFile> files, Confirm confirm) {
    if (writeChangedFiles({files.begin(), files.size()}))
        confirm();
    else
        tellChangeNotSaved();
}

}  // namespace ui
