#pragma once
/// What the code shared by both back ends needs of the one it is linked with.

namespace platform::detail {

/// Makes what was written through a descriptor (a file, or a directory after a rename in it) durable on the disk.
/// The real back end syncs; on simulated time files are never flushed, and this does nothing.
/// @return false when the platform reports an error
bool flushToDisk(int fd);
/// Whether `flushToDisk` reaches a disk at all: not on simulated time, where a directory is then not even opened
/// for the flush of a rename in it.
bool flushesToDisk();

}  // namespace platform::detail
