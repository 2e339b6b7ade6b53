/*
 * Reads zip archives through minizip, with the library's file access redirected to
 * platform::fs::File. Opening an archive walks its directory once and stores each item's path and
 * position; unpacking later jumps back to a stored position and streams the item to a file. All
 * reading goes through one handle with a single current item, so calls on one ZipFile must not
 * overlap. The unpacking step writes to the destination exactly as given; reducing an archived
 * path to a relative one is the separate job of insidePath, which the caller applies first.
 */
#include "recorder/update/zip_archive.h"

#include <array>
#include <limits>
#include <minizip/unzip.h>

#include "kernel/error.h"
#include "platform/files.h"

namespace recorder {

namespace {

constexpr std::size_t kChunk = 65536;          // bytes streamed per read
constexpr std::size_t kMaxNameLength = 65535;  // the archive's name field is 16 bits wide

// ---- the reader's file access, over platform::fs::File ----

struct ArchiveStream {
    platform::fs::File file;
    // Set by a failed read and not cleared while the stream is open. A failed read returns 0
    // bytes, just as the end of the file does, and streamError uses this flag to tell the two
    // apart.
    bool failed = false;
};

voidpf openStream(voidpf, const void* name, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;  // read only
    auto stream = std::make_unique<ArchiveStream>();
    if (!stream->file.open(static_cast<const char*>(name), platform::fs::File::Mode::Read)) return nullptr;
    // Ownership passes to the library as an opaque pointer and comes back in closeStream, which
    // deletes it. On the early returns above, nothing is left allocated.
    return stream.release();
}

uLong readStream(voidpf, voidpf opaque, void* buffer, uLong size) {
    auto* stream = static_cast<ArchiveStream*>(opaque);
    const std::int64_t n = stream->file.read(buffer, size);
    if (n < 0) {
        stream->failed = true;
        return 0;
    }
    return static_cast<uLong>(n);
}

uLong writeStream(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T tellStream(voidpf, voidpf opaque) {
    const std::int64_t position = static_cast<ArchiveStream*>(opaque)->file.position();
    // The result type is unsigned, so failure is reported as its largest value, the equivalent of
    // -1.
    return position < 0 ? std::numeric_limits<ZPOS64_T>::max() : static_cast<ZPOS64_T>(position);
}

long seekStream(voidpf, voidpf opaque, ZPOS64_T offset, int origin) {
    auto* stream = static_cast<ArchiveStream*>(opaque);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        const std::int64_t position = stream->file.position();
        if (position < 0) return -1;
        base = static_cast<std::uint64_t>(position);
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        const std::optional<std::uint64_t> size = stream->file.size();
        if (!size) return -1;
        base = *size;
    } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
        return -1;
    }
    const std::uint64_t target = base + offset;  // SEEK_END comes with offset 0: the reader only seeks forward
    // The file's seek takes a signed offset; a larger target would turn negative in the cast
    // below.
    if (target > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return -1;
    return stream->file.seek(static_cast<std::int64_t>(target)) ? 0 : -1;
}

int closeStream(voidpf, voidpf opaque) {
    delete static_cast<ArchiveStream*>(opaque);
    return 0;
}

int streamError(voidpf, voidpf opaque) {
    return static_cast<ArchiveStream*>(opaque)->failed ? 1 : 0;
}

zlib_filefunc64_def platformFileAccess() {
    zlib_filefunc64_def access{};
    access.zopen64_file = openStream;
    access.zread_file = readStream;
    access.zwrite_file = writeStream;
    access.ztell64_file = tellStream;
    access.zseek64_file = seekStream;
    access.zclose_file = closeStream;
    access.zerror_file = streamError;
    access.opaque = nullptr;
    return access;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

/// The directory part of a path, without its last separator; empty for a bare name.
std::string parentOf(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

void makeParent(std::string_view path) {
    const std::string parent = parentOf(path);
    // A bare name, or a name directly under the root such as "/x", has an empty parent and needs
    // no directory.
    if (!parent.empty() && !platform::fs::makeDirectory(parent))
        throw kernel::Error("cannot make the directory " + parent);
}

// Describes the item the handle currently stands on, so the caller must position it first. With a
// name wanted it asks twice: once for the length, then again with a buffer of exactly that size.
// The library adds no terminator when the name fills the buffer, and the string supplies its own.
unz_file_info64 currentInfo(unzFile handle, std::string* name) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw kernel::Error("cannot read the archive's directory");
    if (name != nullptr) {
        if (info.size_filename > kMaxNameLength) throw kernel::Error("cannot read the archive's directory");
        std::string text(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(handle, &info, text.data(), static_cast<uLong>(text.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            throw kernel::Error("cannot read the archive's directory");
        *name = std::move(text);
    }
    return info;
}

}  // namespace

// Splits at either kind of slash, drops empty and "." parts, lets ".." remove the part before it,
// and joins the rest with "/". "C:\prog\lib\..\bin/a.txt" becomes "prog/bin/a.txt". The result can
// be empty, as for "a/..", and then names no file.
std::string insidePath(std::string_view archivePath) {
    // A drive prefix ("C:") goes with the root after it.
    if (archivePath.size() >= 2 && archivePath[1] == ':') archivePath.remove_prefix(2);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The equality admits one last empty part after a trailing slash, which is dropped; start then
    // passes the size and the loop ends.
    while (start <= archivePath.size()) {
        std::size_t end = start;
        while (end < archivePath.size() && !isSeparator(archivePath[end])) ++end;
        const std::string_view part = archivePath.substr(start, end - start);
        if (part == "..") {
            // With nothing left to remove, ".." is ignored, so "../../x" gives "x".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string_view part : parts) {
        if (!result.empty()) result += '/';
        result += part;
    }
    return result;
}

// ---- ZipFile ----

ZipFile::ZipFile(void* handle) : _handle(handle) {
    // The items are counted by walking the directory, not by the count it declares.
    for (int status = unzGoToFirstFile(_handle); status == UNZ_OK; status = unzGoToNextFile(_handle)) {
        Item item{};
        unz64_file_pos position{};
        if (unzGetFilePos64(_handle, &position) != UNZ_OK) break;
        item.directoryOffset = position.pos_in_zip_directory;
        item.number = position.num_of_file;
        currentInfo(_handle, &item.entry.path);
        // Equals the item's place in the list, the same index that getZipItem and unzipItem take.
        item.entry.index = static_cast<int>(_entries.size());
        // A trailing slash is the sole sign of a directory; the archive's attributes are not
        // consulted.
        item.entry.directory = !item.entry.path.empty() && isSeparator(item.entry.path.back());
        _entries.push_back(std::move(item));
    }
}

ZipFile::~ZipFile() {
    close();
}

void ZipFile::close() {
    // Allows a repeated call, such as the destructor's after an explicit close. From then on
    // unzipItem throws.
    if (_handle == nullptr) return;
    unzClose(_handle);
    _handle = nullptr;
}

// Answers from the stored list without touching the archive; on false, the caller's entry is
// unchanged.
bool ZipFile::getZipItem(int index, ZipEntry& entry) const {
    if (index < 0 || index >= numOfItems()) return false;
    entry = _entries[static_cast<std::size_t>(index)].entry;
    return true;
}

void ZipFile::unzipItem(int index, std::string_view destination) {
    if (_handle == nullptr || index < 0 || index >= numOfItems()) throw kernel::Error("no such archive item");
    const Item& item = _entries[static_cast<std::size_t>(index)];
    if (item.entry.directory) {
        if (!platform::fs::makeDirectory(destination))
            throw kernel::Error("cannot make the directory " + std::string(destination));
        return;
    }
    // The stored position lets items be unpacked in any order without walking the directory again.
    const unz64_file_pos position{item.directoryOffset, item.number};
    if (unzGoToFilePos64(_handle, &position) != UNZ_OK) throw kernel::Error("cannot find " + item.entry.path);
    // Read after the jump, so that it describes this item; its declared size is compared with the
    // bytes written at the end.
    const unz_file_info64 info = currentInfo(_handle, nullptr);
    if (unzOpenCurrentFile(_handle) != UNZ_OK) throw kernel::Error("cannot read " + item.entry.path);

    makeParent(destination);
    platform::fs::File out;
    bool ok = out.open(destination, platform::fs::File::Mode::Write);
    std::uint64_t total = 0;
    // 64 KiB on the stack of the calling thread; memory use does not grow with the item's size.
    std::array<char, kChunk> buffer;
    while (ok) {
        const int n = unzReadCurrentFile(_handle, buffer.data(), static_cast<unsigned>(buffer.size()));
        // Zero is the end of the item and a negative number a read or decompression error.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        ok = out.write(buffer.data(), static_cast<std::size_t>(n));
    }
    // The reader checks the CRC only once the whole declared length was read.
    ok = ok && total == info.uncompressed_size;
    // The close stands left of && so that it runs even after a failure. It is also where a CRC
    // mismatch is reported, so its result decides whether the file is kept. The output's close
    // below follows the same pattern.
    ok = unzCloseCurrentFile(_handle) == UNZ_OK && ok;
    ok = out.close() && ok;
    if (!ok) {
        // No partly written file stays behind under the destination name.
        platform::fs::removeFile(destination);
        throw kernel::Error("cannot unpack " + item.entry.path);
    }
}

// ---- Zip ----

std::unique_ptr<ZipFile> Zip::openZip(std::string_view name) {
    // A local table is enough, because the library copies it while opening.
    zlib_filefunc64_def access = platformFileAccess();
    // A string_view need not end in a zero byte, which the library's path argument requires.
    const std::string path(name);
    unzFile handle = unzOpen2_64(path.c_str(), &access);
    if (handle == nullptr) return nullptr;
    // The handle now belongs to the ZipFile, whose destructor closes it.
    return std::unique_ptr<ZipFile>(new ZipFile(handle));
}

}  // namespace recorder
