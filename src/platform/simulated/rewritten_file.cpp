// A file replaced again and again, on simulated time. The file this object last wrote stays open between writes.
// With a padding byte, a write is one `pwrite` of the whole file at its start, the bytes followed by the padding up to
// the file's length, from one page of memory into at most one page of the file: the kernel checks for a fatal signal
// only before each page it copies, and a copy from one resident page cannot stop half way, so a kill leaves the old
// content or the new one. Without one, a spare beside the file stays open too; a write fills the spare and exchanges
// the two names in one rename, as atomic as the rename of `writeFileAtomic` but without creating and freeing a file
// each time. Whenever the file is not the one this object left there (the first write, another writer's replacement,
// a removed file or spare, another working directory for a relative path), or is longer than a page for a padded
// write, the write is `writeFileAtomic` and the object starts again from the file it wrote.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/detail.h"
#include "platform/files.h"

namespace platform::fs {
namespace {

/// The size of a file whose size is not known: never that of the bytes of a write.
constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

/// One of the two open files, with what a write needs to know of it.
struct OpenFile {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    std::uint64_t size = kUnknownSize;

    /// Takes `fd` over. @return false, closing it, when it cannot be examined
    bool adopt(int descriptor) {
        struct stat st {};
        if (::fstat(descriptor, &st) != 0) {
            ::close(descriptor);
            return false;
        }
        fd = descriptor;
        device = st.st_dev;
        inode = st.st_ino;
        mode = st.st_mode & 07777;
        size = static_cast<std::uint64_t>(st.st_size);
        return true;
    }
    bool is(const struct stat& st) const { return fd >= 0 && st.st_dev == device && st.st_ino == inode; }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

/// Writes all of `bytes` at the start of the file and cuts it to their length; a file that was shorter only grows.
bool replaceContent(OpenFile& file, std::string_view bytes) {
    const std::uint64_t previous = file.size;
    file.size = kUnknownSize;  // until the write has succeeded
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (previous > bytes.size() && ::ftruncate(file.fd, static_cast<off_t>(bytes.size())) != 0) return false;
    file.size = bytes.size();
    return true;
}

}  // namespace

struct RewrittenFile::Kept {
    std::string path;             ///< as the caller names it
    std::string target;           ///< its host path, relative where the caller's is
    int directory = -1;           ///< the folder that held `target` when it was written here
    std::string name;             ///< the file's name in `directory`
    std::string spare;            ///< the spare's name in `directory`, empty while there is none
    OpenFile current;             ///< the file at `target`, written here last
    OpenFile next;                ///< the spare, which the next write fills
    bool exchanges = true;        ///< false on a file system that cannot exchange two names
    std::optional<char> padding;  ///< what may follow the contents: the file is then rewritten in place
    /// One page of memory, page-aligned, that holds a padded write.
    std::unique_ptr<char, decltype(&std::free)> page{nullptr, &std::free};

    ~Kept() { forget(); }

    /// Closes what is kept and removes the spare.
    void forget() {
        dropSpare();
        current.close();
        if (directory >= 0) ::close(directory);
        directory = -1;
    }

    /// The file as `writeFileAtomic` replaces it; the object then keeps the new file and its folder open.
    bool replace(std::string_view bytes) {
        forget();
        if (!writeFileAtomic(path, bytes)) return false;
        target = hostPath(path);
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
        name = slash == std::string::npos ? target : target.substr(slash + 1);
        directory = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int fd = directory < 0 ? -1 : ::openat(directory, name.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) current.adopt(fd);  // else the next write replaces the file again
        return true;
    }

    /// Writes the bytes and the padding over the whole file, which is `now`, in one write of at most a page.
    bool rewriteInPlace(std::string_view bytes, const struct stat& now) {
        const std::size_t length = std::max(bytes.size(), static_cast<std::size_t>(now.st_size));
        if (length > pageSize()) return replace(bytes);  // a write of more than a page can be cut by a kill
        if (!page) page.reset(static_cast<char*>(std::aligned_alloc(pageSize(), pageSize())));
        if (!page) return replace(bytes);
        std::memcpy(page.get(), bytes.data(), bytes.size());
        std::memset(page.get() + bytes.size(), *padding, length - bytes.size());
        // Where a power cut strikes, as before the rename of `writeFileAtomic`: the one write after it commits.
        if (!detail::flushToDisk(current.fd)) return false;
        ssize_t n = 0;
        do n = ::pwrite(current.fd, page.get(), length, 0);
        while (n < 0 && errno == EINTR);
        if (n < 0) return false;  // one page is written whole or not at all
        if (static_cast<std::size_t>(n) == length) return true;
        return replace(bytes);  // not seen on a local file system, but the file is made whole again
    }

    static std::size_t pageSize() {
        static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return size;
    }

    bool makeSpare() {
        const std::string beside = detail::temporaryBeside(target);
        std::string spareName = beside.substr(beside.rfind('/') + 1);
        const int fd = ::openat(directory, spareName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        spare = std::move(spareName);
        if (next.adopt(fd)) return true;
        dropSpare();
        return false;
    }

    void dropSpare() {
        next.close();
        if (!spare.empty()) ::unlinkat(directory, spare.c_str(), 0);
        spare.clear();
    }

    /// Fills the spare and exchanges it with the file, whose permission bits it takes. `now` is the file's status:
    /// what others may have done to it in place since it was written here.
    /// @return false when the file is as it was
    bool exchange(std::string_view bytes, const struct stat& now) {
        const mode_t mode = now.st_mode & 07777;
        if (next.mode != mode) {
            if (::fchmod(next.fd, mode) != 0) return false;
            next.mode = mode;
        }
        if (!replaceContent(next, bytes) || !detail::flushToDisk(next.fd)) return false;
        // `target` names the file written here last, which lies in `directory`.
        if (::renameat2(directory, spare.c_str(), directory, name.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno == EINVAL || errno == ENOSYS) exchanges = false;
            // Cleared with the left temporaries, or an exchange refused: the file is as it was.
            return replace(bytes);
        }
        std::swap(current, next);
        next.size = static_cast<std::uint64_t>(now.st_size);
        next.mode = mode;
        return true;
    }
};

RewrittenFile::RewrittenFile() = default;

RewrittenFile::RewrittenFile(char padding) : _padding(padding) {}

RewrittenFile::~RewrittenFile() = default;

bool RewrittenFile::write(std::string_view path, std::string_view bytes) {
    if (detail::refusesWrite(path)) return false;
    if (_kept && _kept->path != path) release();
    if (!_kept) {
        _kept = std::make_unique<Kept>();
        _kept->path = std::string(path);
        _kept->padding = _padding;
    }
    Kept& kept = *_kept;
    if (!kept.exchanges && !kept.padding) return writeFileAtomic(path, bytes);
    struct stat st {};
    const bool ours = kept.current.fd >= 0 && ::stat(kept.target.c_str(), &st) == 0 && kept.current.is(st);
    if (!ours) return kept.replace(bytes);  // not the file written here last
    if (kept.padding) return kept.rewriteInPlace(bytes, st);
    if (kept.next.fd < 0 && !kept.makeSpare()) return kept.replace(bytes);
    return kept.exchange(bytes, st);
}

void RewrittenFile::release() {
    _kept.reset();
}

}  // namespace platform::fs
