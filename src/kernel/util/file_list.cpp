/*
 * Builds a list of names and checksums from files on disk, writes and reads it as text, and
 * compares two lists. A list read from a stream can be compared directly with a collected one, as
 * both fill the same count and items.
 */
#include "kernel/util/file_list.h"

#include <istream>
#include <ostream>

#include "kernel/util/crc.h"
#include "platform/files.h"

namespace util {

void CFileList::collect(const std::vector<std::string>& names, std::string_view directory, const Header& header) {
    _header = header;
    for (const auto& name : names) {
        const auto bytes = platform::fs::readFile(std::string(directory) + name);
        // A missing file still gets its item, so that the comparison with a stored list fails.
        const std::uint32_t crc = bytes ? crc16(bytes->data(), static_cast<std::uint32_t>(bytes->size())) : 0;
        _items.push_back({name, crc});
    }
    _count = static_cast<std::int32_t>(_items.size());
}

bool CFileList::operator==(const CFileList& other) const {
    // A list cut short, say a count of 5 with 4 items, is unequal even to itself.
    const auto complete = [](const CFileList& l) {
        return l._count >= 0 && static_cast<std::size_t>(l._count) == l._items.size();
    };
    return complete(*this) && complete(other) && _count == other._count && _items == other._items;
}

std::ostream& operator<<(std::ostream& out, const CFileList& list) {
    out << list._header[0] << '\n' << list._header[1] << ' ' << list._header[2] << ' ' << list._header[3] << '\n';
    out << list._count << '\n';
    for (const auto& item : list._items) out << item.name << '\t' << item.crc << '\n';
    return out;
}

std::istream& operator>>(std::istream& in, CFileList& list) {
    for (auto& number : list._header)
        if (!(in >> number)) return in;
    if (!(in >> list._count)) return in;
    while (in.good()) {
        FileListItem item;
        // A half-read item is dropped whole. After a final line feed the stream is still good, so
        // one more item is tried and fails: a complete read then leaves the failure flag set.
        if (!(in >> item.name >> item.crc)) break;
        list._items.push_back(std::move(item));
    }
    return in;
}

}  // namespace util
