#pragma once
/// What the code shared by both back ends needs of the one it is linked with, and the little of the shared code that
/// a back end builds on.
#include <string>
#include <string_view>

namespace platform::detail {

/// Makes what was written through a descriptor (a file, or a directory after a rename in it) durable on the disk.
/// The real back end syncs; on simulated time files are never flushed, and this does nothing.
/// @return false when the platform reports an error
bool flushToDisk(int fd);
/// Whether `flushToDisk` reaches a disk at all: not on simulated time, where a directory is then not even opened
/// for the flush of a rename in it.
bool flushesToDisk();

/// Whether the back end refuses a write or a read of the file at this path (the system's or the host's form): a storage
/// fault injected on simulated time (a full disk, one file that cannot be written or read); never on the real machine,
/// whose refusals come from the system calls themselves.
bool refusesWrite(std::string_view path);
bool refusesRead(std::string_view path);
/// Whether the back end refuses to delete the file at this path, as a write-protected file: injected on simulated
/// time only.
bool refusesRemove(std::string_view path);

/// Whether a replacement of a file waits until its rename is on the disk too.
enum class RenameFlush {
    Flushed,   ///< the directory is flushed after the rename: once the call returns, a power cut leaves the new file
    Deferred,  ///< the rename reaches the disk with the file system's next commit: until then a power cut leaves the
               ///< file that was there before, whole
};
/// The atomic replacement of `fs::writeFileAtomic`: a temporary beside the file, written and flushed to the disk,
/// then renamed over it; with `Flushed` its directory flushed after. @return false on any failure, the old file kept
bool replaceFile(std::string_view path, std::string_view bytes, RenameFlush renameFlush);

/// A new name for a temporary file beside the host path `target`, hidden, unique in the process, and of the form
/// that `fs::removeLeftTemporaries` clears after a killed writer.
std::string temporaryBeside(const std::string& target);

}  // namespace platform::detail
