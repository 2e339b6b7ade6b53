#include "canopen/dictionary/dictionary_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iostream>
#include <limits>

#include "canopen/dictionary/object_dictionary.h"
#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace canopen {

namespace dict {

namespace {

constexpr std::string_view kWholeLineComment = "#$%'(-./:=@[";
constexpr std::string_view kCommentStart = "#%'(@[";
constexpr std::string_view kSeparators = "\t\n";
constexpr std::string_view kNoValue[] = {"*", "-"};

bool isNoValue(std::string_view field) {
    return field == kNoValue[0] || field == kNoValue[1];
}

// White space of the "C" locale, as the standard conversions skip it.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

struct Scanned {
    bool negative = false;
    bool overflow = false;  ///< the magnitude does not fit 32 bits
    std::uint64_t magnitude = 0;
    std::size_t end = 0;  ///< where the number ended; 0 when there was none
};

// The standard 32-bit text-to-integer scan: white space, a sign, a "0x" prefix in base 16, digits.
Scanned scan(std::string_view text, int base) {
    Scanned result;
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) result.negative = text[pos++] == '-';
    if (base == 16 && pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
        digitValue(text[pos + 2]) < 16)
        pos += 2;
    const std::size_t digits = pos;
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    while (pos < text.size() && digitValue(text[pos]) < base) {
        result.magnitude =
            result.magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digitValue(text[pos]));
        if (result.magnitude > kLimit) {
            result.overflow = true;
            result.magnitude = kLimit + 1;
        }
        ++pos;
    }
    result.end = pos == digits ? 0 : pos;
    return result;
}

void requireAllUsed(const Scanned& scanned, std::string_view text) {
    if (scanned.end != text.size()) throw kernel::Error("Syntax error");
}

}  // namespace

std::string_view stripComment(std::string_view line) {
    if (line.empty() || kWholeLineComment.find(line.front()) != std::string_view::npos) return {};
    return line.substr(0, line.find_first_of(kCommentStart));
}

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of(kSeparators, pos), text.size());
        if (end > pos) fields.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

int hexSuffix(std::string_view& text) {
    if (!text.empty() && text.back() == 'h') {
        text.remove_suffix(1);
        return 16;
    }
    return 10;
}

std::uint32_t parseUnsigned(std::string_view text) {
    const int base = hexSuffix(text);
    const Scanned scanned = scan(text, base);
    requireAllUsed(scanned, text);
    if (scanned.overflow) return std::numeric_limits<std::uint32_t>::max();
    const auto value = static_cast<std::uint32_t>(scanned.magnitude);
    return scanned.negative ? static_cast<std::uint32_t>(0u - value) : value;
}

std::int32_t parseSigned(std::string_view text) {
    const int base = hexSuffix(text);
    const Scanned scanned = scan(text, base);
    requireAllUsed(scanned, text);
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
    if (!scanned.negative)
        return scanned.magnitude > kMaxPositive ? std::numeric_limits<std::int32_t>::max()
                                                : static_cast<std::int32_t>(scanned.magnitude);
    if (scanned.magnitude > kMaxPositive + 1) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(scanned.magnitude));
}

double parseReal(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == '+') ++pos;
    double value = 0.0;
    const char* first = text.data() + pos;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error == std::errc()) return value;
    if (error != std::errc::result_out_of_range) return 0.0;
    // Beyond the range of a double: infinity, or 0 for a tiny number, with the number's sign.
    const std::string_view number(first, static_cast<std::size_t>(end - first));
    const bool negative = number.starts_with('-');
    const std::size_t exponent = number.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
}

DataType parseType(std::string_view keyword) {
    static constexpr std::array<std::pair<std::string_view, DataType>, 13> kKeywords = {{
        {"bool", DataType::Bool},
        {"i8", DataType::I8},
        {"i16", DataType::I16},
        {"i32", DataType::I32},
        {"u8", DataType::U8},
        {"u16", DataType::U16},
        {"u32", DataType::U32},
        {"r32", DataType::R32},
        {"vs", DataType::VS},
        {"dmn", DataType::DMN},
        {"r64", DataType::R64},
        {"i64", DataType::I64},
        {"u64", DataType::U64},
    }};
    const std::string lower = util::toLower(keyword);
    for (const auto& [text, type] : kKeywords)
        if (text == lower) return type;
    throw emsg("invalidType:" + lower);
}

}  // namespace dict

