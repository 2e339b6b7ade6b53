// Reading dictionary files: line syntax, numbers, values and the failures with their texts.
#include "canopen/dictionary/dictionary_file.h"

#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "canopen/dictionary/object_dictionary.h"
#include "canopen/dictionary_text.h"
#include "kernel/error.h"

namespace canopen {
namespace {

using dict::DataType;
using test::tabs;

std::string loadFailure(const std::string& text) {
    CObjectDictionary dictionary;
    try {
        dictionary.load(tabs(text));
    } catch (const kernel::Error& e) {
        return e.what();
    }
    return "";
}

std::uint32_t readU32(const CObjectDictionary& dictionary, int index, int subIndex) {
    std::uint8_t bytes[4];
    dictionary.read(index, subIndex, bytes, 4, nullptr, DataType::U32, ODSource::Local);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string readText(const CObjectDictionary& dictionary, int index, int subIndex) {
    char text[64];
    std::int32_t size = 0;
    dictionary.read(index, subIndex, text, sizeof text, &size, DataType::Any, ODSource::Local);
    return std::string(text, static_cast<std::size_t>(size));
}

TEST(DictionaryNumbers, DecimalAndLowerCaseHexOnlyWithEverythingUsed) {
    EXPECT_EQ(dict::parseUnsigned("1000h"), 0x1000u);
    EXPECT_EQ(dict::parseUnsigned("4096"), 4096u);
    EXPECT_EQ(dict::parseUnsigned("  4096"), 4096u);
    EXPECT_EQ(dict::parseUnsigned("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(dict::parseUnsigned("+7"), 7u);
    for (const char* bad : {"1000H", "0x1000", "1000 ", "12a", "ffh ", "+", " "})
        EXPECT_THROW(dict::parseUnsigned(bad), kernel::Error) << bad;
}

TEST(DictionaryNumbers, SaturateAtThirtyTwoBits) {
    EXPECT_EQ(dict::parseUnsigned("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(dict::parseUnsigned("4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(dict::parseUnsigned("123456789abh"), 0xFFFFFFFFu);
    EXPECT_EQ(dict::parseSigned("2147483648"), 2147483647);
    EXPECT_EQ(dict::parseSigned("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(dict::parseSigned("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(dict::parseSigned("-10h"), -16);
}

TEST(DictionaryNumbers, RealsIgnoreTheLocaleAndStopAtTheFirstStrangeCharacter) {
    EXPECT_DOUBLE_EQ(dict::parseReal("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(dict::parseReal("  -1.25e2xyz"), -125.0);
    EXPECT_DOUBLE_EQ(dict::parseReal("+3"), 3.0);
    EXPECT_DOUBLE_EQ(dict::parseReal("abc"), 0.0);
    EXPECT_DOUBLE_EQ(dict::parseReal("2,5"), 2.0);
    EXPECT_EQ(dict::parseReal("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(dict::parseReal("-1e400"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(dict::parseReal("1e-400"), 0.0);
}

TEST(DictionaryLines, CommentsFieldsAndBlankLines) {
    EXPECT_EQ(dict::stripComment("-1000h"), "");
    EXPECT_EQ(dict::stripComment("/x"), "");
    EXPECT_EQ(dict::stripComment("1000h|*|var(note"), "1000h|*|var");
    EXPECT_EQ(dict::stripComment("1-2$3"), "1-2$3");
    EXPECT_EQ(dict::split(tabs("|a||b c|")), (std::vector<std::string>{"a", "b c"}));
}

TEST(DictionaryFile, ReadsObjectsRecordsAndValuesOfEveryType) {
    CObjectDictionary dictionary;
    dictionary.load(
        tabs("# a node\r\n"
             "\r\n"
             "   \t \n"
             "1000h|*|var|u32|ro|0|Device type\n"
             "1018h|*|record|*|*|*|Identity\n"
             "1018h|0|var|u8|ro|4|count\n"
             "1018h|4|var|u32|ro|12345678h|serial\n"
             "x1008h|*|var|vs|ro|\"loco\"|name\n"
             "2000h|*|var|u8|rw|300\n"
             "2001h|*|var|bool|rw|5|flag\n"
             "2002h|*|var|i16|rw|-2|\n"
             "2003h|*|var|r32|rw|2.5|real\n"
             "2004h|*|var|u64|rw|4294967295|wide\n"
             "2005h|*|domain|dmn|rw|anything|blob\n"
             "2006h|*|var|vs|rw|abc\"|quote kept\n"
             "2007h||*|var|u16|rw|7|two tabs"));  // and no LF at the end

    EXPECT_EQ(readU32(dictionary, 0x1000, 0), 0u);
    EXPECT_EQ(dictionary.getEntry(0x1000).getName(), "Device type");
    EXPECT_EQ(dictionary.getEntry(0x1000).data().access(), dict::Access::ReadOnly);
    EXPECT_EQ(dictionary.getEntry(0x1018).data().kind(), dict::EntryKind::Record);
    EXPECT_EQ(readU32(dictionary, 0x1018, 4), 0x12345678u);
    EXPECT_EQ(readText(dictionary, 0x1008, 0), "loco");

    std::uint8_t byte = 0;
    dictionary.read(0x2000, 0, &byte, 1, nullptr, DataType::U8, ODSource::Local);
    EXPECT_EQ(byte, 44) << "300 is cut to 8 bits";
    EXPECT_EQ(dictionary.getEntry(0x2000).getName(), "") << "six fields: the sixth is the value";
    dictionary.read(0x2001, 0, &byte, 1, nullptr, DataType::Bool, ODSource::Local);
    EXPECT_EQ(byte, 1);

    std::uint8_t i16[2];
    dictionary.read(0x2002, 0, i16, 2, nullptr, DataType::I16, ODSource::Local);
    EXPECT_EQ(i16[0], 0xFE);
    EXPECT_EQ(i16[1], 0xFF);

    std::uint8_t r32[4];
    dictionary.read(0x2003, 0, r32, 4, nullptr, DataType::R32, ODSource::Local);
    float real;
    std::memcpy(&real, r32, 4);  // the test machine is little-endian, as the wire
    EXPECT_EQ(real, 2.5f);

    std::uint8_t u64[8];
    dictionary.read(0x2004, 0, u64, 8, nullptr, DataType::U64, ODSource::Local);
    EXPECT_EQ(u64[3], 0xFF);
    EXPECT_EQ(u64[4], 0x00);

    std::int32_t size = -1;
    dictionary.read(0x2005, 0, nullptr, 0, &size, DataType::DMN, ODSource::Local);
    EXPECT_EQ(size, 0) << "a domain starts empty";
    EXPECT_EQ(readText(dictionary, 0x2006, 0), "abc\"");
    EXPECT_EQ(dictionary.getEntry(0x2007).getName(), "two tabs");
}

TEST(DictionaryFile, EmptyTextAndCommentsOnlyGiveAnEmptyDictionary) {
    for (const char* text : {"", "# only\n-- dashes\n", "\n\n \t\n"}) {
        CObjectDictionary dictionary;
        EXPECT_NO_THROW(dictionary.load(text));
        EXPECT_FALSE(dictionary.getEntry(0x1000).isPresent());
    }
}

TEST(DictionaryFile, TypeNoneWithoutValueIsAnObjectThatRefusesEveryAccess) {
    CObjectDictionary dictionary;
    dictionary.load(tabs("3000h|*|var|*|rw|*|nothing\n"));
    canopen_errors error{};
    EXPECT_FALSE(dictionary.checkRead(0x3000, 0, error, DataType::Any, ODSource::Local));
    EXPECT_EQ(error, canopen_errors::NoObject);
}

TEST(DictionaryFile, FailuresCarryTheirTexts) {
    struct Case {
        const char* text;
        const char* failure;
    };
    const Case cases[] = {
        {"1000h|*\n", "ERROR READING OD (CObjectDictionary::construct.).entry.parse"},
        {"no digit at all\n", "ERROR READING OD (CObjectDictionary::construct.).entry.parse"},
        {"4294967295|*|var|u8|rw|1|x\n", "ERROR READING OD (CObjectDictionary::construct.).entry.parse"},
        {"1000h|1|var\n", "ERROR READING OD (CObjectDictionary::construct.).EntrySubindex.parse"},
        {"1000H|*|var|u8|rw|1|x\n", "Syntax error"},
        {"0|*|var|u8|rw|1|x\n", "Syntax error"},
        {"6500h|*|var|u8|rw|1|x\n", "Invalid OD Index"},
        {"1000h|*|var|u8|rw|1|x\n1000h|*|var|u8|rw|1|y\n", "Duplicated index in OD"},
        {"1018h|1|var|u8|ro|1|x\n", "Entry index not found"},
        {"7000h|1|var|u8|ro|1|x\n", "dict::invalid_entry_sz"},
        {"1000h|*|thing|u8|rw|1|x\n", "Unknown entry type"},
        {"1000h|*|var|u8|rw\n", "ODEntryData: parsing fail"},
        {"1000h|*|var|u8|wr|1|x\n", "Unknown access atribute"},
        {"1000h|*|var|i64|rw|1|x\n", "Unknown data type"},
        {"1000h|*|var|i64|rw|*|x\n", "Initial value not set"},
        {"1000h|*|var|*|rw|1|x\n", "Unknown data type"},
        {"1000h|*|var|u8|rw|-|x\n", "Initial value not set"},
        {"1000h|*|var|u9|rw|1|x\n", "[OD reading fail]"},
        {"1000h|*|var|u8|rw|1 |x\n", "Syntax error"},
    };
    for (const Case& c : cases) EXPECT_EQ(loadFailure(c.text), c.failure) << c.text;
}

TEST(DictionaryFile, ObjectsBeforeTheFailingLineStay) {
    CObjectDictionary dictionary;
    EXPECT_THROW(dictionary.load(tabs("1000h|*|var|u32|ro|7|ok\n1001h|*|var|u8|rw|x|bad\n")), kernel::Error);
    EXPECT_EQ(readU32(dictionary, 0x1000, 0), 7u);
}

TEST(DictionaryFile, LinesUpTo1023CharactersAreReadLongerOnesFailTheLoad) {
    const std::string head = tabs("1000h|*|var|vs|rw|");
    const std::string fits = head + std::string(1023 - head.size(), 'a');
    CObjectDictionary dictionary;
    ASSERT_NO_THROW(dictionary.load(fits + "\n"));
    std::string value(2048, '\0');
    std::int32_t size = 0;
    dictionary.read(0x1000, 0, value.data(), 2048, &size, DataType::VS, ODSource::Local);
    EXPECT_EQ(size, static_cast<std::int32_t>(1023 - head.size()));

    const std::string tooLong = fits + "b";
    EXPECT_EQ(loadFailure(tooLong + "\n" + "1001h|*|var|u8|rw|1|after\n"), "Dictionary line too long");
}

TEST(DictionaryFile, MissingFileFailsBeforeAnyLine) {
    CObjectDictionary dictionary;
    try {
        dictionary.construct("no_such_dictionary.dic", nullptr);
        FAIL() << "no failure";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "cant open dictionary file");
    }
}

TEST(DictionaryFile, RepeatedSubindexLinesStayAndLookupsFindTheFirst) {
    CObjectDictionary dictionary;
    dictionary.load(tabs("1018h|*|record|*|*|*|Identity\n1018h|1|var|u32|ro|1|a\n1018h|1|var|u32|ro|2|b\n"));
    EXPECT_EQ(readU32(dictionary, 0x1018, 1), 1u);
    EXPECT_TRUE(dictionary.getEntry(0x1018).hasSubindex(1));
}

}  // namespace
}  // namespace canopen
