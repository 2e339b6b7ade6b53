#include "kernel/settings/ini_file.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kernel/files/file_faults.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "platform/simulation.h"
#include "support/installation.h"

namespace {

using Entry = CIniFile::Entry;
using Entries = std::vector<Entry>;

class IniFile : public kelvo::test::InstallationFixture {};

TEST(IniParse, LinesBecomeEntriesAsTheReaderTidiesThem) {
    CIniFile ini("t.ini");
    ini.parse(
        "top = level\r\n"
        "[Trail]\r\n"
        "  Train   Number  =  12   34  \r\n"
        "formula = a=b\r\n"
        "empty =\r\n"
        "\tkey\t=\tv\t\r\n"
        "; just a remark\r\n"
        "; remark = with equals\r\n"
        "dup = first\r\n"
        "dup = second\r\n"
        "   [Loco]\r\n"
        "still = trail\r\n"
        "[ Loco  B ]\r\n"
        "x=1");
    const Entries expected = {
        {"", "top", "level"},       {"Trail", "TrainNumber", "12 34"}, {"Trail", "formula", "a=b"},
        {"Trail", "empty", ""},     {"Trail", "key", "\tv\t"},         {"Trail", ";remark", "with equals"},
        {"Trail", "dup", "second"}, {"Trail", "still", "trail"},       {" Loco B ", "x", "1"},
    };
    EXPECT_EQ(ini.entries(), expected);
}

TEST(IniParse, LongLinesAreReadWholeAndTheFinalZeroGivesNothing) {
    const std::string longValue(450, 'v');
    CIniFile ini("t.ini");
    ini.parse("[S]\r\nlong = " + longValue + "\r\nafter = 1\r\n" + std::string(1, '\0'));
    const Entries expected = {{"S", "long", longValue}, {"S", "after", "1"}};
    EXPECT_EQ(ini.entries(), expected);
}

TEST(IniValues, BooleansAreTrueForFourExactWords) {
    CIniFile ini("t.ini");
    for (const char* word : {"yes", "on", "1", "+"}) {
        ini.setString("S", "k", word);
        EXPECT_TRUE(ini.getBool("S", "k", false)) << word;
    }
    for (const char* word : {"YES", "On", "true", "", "0", "off", "1 "}) {
        ini.setString("S", "k", word);
        EXPECT_FALSE(ini.getBool("S", "k", true)) << '"' << word << '"';
    }
    EXPECT_TRUE(ini.getBool("S", "missing", true));
    ini.setBool("S", "b", true);
    EXPECT_EQ(ini.getString("S", "b", ""), "on");
    ini.setBool("S", "b", false);
    EXPECT_EQ(ini.getString("S", "b", ""), "off");
}

TEST(IniValues, NumbersReadAsTheCLibraryReadsThem) {
    CIniFile ini("t.ini");
    const std::pair<const char*, int> ints[] = {
        {" -12abc", -12}, {"+7", 7}, {"abc", 0}, {"", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
    for (const auto& [text, value] : ints) {
        ini.setString("S", "i", text);
        EXPECT_EQ(ini.getInt("S", "i", 5), value) << text;
    }
    const std::pair<const char*, double> doubles[] = {{"2.5e3x", 2500.0},  {" -0.125", -0.125}, {"x", 0.0},
                                                      {"1e999", HUGE_VAL}, {"1e-999", 0.0},     {"--5", 0.0},
                                                      {"+-5", 0.0}};
    for (const auto& [text, value] : doubles) {
        ini.setString("S", "d", text);
        EXPECT_EQ(ini.getDouble("S", "d", 5.0), value) << text;
    }
    EXPECT_EQ(ini.getInt("S", "missing", 5), 5);
    EXPECT_EQ(ini.getDouble("S", "missing", 0.5), 0.5);
    const std::pair<double, const char*> written[] = {
        {0.1, "0.1"}, {1e-7, "1e-07"}, {123456789.0, "1.23457e+08"}, {2.0, "2"}, {-1.5, "-1.5"}};
    for (const auto& [value, text] : written) {
        ini.setDouble("S", "w", value);
        EXPECT_EQ(ini.getString("S", "w", ""), text) << value;
    }
    ini.setInt("S", "n", -42);
    EXPECT_EQ(ini.getString("S", "n", ""), "-42");
}

TEST(IniValues, LineEndsInAValueCannotAddKeys) {
    CIniFile ini("t.ini");
    ini.setString("RT", "RemoteRouteName", "route\r\n[Logs]\r\napp = all");
    CIniFile back("t.ini");
    back.parse(ini.text());
    const Entries expected = {{"RT", "RemoteRouteName", "route [Logs] app = all"}};
    EXPECT_EQ(back.entries(), expected);
}

TEST(IniText, SectionsInByteOrderAfterTheEmptyOneWithCrLfAndAFinalZero) {
    CIniFile ini("t.ini");
    ini.setString("b", "kb", "vb");
    ini.setString("a", "ka", "va");
    ini.setString("", "k0", "v0");
    ini.setString("\xC0", "cyr", "1");  // code page 1251 sorts above ASCII
    const std::string expected =
        "    k0 = v0\r\n"
        "\r\n[a]\r\n\r\n    ka = va\r\n"
        "\r\n[b]\r\n\r\n    kb = vb\r\n"
        "\r\n[\xC0]\r\n\r\n    cyr = 1\r\n" +
        std::string(1, '\0');
    EXPECT_EQ(ini.text(), expected);
}

TEST_F(IniFile, SavesAlternateBetweenTheTwoCopies) {
    CIniFile ini("_param.swp");
    ini.setInt("Trail", "TrainNumber", 2001);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(ini.getCopy(), 2);
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "~_param.swp"));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "_param.swp"));
    ini.setInt("Trail", "TrainNumber", 2002);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(ini.getCopy(), 1);

    CIniFile plain("_param.swp");
    plain.read();
    EXPECT_EQ(plain.getInt("Trail", "TrainNumber", 0), 2002);
    CIniFile tilde("_param.swp");
    tilde.setCopy(2);
    tilde.read();
    EXPECT_EQ(tilde.getInt("Trail", "TrainNumber", 0), 2001);
}

