#pragma once
// Update packages for the tests: zip archives written item by item, an item stored with a CRC that its bytes do not
// have when asked.
#include <filesystem>
#include <minizip/zip.h>
#include <string>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

namespace kelvo::test {

struct ArchiveItem {
    std::string path;
    std::string content;
    bool badCrc = false;  ///< stored with a CRC that its bytes do not have
};

/// Writes a zip archive of the items, deflated (a bad-CRC item stored as it is).
inline void writeArchive(const std::filesystem::path& file, const std::vector<ArchiveItem>& items) {
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ArchiveItem& item : items) {
        const zip_fileinfo info{};
        const bool raw = item.badCrc;
        ASSERT_EQ(zipOpenNewFileInZip2(zip, item.path.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       raw ? 0 : Z_DEFLATED, raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, item.content.data(), static_cast<unsigned>(item.content.size())), ZIP_OK);
        if (raw) {
            const uLong crc =
                crc32(0, reinterpret_cast<const Bytef*>(item.content.data()), static_cast<uInt>(item.content.size()));
            ASSERT_EQ(zipCloseFileInZipRaw(zip, item.content.size(), crc ^ 1u), ZIP_OK);
        } else {
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

}  // namespace kelvo::test
