#include "kernel/settings/ini_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>

#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"

namespace {

constexpr char kBlank = ' ';

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && isCSpace(text.front())) text.remove_prefix(1);
    return text;
}

/// Skips leading white space and an optional sign. @return true for a minus sign
bool takeSign(std::string_view& text) {
    text = skipSpace(text);
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

/// The leading integer of a text as the C library's atoi reads it, saturated to the range of int.
int leadingInt(std::string_view text) {
    const bool negative = takeSign(text);
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        magnitude = std::min(magnitude * 10 + (c - '0'), kLimit);
    }
    const std::int64_t value = negative ? -magnitude : std::min(magnitude, kLimit - 1);
    return static_cast<int>(value);
}

/// The leading decimal number of a text as the C library's atof reads it in the "C" locale.
double leadingDouble(std::string_view text) {
    const bool negative = takeSign(text);
    // One sign only: the number parser below would take a second one as its own.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return 0.0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives 0, as atof does.
        const std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
        const auto e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

/// One line as the reader takes it: up to the first zero byte; runs of blanks become one blank, trailing blanks go.
std::string tidy(std::string_view line) {
    line = line.substr(0, line.find('\0'));
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (c == kBlank && !out.empty() && out.back() == kBlank) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == kBlank) out.pop_back();
    return out;
}

/// Whether a text ends as every save ends it, with one zero byte.
bool closedBySave(std::string_view text) {
    return text.ends_with('\0') && !text.ends_with(std::string_view("\0\0", 2));
}

/// A text as its save left it: an editor that keeps a save's zero byte may end the file with a line end after it.
std::string_view withoutEditorsLineEnd(std::string_view text) {
    for (const std::string_view end : {std::string_view("\0\r\n", 3), std::string_view("\0\n", 2)})
        if (text.ends_with(end)) return text.substr(0, text.size() - end.size() + 1);
    return text;
}

std::string withoutBlanksAndTabs(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != kBlank && c != '\t') out.push_back(c);
    return out;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == kBlank) text.remove_prefix(1);
    while (!text.empty() && text.back() == kBlank) text.remove_suffix(1);
    return text;
}

/// A value never carries a line end into the file: the partner's route name, for one, comes from outside.
void flattenLineEnds(std::string& value) {
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, kBlank);
}

/// The first byte of a line that no text holds, a control byte other than a tab or a carriage return; nothing when
/// the line is text.
std::optional<std::string> controlByteDamage(std::string_view line, int number) {
    const auto control = std::ranges::find_if(line, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F;
    });
    if (control == line.end()) return std::nullopt;
    return fmt::format("line {} holds bytes that are no text (0x{:02X})", number, static_cast<unsigned char>(*control));
}

/// What keeps one line of a saved file from being read as the reader would take it; nothing for a section, key,
/// comment or blank line. A last line without its line end (`ended` false) is taken as cut short when it holds text:
/// cut inside a key line, it need not be one.
std::optional<std::string> savedLineDamage(std::string_view line, int number, bool ended) {
    if (!ended) {
        if (auto damage = controlByteDamage(line, number)) return damage;
        return "the last line has no line end: the file is cut short";
    }
    const std::string tidied = tidy(line);
    const std::string_view shown = trimBlanks(tidied);
    const bool section = shown.size() >= 2 && shown.front() == '[' && shown.back() == ']';
    const bool comment = !shown.empty() && (shown.front() == ';' || shown.front() == '#');
    if (!shown.empty() && !section && !comment && shown.find('=') == std::string_view::npos)
        return fmt::format("line {} is no section, key, comment or blank", number);
    return std::nullopt;
}

/// Which rules a text is held to.
enum class Rules {
    OfText,  ///< only bytes that no text holds: a file written by hand is read as it stands
    OfSave,  ///< also those of a saved file's lines, for a copy closed by a save or held against one
};

/// What keeps a text from being read whole under the rules, the first fault from the file's start.
std::optional<std::string> damageUnder(std::string_view text, Rules rules) {
    if (text.empty()) return "the file is empty";
    const std::size_t last = text.find_last_not_of('\0');
    const std::size_t zeros = last == std::string_view::npos ? text.size() : text.size() - last - 1;
    // One zero is the save of an empty table; more, and nothing before them, is a file whose text never came.
    if (last == std::string_view::npos) {
        if (zeros > 1) return fmt::format("no text: {} zero bytes", zeros);
        return std::nullopt;
    }
    std::string_view body = text.substr(0, last + 1);
    int number = 0;
    while (!body.empty()) {
        ++number;
        const auto end = body.find('\n');
        // A file written by hand ends its last line; one that the system saved ends with a zero byte.
        const bool ended = end != std::string_view::npos || zeros == 1;
        std::string_view line = body.substr(0, end);
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Zeros inside the text are no text at all, whoever wrote the file.
        if (line.find('\0') != std::string_view::npos) return fmt::format("a zero byte in line {}", number);
        auto damage = rules == Rules::OfText ? controlByteDamage(line, number) : savedLineDamage(line, number, ended);
        if (damage) return damage;
    }
    // A save writes exactly one zero after its text. More are what a power cut leaves where the file system had
    // given the file its length and not yet its text: what the zeros stand for is lost.
    if (zeros > 1)
        return fmt::format("{} zero bytes at the end, where a save writes one: the file is cut short", zeros);
    return std::nullopt;
}

