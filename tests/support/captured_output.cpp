/*
 * Redirects a standard stream at the descriptor level, so that C++ and stdio output alike land in
 * a temporary file, which is read back and removed when the text is taken. Each stream has one
 * long-lived capture object, and the free functions only pass their calls on to it. A capture that
 * was begun must be taken before the next one of that stream begins; the saved descriptor tells
 * the two states apart.
 */
#include "support/captured_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kelvo::test {
namespace {

/// One stream redirected into a file of its own until taken.
class Capture {
public:
    Capture(int fd, std::ostream& stream) : _fd(fd), _stream(stream) {}

    void begin() {
        if (_saved >= 0) {
            ADD_FAILURE() << "the stream " << _fd << " is captured already";
            return;
        }
        std::string path = (std::filesystem::temp_directory_path() / "captured-XXXXXX").string();
        const int file = ::mkstemp(path.data());
        if (file < 0) {
            ADD_FAILURE() << "no file to capture the stream " << _fd << " in: " << path << ": " << std::strerror(errno);
            return;
        }
        // Text still buffered belongs to the old destination, so it has to leave before the
        // descriptor is switched.
        flushAll();
        _stream.clear();  // what failed before is not this capture's
        _saved = ::dup(_fd);
        ::dup2(file, _fd);
        ::close(file);
        _path = path;
    }

    std::string take() {
        if (_saved < 0) return {};
        // Buffered text must reach the file while the descriptor still points at it.
        flushAll();
        // A write that failed (a full file system) leaves the stream failed: the text is not whole.
        const bool whole = _stream.good();
        _stream.clear();
        ::dup2(_saved, _fd);
        ::close(_saved);
        _saved = -1;
        std::ostringstream text;
        // With nothing captured this insertion sets failbit on `text`, but `str()` still gives an
        // empty string.
        text << std::ifstream(_path, std::ios::binary).rdbuf();
        std::error_code ignored;
        std::filesystem::remove(_path, ignored);
        if (!whole) ADD_FAILURE() << "the captured stream " << _fd << " could not be written whole to " << _path;
        return text.str();
    }

private:
    void flushAll() {
        _stream.flush();
        std::fflush(nullptr);
    }

    int _fd;
    std::ostream& _stream;
    // A duplicate of the descriptor's former target, or -1 while no capture runs.
    int _saved = -1;
    std::string _path;
};

Capture& out() {
    static Capture capture(STDOUT_FILENO, std::cout);
    return capture;
}
Capture& err() {
    static Capture capture(STDERR_FILENO, std::cerr);
    return capture;
}

}  // namespace

void captureStdout() {
    out().begin();
}
std::string capturedStdout() {
    return out().take();
}
void captureStderr() {
    err().begin();
}
std::string capturedStderr() {
    return err().take();
}

}  // namespace kelvo::test
