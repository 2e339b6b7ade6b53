// The language tables: the file format, the search through variant, current and default language, and the loading
// rules.
#include "ui/core/lang.h"

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "support/installation.h"

namespace {

// The language tables are global to the process, so they are reset before each test and again
// after it; otherwise a language loaded by one test would answer lookups in the next.
class LanguageTables : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        lang::resetForTest();
    }
    void TearDown() override {
        lang::resetForTest();
        InstallationFixture::TearDown();
    }
    // Writes the content as a file of the installation and parses it into a fresh table, so the
    // result holds nothing but what these lines produced. The loader is given the path with
    // backslashes, relative to a sibling directory.
    lang::StringTable load(std::string_view content) {
        put("langs/test.txt", content);
        lang::StringTable table;
        EXPECT_TRUE(lang::loadStrings("..\\langs\\test.txt", table));
        return table;
    }
};

TEST_F(LanguageTables, LinesAreParsedByTheirRules) {
    // Ids follow C notation: 0x1F gives 31 and 010 gives 8. Lines without a tab, without text or
    // without a numeric id are dropped. Several tabs may separate id and text, while tabs and
    // blanks inside or after the text stay and the carriage return goes. A backslash at the line
    // end joins the next line with a newline, but at the end of the file it is kept as text. Of
    // two lines with id 12 the first wins.
    const lang::StringTable table = load(
        "# comment\n"
        "\n"
        "12\t\tword\n"
        "13\t\n"
        "14 word\n"
        "0x1F\thex\n"
        "010\toctal\n"
        "abc\tno id\n"
        "15\tkeeps\ttabs and blanks  \r\n"
        "5\tfirst\\\n"
        "second\n"
        "12\tduplicate\n"
        "6\tlast\\");
    const lang::StringTable expected{{12, "word"},         {31, "hex"},  {8, "octal"}, {15, "keeps\ttabs and blanks  "},
                                     {5, "first\nsecond"}, {6, "last\\"}};
    EXPECT_EQ(table, expected);
}

TEST_F(LanguageTables, AMissingFileLeavesTheTableAndFails) {
    lang::StringTable table{{1, "kept"}};
    EXPECT_FALSE(lang::loadStrings("..\\langs\\none.txt", table));
    EXPECT_EQ(table.at(1), "kept");
}

TEST_F(LanguageTables, LookupGoesFromVariantToCurrentToDefault) {
    put("langs/lang_19h.txt", "1\tdefault one\n2\tdefault two\n3\tdefault three\n12000\tdefault 12000\n");
    // With offset 50000, id 120 is looked up as 50120 first, which beats the plain 120. Id 12000
    // would become 62000, and that line is present to show that it is not used. The single blank
    // of id 3 counts as a text and hides the default one.
    put("langs/lang_09h.txt", "2\tcurrent two\n3\t \n50120\tvariant 120\n120\tplain 120\n62000\tvariant 12000\n");
    lang::loadDefault();
    EXPECT_EQ(lang::getVariantOffset(), 50000u) << "10000 x the series code 5";
    lang::setLanguage(lang::kEnglish);
    EXPECT_EQ(lang::getLanguage(), lang::kEnglish);
    EXPECT_EQ(lang::getString(1), "default one");
    EXPECT_EQ(lang::getString(2), "current two");
    EXPECT_EQ(lang::getString(3), " ");
    EXPECT_EQ(lang::getString(120), "variant 120");
    EXPECT_EQ(lang::getString(12000), "default 12000") << "ids from 10000 on have no variant";
    // getString() makes a visible "ID4" of a missing text, whereas findString() reports the
    // absence and textOr() gives the caller's literal, as it does for id 0.
    EXPECT_EQ(lang::getString(4), "ID4");
    EXPECT_FALSE(lang::findString(4));
    EXPECT_EQ(lang::textOr(4, "literal"), "literal");
    EXPECT_EQ(lang::textOr(0, "literal"), "literal");
    EXPECT_EQ(lang::textOr(2, "literal"), "current two");
}

TEST_F(LanguageTables, AFileWithoutValidLinesEmptiesTheCurrentTable) {
    put("langs/lang_19h.txt", "7\tdefault seven\n");
    put("langs/lang_09h.txt", "7\tcurrent seven\n");
    lang::loadDefault();
    lang::setLanguage(lang::kEnglish);
    EXPECT_EQ(lang::getString(7), "current seven");
    // The file exists but yields no line, so the switch succeeds with an empty current table. The
    // answer then comes from the default table, which loadDefault() read before the file was
    // overwritten.
    put("langs/lang_19h.txt", "junk\n");
    lang::setLanguage(lang::kRussian);
    EXPECT_EQ(lang::getLanguage(), lang::kRussian);
    EXPECT_EQ(lang::getString(7), "default seven");
}

TEST_F(LanguageTables, TheLoadedLanguageIsNotReadAgainAndAMissingOneKeepsTheOld) {
    put("langs/lang_19h.txt", "1\tone\n");
    lang::loadDefault();
    lang::setLanguage(lang::kRussian);
    // Were the file read again, "changed" would land in the current table and be found before the
    // default "one".
    put("langs/lang_19h.txt", "1\tchanged\n");
    lang::setLanguage(lang::kRussian);
    EXPECT_EQ(lang::getString(1), "one");
    lang::setLanguage(0x07);  // no such file
    EXPECT_EQ(lang::getLanguage(), lang::kRussian);
}

TEST_F(LanguageTables, WithoutTheDefaultFileStartUpFails) {
    // The fixture installs the demo tables, so the file has to be removed first.
    std::filesystem::remove(directory() / "langs" / "lang_19h.txt");
    try {
        lang::loadDefault();
        FAIL() << "loaded without the file";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot load default strings");
    }
}

TEST_F(LanguageTables, TheDemoTableHasEveryTextThatTheSystemAsksFor) {
    lang::loadDefault();  // installed by the fixture from demo/langs
    for (const int id :
         {33,  34,   35,   36,   37,   95,   96,   97,   98,   99, 100, 101, 102, 103, 104, 105, 106, 133, 134,
          135, 1000, 1003, 1004, 1005, 1006, 1008, 1011, 6001, 79, 80,  81,  82,  83,  84,  85,  86,  87,  88,
          89,  90,   91,   92,   93,   94,   126,  5009, 5010, 43, 44,  47,  49,  57,  58,  60,  61,  62})
        EXPECT_TRUE(lang::findString(id)) << id;
    EXPECT_EQ(lang::getString(37), "Красный"_cp);
}

TEST_F(LanguageTables, EnglishShowsDataInLatinLetters) {
    // Both files hold the same text, so the different results below come from the selected
    // language and not from the tables.
    put("langs/lang_19h.txt", "1\tone\n");
    put("langs/lang_09h.txt", "1\tone\n");
    lang::loadDefault();
    EXPECT_EQ(lang::toDisplayLanguage("Москва"_cp), "Москва"_cp);
    lang::setLanguage(lang::kEnglish);
    EXPECT_EQ(lang::toDisplayLanguage("Москва-Щ"_cp), "Moskva-H");
}

}  // namespace
