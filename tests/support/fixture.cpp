#include "support/fixture.h"

#include <cstdlib>
#include <string>

#include "kernel/files/file_faults.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/time/clock.h"

namespace kelvo::test {

void Fixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot create a temporary directory";
    // Two levels down, so that a path three levels above an installation's program folder stays inside the tree.
    _root = pattern;
    _directory = _root / "onboard" / "kelvo";
    std::filesystem::create_directories(_directory);
    _previous = std::filesystem::current_path();
    std::filesystem::current_path(_directory);
    _timeScale = os::timeScale();
    os::startClock();
    // The write-failure episodes and the lost-line counts are kept by path for the whole run: a path that an earlier
    // test left failing names another file here.
    kernel::clearFileFaults();
    logs::forgetLogsByPath();
}

void Fixture::TearDown() {
    os::setTimeScale(_timeScale);
    os::startClock();
    if (_root.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(_previous, ignored);
    std::filesystem::remove_all(_root, ignored);
}

}  // namespace kelvo::test
