#pragma once
/// The system's own texts that more than one part of a faulted run looks for on the screen. No state; any thread.

namespace host::faults {

/// The driving screen's request for the start key.
constexpr const char* kStartRequest = "НАЖМИТЕ ПУСК";
/// What the driving screen's status line says while a file that must be kept cannot be written.
constexpr const char* kWriteFailure = "ОШ.ЗАПИСИ";
/// The caption of the popup that tells a new episode of failed writes, on whatever screen the driver is.
constexpr const char* kWriteFailureCaption = "Ошибка записи";
/// The caption of the restore's notice of the coordinate it took and of the record's time.
constexpr const char* kRestored = "Восстановлено";
/// The start screen's heading over the start files that could not be used whole.
constexpr const char* kDamagedFiles = "ПОВРЕЖДЕНЫ ФАЙЛЫ:";

}  // namespace host::faults
