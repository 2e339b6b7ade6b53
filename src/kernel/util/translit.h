#pragma once
/// Cyrillic to Latin for texts that must travel or be shown in Latin letters (code page 1251 in and out):
/// - keyboard order: each Russian letter becomes the Latin letter that it is typed like ("привет" -> "privet"; the
///   hard and soft signs become a blank), and the bytes 0xA0..0xA9 the digits 0..9;
/// - phonetic: by sound ("щука" -> "huka"; the hard and soft signs become "^").
/// Any other character stays. Texts keep their length. No state: any thread.
#include <string>
#include <string_view>

namespace util {

char translitChar(char c);
char translitPhoneticChar(char c);
std::string translit(std::string_view text);
std::string translitPhonetic(std::string_view text);

}  // namespace util
