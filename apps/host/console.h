#pragma once
/// Keeps the library's console lines off the host's terminal: the process's standard output and error go to a file,
/// and the host writes to the terminal through the descriptors kept here. Made and used by the host's main thread.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>

namespace host {

/// An unbuffered stream onto a file descriptor that it does not own.
class DescriptorStream : public std::ostream {
public:
    explicit DescriptorStream(int fd);
    ~DescriptorStream() override;

private:
    class Buffer;
    std::unique_ptr<Buffer> _buffer;
};

class ConsoleRedirect {
public:
    /// @throws std::runtime_error when the file cannot be opened
    explicit ConsoleRedirect(const std::filesystem::path& file);
    /// Gives the terminal back to the standard error. The standard output stays with the file until the process
    /// ends: the library's static objects still write there as they go.
    ~ConsoleRedirect();
    ConsoleRedirect(const ConsoleRedirect&) = delete;
    ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

    int terminalOutput() const { return _output; }  ///< the standard output as it was
    int terminalError() const { return _error; }    ///< the standard error as it was
    std::ostream& out() { return _outStream; }
    std::ostream& err() { return _errStream; }

private:
    int _output;
    int _error;
    DescriptorStream _outStream;
    DescriptorStream _errStream;
};

}  // namespace host