TEST_F(IniFile, CopyNumberZeroNeverOverwritesTheCopyJustRead) {
    put("data/_param.swp", "[Trail]\r\nTrainNumber = 7\r\n");
    CIniFile ini("_param.swp");
    ini.setCopy(0);
    ini.read();
    ASSERT_EQ(ini.getInt("Trail", "TrainNumber", 0), 7);
    ini.setInt("Trail", "TrainNumber", 8);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(contentOf("data/_param.swp"), "[Trail]\r\nTrainNumber = 7\r\n");
    EXPECT_EQ(ini.getCopy(), 2);
}

TEST_F(IniFile, AFailedSaveKeepsTheCurrentCopyAndSaysSo) {
    kelvo::test::LogCapture capture;
    std::filesystem::create_directories(dataDir() / "~_param.swp" / "in-the-way");
    CIniFile ini("_param.swp");
    ini.setInt("Trail", "TrainNumber", 1);
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(ini.getCopy(), 1);
    EXPECT_NE(capture.text().find("[app] [ERROR] "), std::string::npos) << capture.text();
}

TEST_F(IniFile, ReadingASavedFileGivesTheSameEntries) {
    put("data/_param_reg.swp",
        "[TractionReg]\r\nA = 1\r\n[RecupEntryReg]\r\nB = x y\r\nC =\r\n[TractionReg]\r\nD = 2\r\n");
    CIniFile ini("");
    ini.read("_param_reg.swp");
    ASSERT_TRUE(ini.saveAndClear());
    EXPECT_TRUE(ini.entries().empty());
    CIniFile back("_param_reg.swp");
    back.setCopy(2);
    back.read();
    const Entries expected = {{"RecupEntryReg", "B", "x y"},
                              {"RecupEntryReg", "C", ""},
                              {"TractionReg", "A", "1"},
                              {"TractionReg", "D", "2"}};
    EXPECT_EQ(back.entries(), expected);
}

