#pragma once
// A disk that fills in the middle of a line, for the logs that must go on after it.
#include <csignal>
#include <sys/resource.h>

namespace kelvo::test {

/// Files of the process grow no longer than `bytes` while it lasts: a write across the limit writes the bytes up to
/// it and then fails, as on a disk that fills in the middle of a line.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_kept);
        const rlimit limit{bytes, _kept.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_kept);
        std::signal(SIGXFSZ, _signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _kept{};
    void (*_signal)(int);
};

}  // namespace kelvo::test
