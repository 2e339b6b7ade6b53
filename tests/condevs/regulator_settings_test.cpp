/*
 * Checks how regulator settings pass between an ini file, the shared trSettings() object and the
 * numbered record used for the screen. Each test loads the shared object through readFrom first,
 * since values set by another test would otherwise remain in it. The checks cover replaced values,
 * rounding in the record and a round trip through the writer.
 */
#include <gtest/gtest.h>

#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/settings/ini_file.h"

namespace condevs {
namespace {

// Returns a copy, so a result kept by a test does not change with later reads or setParams calls.
TrSettings readFrom(std::string_view text) {
    CIniFile ini("test.ini");
    ini.parse(text);
    trSettings().read(ini, {25, 25, 25, 200, 0}, 2);
    return trSettings().get();
}

TEST(TractionRegulatorSettings, MissingSectionGivesTheReaderDefaultsNotTheCompiledValues) {
    const TrSettings s = readFrom("");
    EXPECT_EQ(s.flags, 655);
    EXPECT_EQ(s.logFlags, 4191);
    EXPECT_EQ(s.max_dOUT, 0);
    EXPECT_EQ(s.boks_K, 0.91);
    EXPECT_EQ(s.uz_K, 0.92);
    EXPECT_EQ(s.AperSec, 25.0);
    EXPECT_EQ(s.min_hill_IF, 200);
}

TEST(TractionRegulatorSettings, DivisorsThatAreNotPositiveTakeTheirDefaults) {
    for (const char* text :
         {"[reg_traction]\r\nAperSec = 0\r\nBoks_dF = 0\r\n", "[reg_traction]\r\nAperSec = -4\r\nBoks_dF = -1\r\n"}) {
        const TrSettings s = readFrom(text);
        EXPECT_EQ(s.AperSec, 25.0) << text;
        EXPECT_EQ(s.Boks_dF, 2000) << text;
    }
    // The record is a second way in for the same divisors, so a zero must be replaced there as
    // well as in the file.
    TrParams p = trSettings().getParams();
    p.ints[17] = 0;  // AperSec
    p.ints[21] = 0;  // Boks_dF in thousands
    trSettings().setParams(p);
    EXPECT_EQ(trSettings().get().AperSec, 25.0);
    EXPECT_EQ(trSettings().get().Boks_dF, 2000);
}

TEST(TractionRegulatorSettings, ScreenRecordKeepsStartSpeedAndCountsBoksInThousands) {
    readFrom("[reg_traction]\r\nBoks_dF = 2500\r\nstart_V = 3\r\nAperSec = 30\r\n");
    TrParams p = trSettings().getParams();
    // The record holds whole thousands: 2500 becomes 2 and comes back as 2000, so even an unedited
    // record can change the setting.
    EXPECT_EQ(p.ints[21], 2);
    EXPECT_EQ(p.ints[10], 3);
    EXPECT_EQ(p.ints[17], 30);
    p.ints[10] = 5;
    trSettings().setParams(p);
    const TrSettings s = trSettings().get();
    // Neither the 3 from the file nor the 5 put in the record survives setParams, which sets 2.
    EXPECT_EQ(s.start_V, 2.0);
    EXPECT_EQ(s.Boks_dF, 2000);
    EXPECT_EQ(s.AperSec, 30.0);
}

TEST(TractionRegulatorSettings, WriterSetsEveryKeyAndTheFixedEnable) {
    readFrom("[reg_traction]\r\nEnable = 0\r\nstart_V = 7\r\nDec2Delta = on\r\nmax_A = 0.2\r\n");
    trSettings().setParams(trSettings().getParams());  // start_V back to 2
    CIniFile out("out.ini");
    out.parse("");
    trSettings().write(out);
    // The written value is 3 even though the file that was read had 0.
    EXPECT_EQ(out.getString("reg_traction", "Enable", ""), "3");
    EXPECT_EQ(out.getString("reg_traction", "start_V", ""), "2");
    EXPECT_EQ(out.getString("reg_traction", "Dec2Delta", ""), "on");
    EXPECT_EQ(out.getString("reg_traction", "max_A", ""), "0.2");
    // Counts the keys of the whole file, so a key added to the writer changes this number.
    EXPECT_EQ(out.entries().size(), 27u);
    // What is written reads back the same.
    const TrSettings before = trSettings().get();
    trSettings().read(out, {25, 25, 25, 200, 0}, 2);
    const TrSettings after = trSettings().get();
    EXPECT_EQ(after.start_V, before.start_V);
    EXPECT_EQ(after.max_A, before.max_A);
    EXPECT_EQ(after.dec2Delta, true);
}

}  // namespace
}  // namespace condevs
