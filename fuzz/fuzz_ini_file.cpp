// The INI reader on any bytes: it must neither crash nor misread its own output. A table read from any text, saved
// and read again, gives the same entries in the saved order.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kernel/settings/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CIniFile ini("fuzz.ini");
    ini.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const CIniFile::Entry& e : ini.entries()) {
        (void)ini.getInt(e.section, e.key, 0);
        (void)ini.getDouble(e.section, e.key, 0.0);
        (void)ini.getBool(e.section, e.key, false);
    }
    const std::string text = ini.text();
    CIniFile back("fuzz.ini");
    back.parse(text);
    if (back.entries() != ini.entries()) std::abort();
    return 0;
}