/// What keeps a copy's text from being taken, held against the other copy's text (nothing: none could be read).
/// Every save ends with one zero byte, so a copy that ends with zeros is judged as a save. A copy without them beside
/// a save is held to a save's rules too, and beside a whole save it was cut short, however whole it reads (cut just
/// after a line end); with no save beside it, it is a file written by hand, read as it stands.
std::optional<std::string> damageAgainst(std::string_view text, const std::optional<std::string>& otherText) {
    text = withoutEditorsLineEnd(text);
    if (text.ends_with('\0')) return CIniFile::damageOf(text);
    const std::optional<std::string_view> other =
        otherText ? std::optional(withoutEditorsLineEnd(*otherText)) : std::nullopt;
    if (!other || !closedBySave(*other)) return damageUnder(text, Rules::OfText);
    if (auto damage = CIniFile::damageOf(text)) return damage;
    if (!CIniFile::damageOf(*other)) return "no final zero: the file is cut short";
    return std::nullopt;
}

}  // namespace

CIniFile::CIniFile(std::string name) : _name(std::move(name)) {}

bool CIniFile::read(std::string_view name) {
    std::string filePath;
    int copy = 1;
    {
        os::Lock lock(_lock);
        if (!name.empty()) _name = std::string(name);
        copy = _copy;
        filePath = path(copy);
    }
    logs::get(logs::App) << logs::Info << "read INI file: " << filePath << std::endl;
    const auto text = platform::fs::readFile(filePath);
    const auto damage = damageOfCurrent(text, filePath, path(copy == 1 ? 2 : 1));
    if (!damage) {
        parse(text.value_or(std::string()));
        return true;
    }
    _readOtherCopy(copy, filePath, *damage, text);
    return true;
}

std::optional<std::string> CIniFile::damageOfCurrent(const std::optional<std::string>& text,
                                                     const std::string& filePath, const std::string& otherPath) {
    if (text) {
        const bool saved = withoutEditorsLineEnd(*text).ends_with('\0');
        return damageAgainst(*text, saved ? std::nullopt : platform::fs::readFile(otherPath));
    }
    // A copy that is there but cannot be read is as damaged as one that does not read whole; a current copy that is
    // gone while the other is there lost the last save, which the other copy holds. Neither there: a new home.
    if (platform::fs::exists(filePath)) return "the file can not be read";
    if (platform::fs::exists(otherPath)) return "the file is missing";
    return std::nullopt;
}

void CIniFile::_readOtherCopy(int damagedCopy, const std::string& damagedPath, const std::string& damage,
                              const std::optional<std::string>& damagedText) {
    // The copy read is never the one being written, so a damaged current copy means the other one is the last whole
    // save: it becomes current, and the next save writes over the damaged one.
    const int other = damagedCopy == 1 ? 2 : 1;
    const std::string otherPath = path(other);
    const auto text = platform::fs::readFile(otherPath);
    const bool otherThere = text || platform::fs::exists(otherPath);
    const auto otherDamage = text ? damageAgainst(*text, damagedText)
                                  : std::optional<std::string>(otherThere ? "the file can not be read" : "missing");
    if (!otherDamage) {
        logs::get(logs::App) << logs::Error << "[files] " << damagedPath << " is damaged: " << damage
                             << ": the other copy " << otherPath << " is read" << std::endl;
        parse(*text);
        setCopy(other);
        return;
    }
    // Both copies are named, each with its own cause: the driver learns that neither holds his settings, and the
    // log says what each was found to hold.
    const std::string defaults = ": the defaults are used";
    kernel::noteDamagedFile(
        damagedPath,
        damage + ", and the other copy " + otherPath + " " + (otherThere ? "is damaged too" : "is missing") + defaults,
        "умолч."_cp);
    if (otherThere)
        kernel::noteDamagedFile(otherPath,
                                *otherDamage + ", and the other copy " + damagedPath + " is damaged too" + defaults,
                                "умолч."_cp);
    parse({});
}

std::optional<std::string> CIniFile::damageOf(std::string_view text) {
    return damageUnder(text, Rules::OfSave);
}

void CIniFile::parse(std::string_view text) {
    std::vector<Entry> table;
    auto put = [&table](Entry entry) {
        std::erase_if(table, [&](const Entry& e) { return e.section == entry.section && e.key == entry.key; });
        table.push_back(std::move(entry));
    };
    std::string section;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        const std::string line = tidy(raw);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view view(line);
        put({section, withoutBlanksAndTabs(view.substr(0, equals)), std::string(trimBlanks(view.substr(equals + 1)))});
    }
    os::Lock lock(_lock);
    _table = std::move(table);
}

