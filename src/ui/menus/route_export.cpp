/*
 * Walks the route's objects, wraps the data of each in a marked record with a checksum, and writes
 * them all to one file. The output is collected in memory and written in a single call at the end,
 * so nothing is written while the walk is running.
 */
#include "ui/menus/route_export.h"

#include <array>
#include <cstdint>
#include <string>

#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "platform/files.h"
#include "storage/export/railway_objects.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {

// 2 marker bytes, 26 data bytes, 2 closing bytes and 2 CRC bytes make 32; the walk is handed a
// pointer to byte 2, so its data must stay within bytes 2 to 27.
constexpr int kRecordSize = 32;
constexpr int kCrcOffset = 30;
constexpr int kDataOffset = 2;
// What the record walk answers besides an object's value.
constexpr int kNoRecord = -2;

}  // namespace

bool exportRouteObjects() {
    std::string bytes;
    std::array<unsigned char, kRecordSize> record{};
    for (int value = storage::nextObjectRecord(record.data() + kDataOffset, true);;
         value = storage::nextObjectRecord(record.data() + kDataOffset, false)) {
        // An object without data (a superseded limit, say) is no reason to end the list.
        if (value == kNoRecord) {
            // Clears whatever the skipped object left behind, so that it cannot show up in the
            // next record; continue still runs the loop's step and moves on.
            record.fill(0);
            continue;
        }
        // Tested after kNoRecord, which is negative too; any other negative value ends the walk,
        // and what was collected so far is still written.
        if (value < 0) break;
        record[0] = '!';
        record[1] = 'A';
        record[28] = '@';
        record[29] = ' ';
        // The markers must be in place first, as the sum covers bytes 0 to 29. A CRC of 0x1234 is
        // stored as 0x12, 0x34.
        const std::uint32_t crc = util::crc16(record.data(), kCrcOffset);
        record[30] = static_cast<unsigned char>(crc >> 8);
        record[31] = static_cast<unsigned char>(crc);
        const auto word = static_cast<std::uint32_t>(value);
        // Lowest byte first: 0x01020304 is written as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(word >> shift);
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
        record.fill(0);
    }
    if (platform::fs::writeFileAtomic(kRouteObjectsFile, bytes)) return true;
    logs::get(logs::App) << logs::Error << "route objects: " << kRouteObjectsFile << " not written" << std::endl;
    UserInterface::message("Ошибка"_cp, "Файл не записан"_cp, 3, 0, 0, 0);
    return false;
}

}  // namespace ui
