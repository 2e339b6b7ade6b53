// The terminal of the standard input in raw mode, for key-by-key input; restored at exit.
#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "platform/misc.h"
#include "platform/posix/thread_state.h"

namespace platform::console {
namespace {

struct Terminal {
    pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
    termios saved{};
    bool raw = false;
    bool restoreRegistered = false;
};

Terminal& terminal() {
    static Terminal t;
    return t;
}

}  // namespace

bool enterRaw() {
    Terminal& t = terminal();
    PthreadLock lock(t.guard);
    if (t.raw) return true;
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return false;
    t.saved = mode;
    // Keys arrive one by one, unechoed and untranslated (Enter is 13); output and the interrupt keys work as before.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return false;
    t.raw = true;
    if (!t.restoreRegistered) {
        t.restoreRegistered = true;
        std::atexit(restore);
    }
    return true;
}

void restore() {
    Terminal& t = terminal();
    PthreadLock lock(t.guard);
    if (!t.raw) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
    t.raw = false;
}

std::optional<unsigned char> readByte(std::int64_t timeoutMs) {
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    for (;;) {
        if (posix::waitForFd(STDIN_FILENO, POLLIN, deadline) != posix::FdWait::Ready) return std::nullopt;
        unsigned char byte = 0;
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n == 0) return std::nullopt;  // end of input
        if (errno != EINTR && errno != EAGAIN) return std::nullopt;
    }
}

void write(std::string_view text) {
    std::fflush(stdout);  // what the program printed through the stream comes first
    const char* bytes = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace platform::console
