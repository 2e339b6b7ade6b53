/*
 * Points standard output and error at a log file, while private copies of both descriptors still
 * reach the terminal. The copies must exist before dup2 replaces the originals. The streams over
 * them pass bytes straight to write().
 */
#include "host/console.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace host {

class DescriptorStream::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : _fd(fd) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        std::streamsize done = 0;
        while (done < size) {
            const ssize_t n = ::write(_fd, data + done, static_cast<std::size_t>(size - done));
            if (n < 0 && errno == EINTR) continue;
            // Any other failure ends in a short count, which sets the stream's badbit.
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

private:
    int _fd;
};

// The base starts without a buffer because _buffer is built after it; rdbuf() also clears the
// badbit that the null buffer set.
DescriptorStream::DescriptorStream(int fd) : std::ostream(nullptr), _buffer(std::make_unique<Buffer>(fd)) {
    rdbuf(_buffer.get());
}

DescriptorStream::~DescriptorStream() = default;

namespace {

int duplicate(int fd) {
    // From 3 up, so a copy never takes a standard descriptor's number, even a closed one's.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) throw std::runtime_error(std::string("cannot keep the terminal: ") + std::strerror(errno));
    return copy;
}

}  // namespace

ConsoleRedirect::ConsoleRedirect(const std::filesystem::path& file)
    : _output(duplicate(STDOUT_FILENO)), _error(duplicate(STDERR_FILENO)), _outStream(_output), _errStream(_error) {
    const int log = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        // Taken before close(), which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(_output);
        ::close(_error);
        throw std::runtime_error("cannot open " + file.string() + ": " + reason);
    }
    // Text still buffered belongs to the terminal; flushed after dup2, it would land in the log.
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::close(log);
}

ConsoleRedirect::~ConsoleRedirect() {
    std::cerr.flush();
    ::dup2(_error, STDERR_FILENO);
    ::close(_output);
    ::close(_error);
}

}  // namespace host
