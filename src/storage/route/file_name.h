#pragma once
/// Route names become parts of file names ("_scs" + name + ".swp", "_dvls" + name + ".swp"). A name comes from a file
/// or from the other locomotive, so it must not be able to name another directory or carry control bytes.
#include <string>
#include <string_view>

namespace storage {

/// The name with every "/", "\" and control byte (below 0x20, and 0x7F) replaced by "_"; other bytes (code page 1251
/// letters included) stay.
std::string fileNameSafe(std::string_view name);

}  // namespace storage
