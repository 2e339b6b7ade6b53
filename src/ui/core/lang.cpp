/*
 * Loads id-to-text tables from language files and answers lookups from them. One table holds the
 * chosen language and the other the default one; both live with the language code and variant
 * offset in one shared structure behind one lock. A lookup tries the locomotive variant, the
 * current table and then the fallback, and returns a copy, so the result stays valid when a table
 * is reloaded. loadDefault has to run before the fallback can give any text, and it also sets the
 * variant offset.
 */
#include "ui/core/lang.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "integrator/train/locomotive.h"
#include "kernel/error.h"
#include "kernel/files/file_faults.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/translit.h"
#include "platform/files.h"

namespace lang {
namespace {

// Ids below this limit can have variant texts. As the step is equally large, each series gets its
// own band: with series code 2, id 150 has its variant at 20150.
constexpr std::int32_t kVariantIdLimit = 10000;
constexpr std::uint32_t kVariantStep = 10000;

os::CCriticalSection& theLock() {
    // A local static is built on first use, so the lock exists even for a caller that runs during
    // static initialisation.
    static os::CCriticalSection lock;
    return lock;
}

struct Tables {
    StringTable current;
    StringTable fallback;
    std::uint16_t language = 0;
    std::uint32_t variantOffset = 0;
};

Tables& tables() {
    static Tables t;
    return t;
}

std::string fileName(std::uint16_t code) {
    // Two upper-case hexadecimal digits: 0x19 gives "lang_19h.txt", 0x09 gives "lang_09h.txt".
    return util::format("lang_%.2Xh.txt", code);
}

/// The text lines of a file; a line ends at LF, a CR before it is dropped.
class LineReader {
public:
    explicit LineReader(std::string content) : _content(std::move(content)) {}
    bool next(std::string& line) {
        // A final LF yields no extra empty line: "a\nb\n" gives two lines, and "a\nb" gives the
        // same two.
        if (_at >= _content.size()) return false;
        std::size_t end = _content.find('\n', _at);
        if (end == std::string::npos) end = _content.size();
        line.assign(_content, _at, end - _at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        _at = end + 1;
        return true;
    }

private:
    std::string _content;
    std::size_t _at = 0;
};

/// The id before the first tab, read as by "%i": blanks, a sign, then decimal, 0x hexadecimal or 0 octal.
std::optional<std::int32_t> parseId(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise reject a good id.
    errno = 0;
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8. Characters after the number are
    // ignored, so "12 x" is 12.
    const long long value = std::strtoll(begin, &end, 0);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> lookup(const Tables& t, std::int32_t id) {
    auto find = [](const StringTable& table, std::int32_t key) -> const std::string* {
        const auto it = table.find(key);
        // An empty text counts as missing, so the search goes on to the next table.
        return it == table.end() || it->second.empty() ? nullptr : &it->second;
    };
    if (t.variantOffset != 0 && id < kVariantIdLimit) {
        // The sum is formed in 64 bits, so a large offset cannot overflow; a result beyond the id
        // range skips the variant. Variants are sought in the current table and not in the
        // fallback.
        const std::int64_t variant = static_cast<std::int64_t>(id) + t.variantOffset;
        if (variant <= INT32_MAX)
            if (const std::string* s = find(t.current, static_cast<std::int32_t>(variant))) return *s;
    }
    if (const std::string* s = find(t.current, id)) return *s;
    if (const std::string* s = find(t.fallback, id)) return *s;
    return std::nullopt;
}

}  // namespace

bool loadStrings(std::string path, StringTable& table) {
    std::optional<std::string> content = platform::fs::readFile(path);
    // Returning before the clear keeps the old table when the file cannot be read.
    if (!content) return false;
    try {
        std::cout << "Loading strings from " << path << std::endl;
        table.clear();
        const double start = os::time();
        // The reader takes the content over, so this copy remains for the check of the last
        // character at the end.
        const std::string whole = *content;
        LineReader reader(std::move(*content));
        int lineNumber = 0;
        int count = 0;
        std::string line;
        int refused = 0;
        auto report = [&](std::string_view what) {
            ++refused;
            std::cout << "Line " << lineNumber << what << std::endl;
        };
        while (reader.next(line)) {
            ++lineNumber;
            // The comment test applies to the start of an entry; a continuation line that begins
            // with '#' is text.
            if (line.empty() || line.front() == '#') continue;
            // A closing backslash becomes a line feed and the next line is appended, repeatedly if
            // that one ends the same way. "5", a tab and "ab\" followed by "cd" give id 5 the text
            // "ab", line feed, "cd".
            while (!line.empty() && line.back() == '\\') {
                std::string more;
                if (!reader.next(more)) {
                    report(": Cannot read multi-line value");
                    break;
                }
                line.back() = '\n';
                line += more;
            }
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos) {
                report(": Splitter not found");
                continue;
            }
            // Several tabs may stand between id and text, for alignment; tabs later in the text
            // are kept.
            const std::size_t text = line.find_first_not_of('\t', tab);
            if (text == std::string::npos) {
                report(": Text not found");
                continue;
            }
            const std::optional<std::int32_t> id = parseId(line.substr(0, tab));
            if (!id) {
                report(": Id not found");
                continue;
            }
            // emplace does not overwrite, so the first text of a repeated id wins. A duplicate is
            // logged but does not count towards the damage note.
            if (!table.emplace(*id, line.substr(text)).second)
                std::cout << "Line " << lineNumber << ": Duplicated ID " << *id << std::endl;
            ++count;
        }
        std::cout << "[LANG] loaded " << count << " strings in " << os::time() - start << " sec" << std::endl;
        // Lines that give no text, or a last line without its end, are what a damaged table leaves: the texts of the
        // screens may be missing, and the driver is told at the start.
        const bool cut = !whole.empty() && whole.back() != '\n';
        if (refused > 0 || cut)
            kernel::noteDamagedFile(path,
                                    cut ? "the last line has no line end: the table is cut short"
                                        : std::to_string(refused) + " lines give no text",
                                    "повр."_cp);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void setLanguage(std::uint16_t code) {
    // Held while the file is read, so lookups from other tasks wait and never meet a half-filled
    // table.
    os::Lock lock(theLock());
    Tables& t = tables();
    if (code == t.language) return;
    const std::string name = fileName(code);
    // The default-language folder is tried when the first load fails; a success in the first skips
    // it.
    if (!loadStrings(kernel::getPath(kernel::kPathLanguages) + name, t.current) &&
        !loadStrings(kernel::getPath(kernel::kPathDefaultLanguage) + name, t.current)) {
        std::cout << "!!! Cannot load strings for lang " << util::format("%.2Xh", code) << std::endl;
        return;
    }
    // Set after a successful load, so a failed attempt can be repeated with the same code.
    t.language = code;
}

void loadDefault() {
    {
        // The inner block ends the lock before updateVariant, which queries the locomotive and
        // then takes the lock itself.
        os::Lock lock(theLock());
        if (!loadStrings(kernel::getPath(kernel::kPathDefaultLanguage) + fileName(kRussian), tables().fallback)) {
            std::cout << "!!! Cannot load default strings" << std::endl;
            throw kernel::Error("Cannot load default strings");
        }
    }
    updateVariant();
}

std::uint16_t getLanguage() {
    os::Lock lock(theLock());
    return tables().language;
}

std::optional<std::string> findString(std::int32_t id) {
    os::Lock lock(theLock());
    return lookup(tables(), id);
}

std::string getString(std::int32_t id) {
    if (std::optional<std::string> text = findString(id)) return std::move(*text);
    std::cout << "!!! String " << id << " not found in default lang" << std::endl;
    // The placeholder keeps the screen usable and names the gap: a missing id 150 shows as
    // "ID150".
    return "ID" + std::to_string(id);
}

std::string textOr(std::uint32_t id, std::string_view literal) {
    // Id 0 means that no id was given, so the literal is used without a search or a log line.
    if (id != 0)
        if (std::optional<std::string> text = findString(static_cast<std::int32_t>(id))) return std::move(*text);
    return std::string(literal);
}

void setVariantOffset(std::uint32_t offset) {
    os::Lock lock(theLock());
    if (tables().variantOffset != offset) tables().variantOffset = offset;
}

std::uint32_t getVariantOffset() {
    os::Lock lock(theLock());
    return tables().variantOffset;
}

void updateVariant() {
    // The offset is stored, not worked out at each lookup, so this must run again when the series
    // code changes. Code 2 gives 20000; code 0 turns variants off.
    setVariantOffset(kVariantStep * CLocomotiv::getSeriesCode());
}

std::string toDisplayLanguage(std::string_view text) {
    if (getLanguage() == kEnglish) return util::translitPhonetic(text);
    return std::string(text);
}

void resetForTest() {
    os::Lock lock(theLock());
    tables() = Tables{};
}

}  // namespace lang
