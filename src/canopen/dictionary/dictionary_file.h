#pragma once
/// The pieces of the dictionary file reader: comments, fields, numbers and keywords. A dictionary file is 8-bit text;
/// a line is fields separated by tabs: index, sub-index or "*", kind, type, access, initial value, name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canopen/dictionary/od_value.h"

namespace canopen::dict {

/// Lines of this many characters or more are refused.
constexpr std::size_t kMaxLineLength = 1024;

/// Drops a comment: the whole line when its first character marks one, else from the first of "#%'(@[" on.
std::string_view stripComment(std::string_view line);
/// The non-empty fields between separators (a tab, or a line feed).
std::vector<std::string> split(std::string_view text);

/// Removes a trailing lower-case "h" and answers 16, else 10.
int hexSuffix(std::string_view& text);
/// Decimal, or hexadecimal with a trailing "h". Leading white space and a sign are accepted; a negative number is
/// taken modulo 2^32; beyond 32 bits the largest value. Throws "Syntax error" when characters are left over.
std::uint32_t parseUnsigned(std::string_view text);
/// As `parseUnsigned`, saturating at the 32-bit signed bounds.
std::int32_t parseSigned(std::string_view text);
/// The leading real number of a text, in the "C" locale; 0 for a text without one. Never fails.
double parseReal(std::string_view text);
/// The type of a keyword, compared without case. Throws `emsg` "invalidType:" + the lower-cased keyword.
DataType parseType(std::string_view keyword);

}  // namespace canopen::dict