std::string CIniFile::text() {
    os::Lock lock(_lock);
    std::stable_sort(_table.begin(), _table.end(),
                     [](const Entry& a, const Entry& b) { return a.section < b.section; });
    std::string out;
    std::string lastSection;
    for (const Entry& e : _table) {
        if (e.section != lastSection) {
            lastSection = e.section;
            out.append("\r\n[").append(e.section).append("]\r\n\r\n");
        }
        out.append("    ").append(e.key).append(" = ").append(e.value).append("\r\n");
    }
    out.push_back('\0');
    return out;
}

bool CIniFile::save() {
    os::Lock saving(_saveLock);
    int target = 0;
    std::string filePath;
    std::string content;
    {
        os::Lock lock(_lock);
        target = _copy == 1 ? 2 : 1;
        filePath = path(target);
        content = text();
    }
    logs::get(logs::App) << logs::Trace << "save INI file: " << filePath << std::endl;
    const bool written = platform::fs::writeFileAtomic(filePath, content);
    kernel::noteWrite(filePath, written);
    if (!written) {
        // The failing episode is logged once, with its count at its end, by the note above: a save that is tried
        // again every few seconds on a full disk must not add an error line each time.
        logs::get(logs::App) << logs::Trace << "can not write INI file: " << filePath << std::endl;
        return false;
    }
    setCopy(target);
    return true;
}

bool CIniFile::saveAndClear() {
    const bool saved = save();
    os::Lock lock(_lock);
    _table.clear();
    return saved;
}

const CIniFile::Entry* CIniFile::_find(std::string_view section, std::string_view key) const {
    const auto it = std::find_if(_table.begin(), _table.end(),
                                 [&](const Entry& e) { return e.section == section && e.key == key; });
    return it == _table.end() ? nullptr : &*it;
}

std::string CIniFile::getString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    os::Lock lock(_lock);
    const Entry* e = _find(section, key);
    return std::string(e ? std::string_view(e->value) : defaultValue);
}

int CIniFile::getInt(std::string_view section, std::string_view key, int defaultValue) const {
    os::Lock lock(_lock);
    const Entry* e = _find(section, key);
    return e ? leadingInt(e->value) : defaultValue;
}

double CIniFile::getDouble(std::string_view section, std::string_view key, double defaultValue) const {
    os::Lock lock(_lock);
    const Entry* e = _find(section, key);
    return e ? leadingDouble(e->value) : defaultValue;
}

bool CIniFile::getBool(std::string_view section, std::string_view key, bool defaultValue) const {
    os::Lock lock(_lock);
    const Entry* e = _find(section, key);
    if (!e) return defaultValue;
    return e->value == "yes" || e->value == "on" || e->value == "1" || e->value == "+";
}

void CIniFile::setString(std::string_view section, std::string_view key, std::string_view value) {
    replace({std::string(section), std::string(key), std::string(value)});
}

void CIniFile::setInt(std::string_view section, std::string_view key, int value) {
    setString(section, key, fmt::format("{}", value));
}

void CIniFile::setDouble(std::string_view section, std::string_view key, double value) {
    setString(section, key, fmt::format("{:g}", value));
}

void CIniFile::setBool(std::string_view section, std::string_view key, bool value) {
    setString(section, key, value ? "on" : "off");
}

void CIniFile::replace(Entry entry) {
    flattenLineEnds(entry.value);
    os::Lock lock(_lock);
    std::erase_if(_table, [&](const Entry& e) { return e.section == entry.section && e.key == entry.key; });
    _table.push_back(std::move(entry));
}

bool CIniFile::contains(std::string_view section, std::string_view key) const {
    os::Lock lock(_lock);
    return _find(section, key) != nullptr;
}

void CIniFile::setCopy(int copy) {
    os::Lock lock(_lock);
    _copy = copy == 2 ? 2 : 1;
}

int CIniFile::getCopy() const {
    os::Lock lock(_lock);
    return _copy;
}

std::string_view CIniFile::copyPrefix(int copy) {
    return copy == 2 ? "~" : "";
}

std::string CIniFile::path(int copy) const {
    os::Lock lock(_lock);
    return kernel::getPath(kernel::kPathData).append(copyPrefix(copy)).append(_name);
}

std::string CIniFile::name() const {
    os::Lock lock(_lock);
    return _name;
}

std::vector<CIniFile::Entry> CIniFile::entries() const {
    os::Lock lock(_lock);
    return _table;
}

namespace kernel {

CIniFile& mainSettings() {
    // Never destroyed: the delayed writer may save it until the program ends.
    static auto* settings = new CIniFile("_param.swp");
    return *settings;
}

bool saveSettings() {
    return mainSettings().save();
}

void saveSettingsDelayed() {
    // A save that failed (a full disk) is queued again: the changes are only in memory, and without a later change
    // nothing else would write them before a power cut.
    DWriter::add(
        DWriter::kSettingsItem,
        [] {
            if (!saveSettings()) saveSettingsDelayed();
        },
        DWriter::writeDelay);
}

}  // namespace kernel
