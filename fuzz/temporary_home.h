#pragma once
/// A fuzz target's own installation: a fresh temporary folder holding "bin", the working directory, and "data" beside
/// it, so that the system's relative paths ("..\data\...") stay inside it. Made on first use; removed when the fuzzer
/// ends the process with `exit`. A crash leaves it to `make fuzz`, which gives each target a temporary directory of
/// its own and removes that.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzz {

inline const std::filesystem::path& temporaryHome() {
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        const std::filesystem::path made = pattern;
        std::filesystem::create_directories(made / "bin");
        std::filesystem::create_directories(made / "data");
        std::filesystem::current_path(made / "bin");
        return made;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path(root.parent_path(), ec);
            std::filesystem::remove_all(root, ec);
        });
        return true;
    }();
    (void)removedAtExit;
    return root;
}

}  // namespace fuzz
