#pragma once
/// Where the hosts on simulated time and the tests make their temporary homes and files. Any thread.
#include <filesystem>

namespace host {

/// $TMPDIR when it is set; else the memory file system /dev/shm where one is mounted and writable, so that what a
/// simulated system rewrites again and again (the restart record every second, its logs) costs no disk; else /tmp.
std::filesystem::path temporaryFolder();

}  // namespace host
