#include "kernel/util/translit.h"

#include <array>

#include "kernel/util/cp1251.h"

namespace util {

namespace {

// The 77 pairs of the keyboard-order table, searched from the first: the small letters in the order of the rows of
// a Russian keyboard, the same as capitals, then 0x7F, 0xAA, 0xA0..0xA9 and the zero byte.
constexpr std::string_view kKeyboardSources = "йцукенгшщзхъфывапролджэячсмитьбюЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ\x7F"_cp;
constexpr std::string_view kKeyboardSourcesTail = "\xAA\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9";
constexpr std::string_view kKeyboardPartners =
    "icukengsszh fivaproldzeecsmit buICUKENGSSZH FIVAPROLDZEECSMIT BU*-0123456789";

// The phonetic partners of а..я (0xE0..0xFF).
constexpr std::string_view kPhoneticSmall = "abvgdezziyklmnoprstufhcchh^y^eua";
constexpr char kPhoneticSmallIo = 'y';  // ё

}  // namespace

char translitChar(char c) {
    if (c == '\0') return '\0';
    if (const auto i = kKeyboardSources.find(c); i != std::string_view::npos) return kKeyboardPartners[i];
    if (const auto i = kKeyboardSourcesTail.find(c); i != std::string_view::npos)
        return kKeyboardPartners[kKeyboardSources.size() + i];
    return c;
}

char translitPhoneticChar(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xE0) return kPhoneticSmall[b - 0xE0];
    if (b >= 0xC0) return toUpper(kPhoneticSmall[b - 0xC0]);  // "^" has no capital and stays
    if (b == 0xB8) return kPhoneticSmallIo;
    if (b == 0xA8) return toUpper(kPhoneticSmallIo);
    return c;
}

std::string translit(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = translitChar(c);
    return out;
}

std::string translitPhonetic(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = translitPhoneticChar(c);
    return out;
}

}  // namespace util
