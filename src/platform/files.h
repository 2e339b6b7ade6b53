#pragma once
/// Files and directories. Paths keep the relative, backslash form the system uses everywhere (`..\data\wd.dat`):
/// this layer translates the separators and matches each name without regard to case, so `Routes.dat` opens
/// `routes.dat`. Relative paths are taken from the process's working directory. Failures are reported by results.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

/// The host path of a system path: separators translated; each existing component matched without regard to case
/// (an exact match first); missing components kept as written, so the result can name a file to be created.
std::string hostPath(std::string_view path);

bool exists(std::string_view path);
bool isDirectory(std::string_view path);
/// @return the size in bytes, or nothing when the file is missing
std::optional<std::uint64_t> fileSize(std::string_view path);
/// Seconds since 1970 of the last modification, or nothing.
std::optional<std::int64_t> modificationTime(std::string_view path);

/// The last byte of a file; nothing when it is empty, missing or cannot be read. A log that goes on in a file tells
/// by it whether an earlier writer left its last line open.
std::optional<char> lastByte(std::string_view path);
/// The same for the file that the standard output (1) or error (2) goes to, as a host sends them to its console
/// file; nothing for a terminal, a pipe, another stream or an empty file.
std::optional<char> lastByteOfStandardStream(int stream);

/// Whole-file helpers. `readFile` gives nothing when the file is missing or unreadable.
std::optional<std::string> readFile(std::string_view path);
/// Writes a file that must survive: to a temporary name beside it, flushed to the disk (not on simulated time), then
/// renamed over the target. @return false on any failure, leaving the old file as it was.
bool writeFileAtomic(std::string_view path, std::string_view bytes);
/// Removes the temporary files that writers of `path` killed between their write and its rename left beside it.
/// Only while nothing writes `path`: a temporary being written now would go too. @return how many were removed
int removeLeftTemporaries(std::string_view path);

/// A small file that is replaced whole again and again, the restart record every second, and must survive each
/// replacement as `writeFileAtomic` leaves it: a writer killed at any moment leaves the old content or the new one.
/// On the real machine every write is `writeFileAtomic` without the directory's flush after the rename: a power cut
/// leaves the newest record or one written shortly before it, always whole. On simulated time, where nothing is flushed
/// and the record's rewrite would otherwise cost more than the system's own work, the object keeps the file open
/// between writes:
/// - with a `padding` byte, which the contents never hold and whose reader takes the first one as the end of the
///   contents, a write is one write in place of the whole file, which never shrinks: the bytes, then the padding up
///   to the file's length. A file longer than a page is replaced by `writeFileAtomic`, since a write of more than a
///   page can be cut by a kill;
/// - without one, the object also keeps a hidden spare beside the file open: a write fills the spare and exchanges
///   the two names in one step, so that no file is created or freed. The spare goes with `release` and with the
///   object; a killed writer leaves it for `removeLeftTemporaries`.
/// One writer: the caller serialises the writes.
class RewrittenFile {
public:
    RewrittenFile();
    /// Writes that may leave `padding` after the contents, on simulated time.
    explicit RewrittenFile(char padding);
    ~RewrittenFile();
    RewrittenFile(const RewrittenFile&) = delete;
    RewrittenFile& operator=(const RewrittenFile&) = delete;

    /// Replaces the file at `path` by `bytes`. A path other than the last one's starts afresh.
    /// @return false on any failure, leaving the old file as it was
    bool write(std::string_view path, std::string_view bytes);
    /// Closes what is kept open and removes the spare: before the left temporaries beside the file are cleared, and
    /// when the writing stops.
    void release();

private:
    struct Kept;
    std::optional<char> _padding;  ///< what may follow the contents
    std::unique_ptr<Kept> _kept;   ///< what the back end keeps between writes
};

bool removeFile(std::string_view path);
/// Renames; `replace` false refuses to overwrite an existing target.
bool moveFile(std::string_view from, std::string_view to, bool replace = false);
/// Gives `to` the permission bits of `from` (an installed file's executable bit survives its replacement).
/// @return false when either is missing or the bits cannot be set
bool copyPermissions(std::string_view from, std::string_view to);
bool makeDirectory(std::string_view path);    ///< with missing parents; true when it exists afterwards
bool removeDirectory(std::string_view path);  ///< an empty one
enum class LetterCase {
    Ignored,  ///< Latin and code page 1251 Cyrillic letters match either case, as file names do
    Exact,    ///< every byte as it stands
};
/// Whether the whole of `name` matches `pattern`, in which `*` stands for any run of bytes (none too) and `?` for any
/// one byte. File names and the test programs' filters are matched by it.
bool wildcardMatches(std::string_view pattern, std::string_view name, LetterCase letterCase);

/// Names (not paths) in a directory that match a pattern with `*` and `?`, without regard to case, sorted.
/// "*.*" also matches names without a dot. `directories` selects sub-directories instead of files.
std::vector<std::string> list(std::string_view directory, std::string_view pattern = "*", bool directories = false);
/// Free bytes on the volume of the path, or nothing.
std::optional<std::uint64_t> freeSpace(std::string_view path);
std::string currentDirectory();
/// Changes the working directory of the whole process, for every thread.
bool setCurrentDirectory(std::string_view path);

/// An open file. Reads and writes are unbuffered calls on the descriptor; callers buffer what they need.
class File {
public:
    enum class Mode {
        Read,       ///< existing file, read only
        Write,      ///< created or truncated
        Append,     ///< created, writes at the end
        ReadWrite,  ///< existing file
    };
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open(std::string_view path, Mode mode);
    bool isOpen() const { return _fd >= 0; }
    /// @return bytes read (0 at the end), or -1 on error
    std::int64_t read(void* buffer, std::size_t size);
    /// Writes everything. @return false on error
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool seek(std::int64_t offset);
    std::int64_t position() const;
    std::optional<std::uint64_t> size() const;
    /// Whether the open file has lost its last name (deleted while open): what is written to it then reaches no file
    /// that anyone can open.
    bool isRemoved() const;
    bool truncate(std::uint64_t size);
    /// Flushes to the disk (nothing on simulated time). @return false on error
    bool sync();
    /// @return false when closing reported an error
    bool close();

private:
    int _fd = -1;
};

}  // namespace platform::fs
