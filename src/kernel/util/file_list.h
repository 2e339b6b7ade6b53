#pragma once
/// A list of files with their checksums, by which the route-database loader checks that the files on disk are the
/// ones its description files name. Each checksum is the full 32-bit register of `util::crc16Stream` over the file.
///
/// Text form (the description files "dbdescr.dat" and kin), decimal numbers, lines ended by a line feed:
///     header 1
///     header 2, 3 and 4, one blank apart
///     count
///     name<TAB>crc            one line per file
/// Names hold no blanks, tabs or line ends, since the reader splits on white space. A list is used by one thread
/// at a time; it has no lock.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace util {

struct FileListItem {
    std::string name;  ///< without directory
    std::uint32_t crc = 0;
    friend bool operator==(const FileListItem&, const FileListItem&) = default;
};

class CFileList {
public:
    using Header = std::array<std::int32_t, 4>;

    /// Fills the list with one item per name, in order: the checksum of the file `directory + name` (no separator is
    /// put between them), 0 for a file that cannot be read. Sets the count to the number of items.
    void collect(const std::vector<std::string>& names, std::string_view directory, const Header& header);

    /// Equal when both lists hold as many items as their counts say, the counts agree and the items are equal pairwise
    /// in order (names case-sensitively, checksums in all 32 bits). The headers take no part.
    bool operator==(const CFileList& other) const;

    std::int32_t count() const { return _count; }
    const std::vector<FileListItem>& items() const { return _items; }
    const Header& header() const { return _header; }

    friend std::ostream& operator<<(std::ostream& out, const CFileList& list);
    /// Reads the header and the count (stopping at the first that fails, keeping what was read), then items while
    /// the stream is good. The count read is kept as it is, however many items follow.
    friend std::istream& operator>>(std::istream& in, CFileList& list);

private:
    std::int32_t _count = 0;
    std::vector<FileListItem> _items;
    Header _header{};
};

}  // namespace util
