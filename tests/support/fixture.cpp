#include "support/fixture.h"

#include <cstdlib>
#include <string>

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
