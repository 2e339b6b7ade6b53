#pragma once
/// Reading the program update package, a zip archive: `Zip` opens one, `ZipFile` lists its items and streams each to
/// a file, checking its length and CRC. The archive is read through `platform::fs::File`. An item's path inside the
/// archive is turned into a path below the destination by `insidePath`, so that no item can be written outside it.
///
/// One object is used by one thread at a time; no locks.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace recorder {

/// The path below the destination that an item is written to: both separators count, a drive or root prefix and
/// "." components go, and ".." takes back the component before it (and is dropped where there is none), so the
/// result never leaves the destination. Parts are joined with "/"; empty when nothing is left.
std::string insidePath(std::string_view archivePath);

/// An item of an open archive.
struct ZipEntry {
    int index = -1;
    std::string path;  ///< as the archive names it
    bool directory = false;
};

/// An open archive. Its items are listed when it is opened.
class ZipFile {
public:
    ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    int numOfItems() const { return static_cast<int>(_entries.size()); }
    /// @return false for an index that is not an item
    bool getZipItem(int index, ZipEntry& entry) const;
    /// Writes the item to the file `destination`, making its directories; a directory item makes the directory.
    /// The item is streamed, never held whole. Throws kernel::Error when it cannot be read, its length or CRC is not
    /// the archive's, or the file cannot be written; no file of that name is left then.
    void unzipItem(int index, std::string_view destination);
    void close();

private:
    friend class Zip;
    struct Item {
        ZipEntry entry;
        std::uint64_t directoryOffset;  ///< where the archive's directory holds it
        std::uint64_t number;
    };
    explicit ZipFile(void* handle);

    void* _handle;  ///< the reader's
    std::vector<Item> _entries;
};

/// Opens archives.
class Zip {
public:
    /// @return the open archive, or null when the file is missing or is not an archive
    std::unique_ptr<ZipFile> openZip(std::string_view name);
};

}  // namespace recorder