TEST_F(IniFile, ADamagedCopyGivesWayToTheOtherAndOnlyTwoDamagedCopiesGiveTheDefaults) {
    const std::string whole = "[RT]\r\n    Mode = 2\r\n; a remark\r\n  [Loco]\r\n" + std::string(1, '\0');
    const std::string zero(1, '\0');
    // Each damage is named by the first fault from the file's start; only a last line of text without its end is a
    // file cut short.
    const struct {
        std::string bad;
        std::string cause;
    } damaged[] = {
        {"[RT]\r\n    Mo", "the last line has no line end: the file is cut short"},
        {"\x93\x11\xfe\x01 binary\r\n", "line 1 is no section, key, comment or blank"},
        {"[RT]\r\nMode = 3\r\n" + zero + "[Loco]\r\n", "a zero byte in line 3"},
        {"", "the file is empty"},
        // Random bytes, as a copy overwritten by anything but the system leaves it.
        {"[RT]\r\nMode = 5\r\n\x8f\x02\xc1\n\x7f\x13", "line 3 is no section, key, comment or blank"},
        {"\x93\x11\xfe\x01 binary", "line 1 holds bytes that are no text (0x11)"},
        {"[RT]\r\n\x01" + zero + "\x02", "a zero byte in line 2"},
        {std::string(512, '\0'), "no text: 512 zero bytes"},
    };
    for (const auto& [bad, cause] : damaged) {
        SCOPED_TRACE(cause);
        kernel::clearFileFaults();
        put("data/_param.swp", bad);
        put("data/~_param.swp", whole);
        kelvo::test::LogCapture capture;
        CIniFile ini("_param.swp");
        ini.read();
        EXPECT_EQ(ini.getInt("RT", "Mode", 0), 2) << "the other copy is read";
        EXPECT_EQ(ini.getCopy(), 2) << "and is current: the next save writes over the damaged one";
        EXPECT_NE(capture.text().find("[files] ..\\data\\_param.swp is damaged: " + cause + ": the other copy"),
                  std::string::npos)
            << capture.text();
        EXPECT_TRUE(kernel::damagedFiles().empty()) << "nothing is lost: the start screen has nothing to say";

        // Both copies damaged: each is named with its own cause, the current one first.
        put("data/~_param.swp", "[Loco]\r\nx\r\n" + zero);
        CIniFile both("_param.swp");
        both.setInt("RT", "Mode", 1);
        both.read();
        EXPECT_TRUE(both.entries().empty()) << "the defaults apply";
        const auto noted = kernel::damagedFiles();
        EXPECT_EQ(noted.size(), 2u);
        if (noted.size() != 2u) continue;
        EXPECT_EQ(noted[0].file, "..\\data\\_param.swp");
        EXPECT_EQ(noted[1].file, "..\\data\\~_param.swp");
        EXPECT_TRUE(noted[0].consequence.starts_with(cause)) << noted[0].consequence;
        EXPECT_TRUE(noted[1].consequence.starts_with(
            "line 2 is no section, key, comment or blank, and the other copy ..\\data\\_param.swp is damaged too"))
            << noted[1].consequence;
        for (const auto& d : noted) EXPECT_TRUE(d.consequence.ends_with("the defaults are used")) << d.consequence;
    }
    // A current copy that cannot be read gives way as a damaged one does.
    kernel::clearFileFaults();
    put("data/_param.swp", whole);
    put("data/~_param.swp", "[RT]\r\nMode = 3\r\n");
    platform::sim::FileFault unreadable;
    unreadable.failReads = "_param.swp";
    platform::sim::setFileFault(unreadable);
    CIniFile locked("_param.swp");
    locked.read();
    platform::sim::setFileFault({});
    EXPECT_EQ(locked.getInt("RT", "Mode", 0), 3);
    EXPECT_EQ(locked.getCopy(), 2);
    // A current copy that is gone while the other is there lost the last save: the other copy holds it.
    kernel::clearFileFaults();
    std::filesystem::remove(dataDir() / "_param.swp");
    put("data/~_param.swp", whole);
    kelvo::test::LogCapture capture;
    CIniFile missing("_param.swp");
    missing.read();
    EXPECT_EQ(missing.getInt("RT", "Mode", 0), 2);
    EXPECT_EQ(missing.getCopy(), 2);
    EXPECT_NE(capture.text().find("[files] ..\\data\\_param.swp is damaged: the file is missing"), std::string::npos)
        << capture.text();
    // A copy cut just after a line end reads whole but lacks the final zero that ends every save: where the other
    // copy is a whole save, it gives way; where no save closes the other copy, it is read as it stands.
    const struct {
        std::string other;
        int mode;
    } unclosed[] = {{"[RT]\r\n    Mode = 4\r\n" + std::string(1, '\0'), 4}, {"[RT]\r\n    Mode = 4\r\n", 2}};
    for (const auto& c : unclosed) {
        put("data/_param.swp", "[RT]\r\n    Mode = 2\r\n");
        put("data/~_param.swp", c.other);
        CIniFile cut("_param.swp");
        cut.read();
        EXPECT_EQ(cut.getInt("RT", "Mode", 0), c.mode) << c.other;
    }
    EXPECT_NE(capture.text().find("_param.swp is damaged: no final zero: the file is cut short"), std::string::npos);
    EXPECT_FALSE(CIniFile::damageOf(whole));
    EXPECT_FALSE(CIniFile::damageOf("[S]\nk = v\n")) << "a file written by hand, without the final zero";
    EXPECT_TRUE(CIniFile::damageOf("[S]\nk = v")) << "the value may have been cut";
}

