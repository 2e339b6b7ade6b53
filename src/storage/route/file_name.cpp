/*
 * Replaces bytes in a copy of the route name, keeping its length.
 */
#include "storage/route/file_name.h"

namespace storage {

std::string fileNameSafe(std::string_view name) {
    std::string safe(name);
    for (char& c : safe) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    return safe;
}

}  // namespace storage
