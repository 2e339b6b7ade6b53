#pragma once
/// The device configuration "driver.ini" of the unit drivers: one `key<blank>value` line per setting, no sections and
/// no comments. Read anew on every call, so any thread may ask at any time.
#include <string>
#include <string_view>

namespace driver {

/// The file name inside the settings directory; "driver.ini" unless a test gives another.
void setIniFileName(std::string name);

/// The value of the first line whose key is `key` (case matters): the rest of the line after the run of tabs and
/// spaces that ends the key, trailing blanks included, the line end (LF or CR LF) not. Empty when the file cannot be
/// read or has no such key.
std::string readIniValue(std::string_view key);

/// The same rule applied to a text, for `readIniValue` and its tests.
std::string iniValueIn(std::string_view text, std::string_view key);

/// The leading decimal number of a value ("25 kbit" gives 25). @return false when the value does not start with one
bool leadingNumber(std::string_view value, long& number);

}  // namespace driver
