// Files and directories for both back ends: the system's backslash paths with names matched without regard to case,
// atomic replacement of files that must survive, sorted listings with the wildcard rules the system's files expect.
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/detail.h"

namespace platform::fs {
namespace {

/// Lower case of a code page 1251 byte: Latin letters, the Cyrillic block 0xC0..0xDF and Ё (0xA8).
unsigned char folded(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
    if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 0x20);
    if (c == 0xA8) return 0xB8;
    return c;
}

bool sameLetter(char a, char b) {
    return folded(static_cast<unsigned char>(a)) == folded(static_cast<unsigned char>(b));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetter);
}

/// A pattern that ends in ".*" also matches names without any dot ("*.*" matches "readme").
bool nameMatches(std::string_view pattern, std::string_view name) {
    if (wildcardMatches(pattern, name, LetterCase::Ignored)) return true;
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos &&
           wildcardMatches(pattern.substr(0, pattern.size() - 2), name, LetterCase::Ignored);
}

bool statPath(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0;
}

std::string joined(const std::string& directory, std::string_view name) {
    if (directory.empty()) return std::string(name);
    if (directory.back() == '/') return directory + std::string(name);
    return directory + "/" + std::string(name);
}

/// The entry of `directory` whose name equals `name` without regard to case; the smallest in byte order when several
/// do, so that the choice does not depend on the directory's order.
std::optional<std::string> findIgnoringCase(const std::string& directory, std::string_view name) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (equalIgnoringCase(candidate, name) && (!found || candidate < *found)) found = std::string(candidate);
    }
    ::closedir(dir);
    return found;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool closeChecked(int fd) {
    return ::close(fd) == 0 || errno == EINTR;
}

std::atomic<unsigned> temporaryCounter{0};

constexpr std::string_view kTemporarySuffix = ".tmp";

/// The hidden name of an atomic write's temporary file up to its process id: "." + the target's name + ".".
std::string temporaryPrefix(const std::string& target) {
    return "." + baseName(target) + ".";
}

/// A hidden name beside the target, unique in the process, so that listings and other writers never meet it.
std::string temporaryBeside(const std::string& target) {
    return joined(parentOf(target), temporaryPrefix(target) + std::to_string(::getpid()) + "." +
                                        std::to_string(temporaryCounter.fetch_add(1)) + std::string(kTemporarySuffix));
}

}  // namespace

bool wildcardMatches(std::string_view pattern, std::string_view name, LetterCase letterCase) {
    const auto same = [letterCase](char a, char b) {
        return letterCase == LetterCase::Ignored ? sameLetter(a, b) : a == b;
    };
    // On a mismatch the last star takes one more byte of the name: an earlier star never needs to give back what it
    // took, since the last one can take the same bytes.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string hostPath(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.empty()) return text;

    std::string result = text.front() == '/' ? "/" : "";
    bool missing = false;  // below a missing component nothing exists, so the rest is kept as written
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view component = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string name(component);
        if (!missing && component != "." && component != "..") {
            struct stat st {};
            if (!statPath(joined(result, component), st)) {
                if (auto match = findIgnoringCase(result, component)) {
                    name = *match;
                } else {
                    missing = true;
                }
            }
        }
        result = joined(result, name);
    }
    return result;
}

bool exists(std::string_view path) {
    struct stat st {};
    return statPath(hostPath(path), st);
}

bool isDirectory(std::string_view path) {
    struct stat st {};
    return statPath(hostPath(path), st) && S_ISDIR(st.st_mode);
}

