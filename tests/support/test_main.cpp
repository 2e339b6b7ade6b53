// The main of every test executable.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "host/temporary_folder.h"
#include "support/own_process.h"

namespace {

/// Marks the temporary folder made by the outermost process of a test executable.
constexpr const char* kOwnTemporaryFolder = "KELVO_TEST_TMPDIR";

/// Every temporary folder of the tests of this process goes into one of its own, the temporary directory of the
/// process and of the processes it starts: death tests die in a child that never reaches its fixture's tear-down,
/// and what such a child made goes with the folder when the test executable ends, failed or not. It lies where the
/// hosts make their homes, on a memory file system where there is one.
class TemporaryFolder {
public:
    TemporaryFolder() {
        if (std::getenv(kOwnTemporaryFolder) != nullptr) return;  // a child: the parent's folder holds it
        try {
            _folder = host::makeTemporaryFolder("kelvo-tests");  // after what killed test executables left
        } catch (const std::runtime_error&) {
            return;
        }
        _owner = ::getpid();
        ::setenv("TMPDIR", _folder.c_str(), 1);
        ::setenv(kOwnTemporaryFolder, _folder.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (_folder.empty() || ::getpid() != _owner) return;  // a forked child leaving with `exit` keeps it
        std::error_code ec;
        std::filesystem::current_path(_folder.parent_path(), ec);
        std::filesystem::remove_all(_folder, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::filesystem::path _folder;
    pid_t _owner = 0;
};

}  // namespace

#if defined(__SANITIZE_THREAD__)
/// The thread checker gives its verdict when the process exits normally; a forked child that leaves with `_Exit` (the
/// two systems of the real-time pair do, past the library's static objects) would pass over it. A race ends the
/// process at once with the checker's status instead, in the parent and in every child.
extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1";
}
#endif

int main(int argc, char** argv) {
    static const TemporaryFolder temporary;  // also removed when a test leaves with `exit`
    const std::vector<std::string> arguments(argv, argv + argc);
    testing::InitGoogleTest(&argc, argv);
    // Death tests fork; "threadsafe" re-executes the binary, which is what a process with live threads needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return kelvo::test::runAllTests(arguments);
}
