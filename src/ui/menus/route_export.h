#pragma once
/// "ЖД объекты->файл": the route's objects with their data records, written to "mapo.dat" in the working directory
/// for the service staff. Each entry is 36 bytes: the object's value (4 bytes, little-endian), then a 32-byte record
/// "!A", its 26 data bytes, "@ " and the CRC-16 of the first 30 record bytes, high byte first.
#include <string_view>

namespace ui {

constexpr std::string_view kRouteObjectsFile = "mapo.dat";

/// Objects without a data record are skipped; the walk ends at the last object or at one whose record does not
/// fit. @return false, with a popup, when the file could not be written
bool exportRouteObjects();

}  // namespace ui