namespace {

using dict::DataType;

constexpr std::array<std::string_view, 10> kKindKeywords = {"var", "rpdo",  "tpdo",   "rpdom",  "tpdom",
                                                            "sdo", "array", "domain", "record", "id"};
constexpr std::array<std::pair<std::string_view, dict::Access>, 3> kAccessKeywords = {{
    {"rw", dict::Access::ReadWrite},
    {"ro", dict::Access::ReadOnly},
    {"--", dict::Access::NoAccess},
}};

const char* const kEntryParseFailure = "ERROR READING OD (CObjectDictionary::construct.).entry.parse";
const char* const kSubindexParseFailure = "ERROR READING OD (CObjectDictionary::construct.).EntrySubindex.parse";
const char* const kFieldMissing = "ODEntryData: parsing fail";
const char* const kLineTooLong = "Dictionary line too long";
const char* const kReadingFailed = "[OD reading fail]";

std::string unquoted(std::string_view field) {
    if (!field.empty() && field.front() == '"' && field.back() == '"') {
        field.remove_prefix(1);
        if (!field.empty()) field.remove_suffix(1);
    }
    return std::string(field);
}

std::unique_ptr<ODValue> initialValue(DataType type, std::string_view field) {
    if (dict::isNoValue(field)) {
        if (type != DataType::None) throw kernel::Error("Initial value not set");
        return std::make_unique<ODEmptyValue>();
    }
    switch (type) {
        case DataType::Bool:
            return makeStoredValue<DataType::Bool>(dict::parseUnsigned(field) != 0 ? 1 : 0);
        case DataType::I8:
            return makeStoredValue<DataType::I8>(static_cast<std::int8_t>(dict::parseSigned(field)));
        case DataType::I16:
            return makeStoredValue<DataType::I16>(static_cast<std::int16_t>(dict::parseSigned(field)));
        case DataType::I32:
            return makeStoredValue<DataType::I32>(dict::parseSigned(field));
        case DataType::U8:
            return makeStoredValue<DataType::U8>(static_cast<std::uint8_t>(dict::parseUnsigned(field)));
        case DataType::U16:
            return makeStoredValue<DataType::U16>(static_cast<std::uint16_t>(dict::parseUnsigned(field)));
        case DataType::U32:
            return makeStoredValue<DataType::U32>(dict::parseUnsigned(field));
        case DataType::U64:
            return makeStoredValue<DataType::U64>(dict::parseUnsigned(field));
        case DataType::R32:
            return makeStoredValue<DataType::R32>(static_cast<float>(dict::parseReal(field)));
        case DataType::R64:
            return makeStoredValue<DataType::R64>(dict::parseReal(field));
        case DataType::VS:
            return makeStoredValue<DataType::VS>(unquoted(field));
        case DataType::DMN:
            return std::make_unique<ODDomainValue>();  // the field is required, its content unused
        default:
            throw kernel::Error("Unknown data type");
    }
}

std::string withoutBlanks(std::string_view text) {
    std::string result;
    for (char c : text)
        if (c != ' ' && c != '\t') result += c;
    return result;
}

}  // namespace

void ODEntryData::parse(std::span<const std::string> fields, std::uint32_t index, std::uint32_t subIndex,
                        ICanopen* owner) {
    setAddress(index, subIndex, owner);

    if (fields.empty()) throw kernel::Error(kFieldMissing);
    const std::string kind = util::toLower(fields[0]);
    const auto kindAt = std::find(kKindKeywords.begin(), kKindKeywords.end(), kind);
    if (kindAt == kKindKeywords.end()) {
        std::cerr << "ODEntryData::parse:unknown entry type  " << kind << std::endl;
        throw kernel::Error("Unknown entry type");
    }
    setKind(static_cast<dict::EntryKind>(kindAt - kKindKeywords.begin()));

    if (fields.size() < 2) throw kernel::Error(kFieldMissing);
    const DataType type = dict::isNoValue(fields[1]) ? DataType::None : dict::parseType(fields[1]);

    if (fields.size() < 3) throw kernel::Error(kFieldMissing);
    dict::Access access = dict::Access::NotGiven;
    if (!dict::isNoValue(fields[2])) {
        const std::string keyword = util::toLower(fields[2]);
        const auto accessAt = std::find_if(kAccessKeywords.begin(), kAccessKeywords.end(),
                                           [&](const auto& known) { return known.first == keyword; });
        if (accessAt == kAccessKeywords.end()) {
            std::cerr << "ODEntryData::parse:invalidAttr:" << keyword << std::endl;
            throw kernel::Error("Unknown access atribute");
        }
        access = accessAt->second;
    }
    setAccess(access);

    if (fields.size() < 4) throw kernel::Error(kFieldMissing);
    setValue(initialValue(type, fields[3]), true);

    setName(fields.size() >= 5 ? fields[4] : std::string());
}

