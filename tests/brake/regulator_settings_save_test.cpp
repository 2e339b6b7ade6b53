// The brake regulators' settings as their editors save them: written into the main settings and saved by the
// delayed writer, so that the next start reads them.
#include <gtest/gtest.h>

#include "brake/regulator/br_regulator.h"
#include "brake/regulator/rbr_regulator.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "support/installation.h"

namespace {

class RegulatorSettingsSave : public kelvo::test::DelayedWriterFixture {};

TEST_F(RegulatorSettingsSave, EditedValuesReachTheSettingsFileAfterTheDelay) {
    kernel::mainSettings().read();
    theDWriter().start();

    brake::BR_regulator2ZI5D br(brake::systemBrInputs());
    const int values[4] = {3, 7, 11, 13};  // T_corrP, T_corrM, F_corrP, F_corrM
    br.setParams(values, 0.25);
    br.writeSettings();

    brake::RBR_regulator& rbr = brake::theRBRregulator();
    brake::RbrSettings s = rbr.settings();
    s.dV0_Ae = 4;
    s.regAb = 0.35;
    rbr.setSettings(s);
    rbr.writeSettings();

    os::delay(DWriter::writeDelay + 0.5);
    CIniFile saved("_param.swp");
    readAsNextStart(saved);
    EXPECT_EQ(saved.getInt("reg_breaking", "T_corrP", -1), 3);
    EXPECT_EQ(saved.getInt("reg_breaking", "T_corrM", -1), 7);
    EXPECT_EQ(saved.getInt("reg_breaking", "F_corrP", -1), 11);
    EXPECT_EQ(saved.getInt("reg_breaking", "F_corrM", -1), 13);
    EXPECT_DOUBLE_EQ(saved.getDouble("reg_breaking", "max_A", -1.0), 0.25);
    EXPECT_EQ(saved.getInt("reg_brake_pid", "dV0_Ae", -1), 4);
    EXPECT_DOUBLE_EQ(saved.getDouble("reg_brake_pid", "regAb", -1.0), 0.35);
}

}  // namespace