std::optional<std::uint64_t> fileSize(std::string_view path) {
    struct stat st {};
    if (!statPath(hostPath(path), st)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::int64_t> modificationTime(std::string_view path) {
    struct stat st {};
    if (!statPath(hostPath(path), st)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
}

namespace {

/// The last byte of the regular file open on `fd` for reading.
std::optional<char> lastByteOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
    char byte = 0;
    if (::pread(fd, &byte, 1, st.st_size - 1) != 1) return std::nullopt;
    return byte;
}

std::optional<char> lastByteOfHostPath(const std::string& path) {
    // Never held up by a pipe or a device under the name: only a regular file has a last byte to read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const auto byte = lastByteOf(fd);
    ::close(fd);
    return byte;
}

}  // namespace

std::optional<char> lastByte(std::string_view path) {
    return lastByteOfHostPath(hostPath(path));
}

std::optional<char> lastByteOfStandardStream(int stream) {
    struct stat st {};
    if (stream != STDOUT_FILENO && stream != STDERR_FILENO) return std::nullopt;
    if (::fstat(stream, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (const auto byte = lastByteOf(stream)) return byte;
    // A stream open for writing only, as a host's redirection leaves it, is read through the file's own name.
    return lastByteOfHostPath("/proc/self/fd/" + std::to_string(stream));
}

std::optional<std::string> readFile(std::string_view path) {
    File file;
    if (!file.open(path, File::Mode::Read)) return std::nullopt;
    std::string bytes;
    if (const auto size = file.size()) bytes.reserve(static_cast<std::size_t>(*size));
    char buffer[65536];
    for (;;) {
        const std::int64_t n = file.read(buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool writeFileAtomic(std::string_view path, std::string_view bytes) {
    return detail::replaceFile(path, bytes, detail::RenameFlush::Flushed);
}

}  // namespace platform::fs

namespace platform::detail {

bool replaceFile(std::string_view path, std::string_view bytes, RenameFlush renameFlush) {
    using namespace fs;
    const std::string target = hostPath(path);
    if (target.empty() || detail::refusesWrite(target)) return false;
    const std::string directory = parentOf(target);
    const std::string temporary = temporaryBeside(target);

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    struct stat old {};
    if (statPath(target, old) && S_ISREG(old.st_mode)) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, bytes.data(), bytes.size()) && detail::flushToDisk(fd);
    ok = closeChecked(fd) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename lives in the directory: flush it too. The new file is in place by now, so a directory that cannot
    // be synced does not turn the write into a failure.
    if (renameFlush == RenameFlush::Deferred || !detail::flushesToDisk()) return true;
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        detail::flushToDisk(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace platform::detail

namespace platform::fs {

int removeLeftTemporaries(std::string_view path) {
    const std::string target = hostPath(path);
    if (target.empty()) return 0;
    const std::string directory = parentOf(target);
    const std::string prefix = temporaryPrefix(target);
    // "<prefix><pid>.<counter>.tmp": the two numbers and nothing else between the prefix and the suffix.
    const auto isTemporary = [&](std::string_view name) {
        if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) return false;
        const std::string_view numbers =
            name.substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
        const std::size_t dot = numbers.find('.');
        const auto digits = [](std::string_view s) {
            return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        return dot != std::string_view::npos && digits(numbers.substr(0, dot)) && digits(numbers.substr(dot + 1));
    };
    int removed = 0;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (isTemporary(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const auto& name : names)
        if (::unlink(joined(directory, name).c_str()) == 0) ++removed;
    return removed;
}

bool removeFile(std::string_view path) {
    const std::string host = hostPath(path);
    if (detail::refusesRemove(host)) return false;
    return ::unlink(host.c_str()) == 0;
}

bool moveFile(std::string_view from, std::string_view to, bool replace) {
    const std::string source = hostPath(from);
    std::string target = hostPath(to);
    if (target == source) {
        // The target names the source itself, perhaps in other letter case: rename it to the name as written.
        std::string written(to);
        std::replace(written.begin(), written.end(), '\\', '/');
        if (baseName(written) == baseName(source)) return exists(from);
        target = joined(parentOf(source), baseName(written));
        return ::rename(source.c_str(), target.c_str()) == 0;
    }
    if (replace) return ::rename(source.c_str(), target.c_str()) == 0;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a new link fails when the target exists.
    if (::link(source.c_str(), target.c_str()) != 0) return false;
    return ::unlink(source.c_str()) == 0;
}

bool copyPermissions(std::string_view from, std::string_view to) {
    struct stat st {};
    if (!statPath(hostPath(from), st)) return false;
    return ::chmod(hostPath(to).c_str(), st.st_mode & 07777) == 0;
}

bool makeDirectory(std::string_view path) {
    const std::string target = hostPath(path);
    for (std::size_t slash = target.find('/', 1); slash != std::string::npos; slash = target.find('/', slash + 1))
        ::mkdir(target.substr(0, slash).c_str(), 0777);
    ::mkdir(target.c_str(), 0777);
    struct stat st {};
    return statPath(target, st) && S_ISDIR(st.st_mode);
}

bool removeDirectory(std::string_view path) {
    return ::rmdir(hostPath(path).c_str()) == 0;
}

std::vector<std::string> list(std::string_view directory, std::string_view pattern, bool directories) {
    std::string folder = hostPath(directory);
    if (folder.empty()) folder = ".";
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !nameMatches(pattern, name)) continue;
        struct stat st {};
        if (!statPath(joined(folder, name), st)) continue;
        if (directories ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::uint64_t> freeSpace(std::string_view path) {
    std::string target = hostPath(path);
    if (target.empty()) target = ".";
    struct statvfs vfs {};
    if (::statvfs(target.c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::string currentDirectory() {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

bool setCurrentDirectory(std::string_view path) {
    return ::chdir(hostPath(path).c_str()) == 0;
}

File::~File() {
    close();
}

File::File(File&& other) noexcept : _fd(other._fd) {
    other._fd = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        _fd = other._fd;
        other._fd = -1;
    }
    return *this;
}

bool File::open(std::string_view path, Mode mode) {
    close();
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::Write:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Mode::Append:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
        case Mode::ReadWrite:
            flags |= O_RDWR;
            break;
    }
    const std::string host = hostPath(path);
    if (mode == Mode::Read ? detail::refusesRead(host) : detail::refusesWrite(host)) return false;
    _fd = ::open(host.c_str(), flags, 0666);
    if (_fd < 0) return false;
    struct stat st {};
    if (::fstat(_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close();
        return false;
    }
    return true;
}

std::int64_t File::read(void* buffer, std::size_t size) {
    if (_fd < 0) return -1;
    for (;;) {
        const ssize_t n = ::read(_fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool File::write(const void* data, std::size_t size) {
    return _fd >= 0 && writeAll(_fd, static_cast<const char*>(data), size);
}

bool File::seek(std::int64_t offset) {
    return _fd >= 0 && offset >= 0 && ::lseek(_fd, offset, SEEK_SET) == offset;
}

std::int64_t File::position() const {
    return _fd < 0 ? -1 : ::lseek(_fd, 0, SEEK_CUR);
}

std::optional<std::uint64_t> File::size() const {
    struct stat st {};
    if (_fd < 0 || ::fstat(_fd, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool File::isRemoved() const {
    struct stat st {};
    return _fd >= 0 && ::fstat(_fd, &st) == 0 && st.st_nlink == 0;
}

bool File::truncate(std::uint64_t size) {
    return _fd >= 0 && ::ftruncate(_fd, static_cast<off_t>(size)) == 0;
}

bool File::sync() {
    return _fd >= 0 && detail::flushToDisk(_fd);
}

bool File::close() {
    if (_fd < 0) return true;
    const int fd = _fd;
    _fd = -1;
    return closeChecked(fd);
}

}  // namespace platform::fs

namespace platform::detail {

std::string temporaryBeside(const std::string& target) {
    return fs::temporaryBeside(target);
}

}  // namespace platform::detail
