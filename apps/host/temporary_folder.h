#pragma once
/// Where the hosts on simulated time and the tests make their temporary homes and files. Any thread.
#include <filesystem>
#include <string_view>

namespace host {

/// $TMPDIR when it is set; else the memory file system /dev/shm where one is mounted and writable, so that what a
/// simulated system rewrites again and again (the restart record every second, its logs) costs no disk; else /tmp.
std::filesystem::path temporaryFolder();

/// A new folder of this process in `temporaryFolder()`, named "<kind>-<process id>-XXXXXX". What processes of the
/// same kind that are no longer alive left there goes first (`removeLeftByTheDead`): a run that was killed never
/// removed its own. @throws std::runtime_error when the folder cannot be made
std::filesystem::path makeTemporaryFolder(std::string_view kind);

/// Removes the folders and files in `folder` named "<kind>-<process id>-..." whose process is no longer alive.
/// @return how many went
int removeLeftByTheDead(const std::filesystem::path& folder, std::string_view kind);

}  // namespace host
