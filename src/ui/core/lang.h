#pragma once
/// The language tables: every text of the cab screens that is not built from data has a numeric string id, looked
/// up in the loaded language and then in the default language (Russian, always loaded). The tables are read at
/// start-up from the text files "lang_<code>h.txt" of the languages folder. `theLock` guards the language code, the
/// variant offset and both tables, also while a file is read; lookups come from the user-interface task and any
/// other task at any time.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lang {

/// Windows primary language identifiers.
constexpr std::uint16_t kRussian = 0x19;  ///< the default language
constexpr std::uint16_t kEnglish = 0x09;

using StringTable = std::map<std::int32_t, std::string>;

/// Reads one language file into the table (cleared once the file opens). Bad lines are logged and skipped.
/// @return false when the file cannot be opened (the table stays) or the reading failed
bool loadStrings(std::string path, StringTable& table);

/// Makes the language with this code current: its file from the languages folder, else from the default-language
/// folder; when neither loads, the previous language stays. Nothing when the code is already loaded.
void setLanguage(std::uint16_t code);
/// Loads the default language's table, then sets the variant offset. Throws "Cannot load default strings".
void loadDefault();
/// The code of the loaded language; 0 before any.
std::uint16_t getLanguage();

/// The text of an id: the locomotive's variant, the current language, the default language in turn (an empty text
/// counts as none). Without any: "ID" and the number, logged.
std::string getString(std::int32_t id);
/// The same search, reporting absence instead of a placeholder: for titles and texts that fall back to a literal.
std::optional<std::string> findString(std::int32_t id);
/// The language rule of titled objects: the text of a non-zero id when it exists, else the literal.
std::string textOr(std::uint32_t id, std::string_view literal);

/// The offset at which the texts of the own locomotive's variant are kept (id + offset replaces id below 10000).
void setVariantOffset(std::uint32_t offset);
std::uint32_t getVariantOffset();
/// Offset := 10000 x the own locomotive's series code.
void updateVariant();

/// Texts from data as the loaded language shows them: transliterated to Latin letters in English, else unchanged.
std::string toDisplayLanguage(std::string_view text);

/// Forgets both tables, the language and the offset (tests).
void resetForTest();

}  // namespace lang
