#pragma once
/// What the process writes to its standard output or error stream meanwhile, as the system's code prints it (C++
/// streams and C stdio alike): one capture of each stream at a time, begun and taken in the test's thread.
///
/// The framework's own capture keeps the text in a fixed folder of the disk, so that a disk that fills up loses the
/// text and fails the test that reads it; this one keeps it in the process's temporary folder (TMPDIR, which the
/// tests' main puts on a memory file system where there is one), and a text that could not be kept is reported as
/// such, not as a missing line.
#include <string>

namespace kelvo::test {

void captureStdout();
/// The text since `captureStdout`; the stream goes back where it went before.
std::string capturedStdout();
void captureStderr();
std::string capturedStderr();

}  // namespace kelvo::test