TEST_F(IniFile, ACopyIsJudgedByItsTailAndByTheCopyBesideIt) {
    // Bodies as a save, a cut and a hand leave them; the tails that follow them; and the copy beside. The current
    // copy is "_param.swp", whose value is 1000; the other copy's, where there is one, is 900.
    const std::string saved = "\r\n[controller]\r\n\r\n    IUstStart = 1000\r\n";
    const std::string hand = "[controller]\r\nIUstStart changed on 2024-05-01\r\n    IUstStart = 1000";
    const std::string zero(1, '\0');
    const std::string otherSave = "\r\n[controller]\r\n\r\n    IUstStart = 900\r\n" + zero;
    const std::string otherHand = "[controller]\nnote\n    IUstStart = 900";
    const std::string zeros512(512, '\0');
    const std::string cause512 = "512 zero bytes at the end, where a save writes one: the file is cut short";
    const struct {
        std::string current;
        std::optional<std::string> other;
        int value;          // what is read; 950, the default, where neither copy is taken
        std::string cause;  // the current copy's damage, empty where it is read
    } cases[] = {
        {saved + zero, otherSave, 1000, ""},
        {saved + zero, std::nullopt, 1000, ""},
        // A power cut on a journalling file system: the length came, the text did not. The zeros stand for lost text.
        {"\r\n[controller]\r\n\r\n" + zeros512, otherSave, 900, cause512},
        {saved + zero + zero, otherSave, 900,
         "2 zero bytes at the end, where a save writes one: the file is cut short"},
        {"\r\n[controller]\r\n\r\n    IUstStart = 1" + zeros512, otherSave, 900,
         "the last line has no line end: the file is cut short"},
        {"\r\n[controller]\r\n\r\n" + zeros512, std::nullopt, 950, cause512},
        {saved, otherSave, 900, "no final zero: the file is cut short"},
        // Written by hand, with no save beside it: a line without "=" is ignored, the last line is read without its
        // end, with CR LF or LF alone.
        {hand, std::nullopt, 1000, ""},
        {hand + "\r\n", std::nullopt, 1000, ""},
        {"[controller]\nIUstStart changed\n    IUstStart = 1000\n", std::nullopt, 1000, ""},
        {hand, otherHand, 1000, ""},
        // Beside a whole save it is held to a save's rules.
        {hand + "\r\n", otherSave, 900, "line 2 is no section, key, comment or blank"},
        // A save edited by hand in an editor that keeps its zero and ends the file with a line end after it.
        {saved + zero + "\n", otherSave, 1000, ""},
        {saved + zero + "\r\n", std::nullopt, 1000, ""},
        {saved + "note\r\n" + zero + "\n", otherSave, 900, "line 5 is no section, key, comment or blank"},
        // No text holds zeros or control bytes, whoever wrote it.
        {"[controller]\r\nIUstStart = 1000\r\n" + zero + "x\r\n", std::nullopt, 950, "a zero byte in line 3"},
        {"[controller]\r\n\x8f\x02\xc1\r\nIUstStart = 1000\r\n", std::nullopt, 950,
         "line 2 holds bytes that are no text (0x02)"},
        {"", std::nullopt, 950, "the file is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.current) + " beside " +
                     (c.other ? testing::PrintToString(*c.other) : std::string("nothing")));
        kernel::clearFileFaults();
        std::filesystem::remove(dataDir() / "~_param.swp");
        put("data/_param.swp", c.current);
        if (c.other) put("data/~_param.swp", *c.other);
        kelvo::test::LogCapture capture;
        CIniFile ini("_param.swp");
        ini.read();
        EXPECT_EQ(ini.getInt("controller", "IUstStart", 950), c.value);
        const bool otherTaken = c.value == 900;
        EXPECT_EQ(ini.getCopy(), otherTaken ? 2 : 1);
        if (c.cause.empty()) {
            EXPECT_EQ(capture.text().find("is damaged"), std::string::npos) << capture.text();
            EXPECT_TRUE(kernel::damagedFiles().empty());
        } else if (otherTaken) {
            EXPECT_NE(capture.text().find("[files] ..\\data\\_param.swp is damaged: " + c.cause +
                                          ": the other copy ..\\data\\~_param.swp is read"),
                      std::string::npos)
                << capture.text();
            EXPECT_TRUE(kernel::damagedFiles().empty()) << "nothing is lost: the start screen has nothing to say";
        } else {
            const auto noted = kernel::damagedFiles();
            EXPECT_EQ(noted.size(), 1u);
            if (noted.size() != 1u) continue;
            EXPECT_EQ(noted[0].file, "..\\data\\_param.swp");
            EXPECT_TRUE(noted[0].consequence.starts_with(c.cause)) << noted[0].consequence;
        }
    }
    // The other copy, taken for a damaged current one, is held against it as the current one is: beside a copy that
    // a zero tail cut, one written by hand is read as it stands; beside a save with a damaged line, it is held to a
    // save's rules.
    for (const auto& [current, taken] :
         {std::pair{"\r\n[controller]\r\n\r\n" + zeros512, true}, std::pair{"[controller]\r\nx\r\n" + zero, false}}) {
        SCOPED_TRACE(testing::PrintToString(current));
        kernel::clearFileFaults();
        put("data/_param.swp", current);
        put("data/~_param.swp", otherHand);
        CIniFile ini("_param.swp");
        ini.read();
        EXPECT_EQ(ini.getInt("controller", "IUstStart", 950), taken ? 900 : 950);
        EXPECT_EQ(kernel::damagedFiles().size(), taken ? 0u : 2u);
    }
}

TEST_F(IniFile, AMissingFileReadsAsAnEmptyTable) {
    kelvo::test::LogCapture capture;
    logs::get(logs::App).setThreshold(logs::Info);
    CIniFile ini("_param.swp");
    ini.setString("S", "k", "old");
    EXPECT_TRUE(ini.read());
    EXPECT_TRUE(ini.entries().empty());
    EXPECT_EQ(capture.text(), "[app] read INI file: ..\\data\\_param.swp\n");
}

}  // namespace