std::int64_t Entry::parse(std::string_view line, ICanopen* owner) {
    const std::size_t firstDigit = std::min(line.find_first_of("0123456789"), line.size());
    const std::string_view rest = line.substr(firstDigit);
    const std::vector<std::string> fields = dict::split(rest);
    if (fields.size() < 3) {
        std::cerr << "invalidentry size in method Entry:parse\n"
                  << "error:'spliting string result is less then 3 items'\n"
                  << "ODLINE:\n'" << rest << "'" << std::endl;
        return -1;
    }
    _index = dict::parseUnsigned(fields[0]);
    if (fields[1] != "*") return 0;
    _data.parse(std::span(fields).subspan(2, std::min<std::size_t>(fields.size(), 7) - 2), _index, 0, owner);
    return static_cast<std::int32_t>(_index);
}

bool ODEntrySubindex::parse(std::string_view line, ICanopen* owner) {
    const std::vector<std::string> fields = dict::split(line);
    if (fields.size() < 4) {
        std::cerr << "invalidentry size in method ODEntrySubindex:parse\n"
                  << "error:'spliting string result is less then 4 items'\n"
                  << "ODLINE:\n'" << line << "'" << std::endl;
        return false;
    }
    _index = dict::parseUnsigned(fields[0]);
    _subIndex = dict::parseUnsigned(fields[1]);
    _data.parse(std::span(fields).subspan(2, std::min<std::size_t>(fields.size(), 7) - 2), _index, _subIndex, owner);
    return true;
}

void CObjectDictionary::construct(const std::string& fileName, CCanoStack* stack, ICanopen* owner) {
    _stack = stack;
    const std::optional<std::string> text = platform::fs::readFile(fileName);
    if (!text) {
        std::cerr << "(canopen): can not open objectdict file:" << fileName << std::endl;
        throw kernel::Error("cant open dictionary file");
    }
    load(*text, owner);
}

namespace {

void readLine(CObjectDictionary& dictionary, std::string_view line, ICanopen* owner) {
    auto entry = std::make_unique<Entry>(0, owner, dict::EntryKind::Var, std::string());
    const std::int64_t index = entry->parse(line, owner);
    if (index > 0) {
        dictionary.addEntry(index, std::move(entry));
    } else if (index < 0) {
        throw kernel::Error(kEntryParseFailure);
    } else {
        entry.reset();
        auto object = std::make_unique<ODEntrySubindex>(0, 0, owner);
        if (!object->parse(line, owner)) throw kernel::Error(kSubindexParseFailure);
        const std::uint32_t objectIndex = object->index();
        dictionary.addSubindex(objectIndex, std::move(object));
    }
}

}  // namespace

void CObjectDictionary::load(std::string_view text, ICanopen* owner) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lineEnd = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, lineEnd - pos);
        pos = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // A line that does not fit the reader's buffer fails the load rather than silently ending the file.
        const bool tooLong = line.size() >= dict::kMaxLineLength;
        if (tooLong) line = line.substr(0, dict::kMaxLineLength - 1);
        line = dict::stripComment(line);
        if (!tooLong && withoutBlanks(line).empty()) continue;

        try {
            if (tooLong) throw kernel::Error(kLineTooLong);
            readLine(*this, line, owner);
        } catch (const emsg& failure) {
            std::cerr << "\nERROR reading OD:" << failure.what() << "\nERROR dicline='" << withoutBlanks(line) << "'"
                      << std::endl;
            throw kernel::Error(kReadingFailed);
        } catch (const kernel::Error& failure) {
            std::cerr << "'" << line << "'\nERROR reading OD:" << failure.what() << std::endl;
            throw;
        } catch (...) {
            platform::rethrowIfCancelled();
            std::cerr << "\nERROR reading OD: unknown\nERROR dicline='" << withoutBlanks(line) << "'" << std::endl;
            throw kernel::Error(kReadingFailed);
        }
    }
}

}  // namespace canopen
