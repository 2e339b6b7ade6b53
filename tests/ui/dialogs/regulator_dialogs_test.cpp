// The two regulator dialogs. The traction regulator's: its record shown (doubles rounded, so that opening and
// accepting changes nothing), the journal's budget in MiB, "Dec2Delta"; what is accepted is handed to the regulator
// and written. The brake regulator's: maximum acceleration and correction times in seconds, as the regulator reads
// them; nothing applied with both times set; without a regulator the fields open at their lowest and accepting
// says that nothing was stored.
#include <gtest/gtest.h>

#include "brake/electro/recup_break_regulator.h"
#include "brake/regulator/br_regulator.h"
#include "condevs/regulator/traction_regulator.h"
#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/journal/journal.h"
#include "kernel/settings/ini_file.h"
#include "support/own_process.h"
#include "ui/dialogs/accel_regul_dlg.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/regul_flags_dlg.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RegulFlags);
KELVO_TEST_IN_OWN_PROCESS(AccelRegul);

namespace {

// The journal counts its budget in bytes while field 20 shows whole MiB, so 64 in the field stands
// for 64 * 1048576 = 67108864 bytes.
constexpr std::uint32_t kMiB = 1048576;

// Each test starts from one known traction record and a journal budget of 64 MiB, so that a field
// shown or stored wrongly differs from a value set here.
class RegulFlags : public kelvo::test::DialogFixture<ui::CRegulFlagsDlg> {
protected:
    RegulFlags() : DialogFixture("Настр.рег.тяги") {}
    void SetUp() override {
        DialogFixture::SetUp();
        condevs::TrSettings s;
        s.flags = 655, s.logFlags = 0, s.V0_eq = 1, s.V0_near = 2, s.near_time = 5;
        s.delta = 25, s.delta_min = 20, s.delta_start = 30, s.min_hill_IF = 200, s.max_dOUT = 0;
        // Some values are kept in other units than their fields show: Boks_dF is 3000 N here and 3
        // kN in field 24.
        s.gap = 1, s.maxF_time = 8, s.start_T = 40, s.F_corr = 0, s.M_corr = 100, s.T_corr = 5;
        s.AperSec = 25.0, s.OP_wait = 7, s.OldStart = 0, s.Boks_dF = 3000;
        // Each of these is a hair below its hundredths (or thousandths) in doubles.
        s.start_A = 0.07, s.max_A = 0.29, s.boks_K = 0.29, s.uz_K = 0.57;
        // Off at the start, so that a single toggle of field 27 must leave it on.
        s.dec2Delta = false;
        condevs::trSettings().set(s);
        jou::setFreeSpace(64 * kMiB);
    }
};

// The fractions are shown as whole numbers: start_A in thousandths (0.07 as 70), max_A, boks_K and
// uz_K in hundredths. 0.29 * 100 gives 28.999999999999996 in doubles, which a plain cast would
// show as 28, so the dialog has to round. Field 11 shows 2, the start_V that the regulator keeps,
// although SetUp does not set it.
TEST_F(RegulFlags, ItOpensOnTheRegulatorsRecordWithItsDoublesRounded) {
    dialog.open();
    // (field, shown)
    for (const auto& [id, value] : {std::pair{1, 655},
                                    {3, 1},
                                    {7, 20},
                                    {8, 30},
                                    {9, 200},
                                    {11, 2},
                                    {14, 70},
                                    {15, 29},
                                    {16, 40},
                                    {18, 100},
                                    {20, 64},
                                    {21, 29},
                                    {22, 57},
                                    {24, 3},
                                    {25, 25},
                                    {26, 7}})
        EXPECT_EQ(dialog.getIntValue(static_cast<std::uint16_t>(id)), value) << "field " << id;
    EXPECT_FALSE(dialog.getBoolValue(27));
}

// The round trip from record to fields and back must be neutral. With truncation, max_A would go
// from 0.29 to 28 and come back as 0.28, losing a hundredth each time the dialog is accepted.
TEST_F(RegulFlags, OpeningAndAcceptingChangesNoSetting) {
    const condevs::TrSettings before = condevs::trSettings().get();
    dialog.open();
    accept();
    // Without this check the test would also pass if the dialog refused the values, since a
    // refusal leaves the record unchanged too.
    EXPECT_TRUE(says("Параметры регулятора сохранены"));
    const condevs::TrSettings after = condevs::trSettings().get();
    EXPECT_DOUBLE_EQ(after.start_A, before.start_A);
    EXPECT_DOUBLE_EQ(after.max_A, before.max_A);
    EXPECT_DOUBLE_EQ(after.boks_K, before.boks_K);
    EXPECT_DOUBLE_EQ(after.uz_K, before.uz_K);
    // 3000 N is a whole number of kN, so it survives the display in kN exactly.
    EXPECT_EQ(after.Boks_dF, before.Boks_dF);
    EXPECT_EQ(after.delta_min, before.delta_min);
    EXPECT_EQ(jou::getFreeSpace(), 64 * kMiB);
}

// Accepting has three targets, checked in turn: the regulator's record, the journal's budget and
// the settings section "reg_traction". Typed numbers are scaled back on the way: 12 becomes 0.12,
// 5 kN becomes 5000 N and 128 MiB becomes 128 * 1048576 bytes.
TEST_F(RegulFlags, AcceptedValuesGoToTheRegulatorTheJournalAndTheSettings) {
    dialog.open();
    typeInto(6, 40);   // delta
    typeInto(15, 12);  // max_A
    typeInto(20, 128);
    typeInto(24, 5);  // Boks_dF, kN
    typeInto(11, 4);  // start_V: the regulator keeps 2 km/h
    // A key acts on the selected field, so the flag must be selected before the digit is sent.
    dialog.selectValue(27);
    dialog.MsgKey(ui(), ui::digitKey(1));  // any key but erase toggles the flag
    accept();
    const condevs::TrSettings s = condevs::trSettings().get();
    EXPECT_EQ(s.delta, 40);
    EXPECT_DOUBLE_EQ(s.max_A, 0.12);
    EXPECT_EQ(s.Boks_dF, 5000) << "N";
    EXPECT_EQ(s.start_V, 2.0);
    EXPECT_TRUE(s.dec2Delta);
    EXPECT_EQ(jou::getFreeSpace(), 128 * kMiB);
    // The defaults passed here (0, 0.0 and false) differ from the expected values, so a key that
    // was never written fails the check.
    EXPECT_EQ(kernel::mainSettings().getInt("reg_traction", "delta", 0), 40);
    EXPECT_DOUBLE_EQ(kernel::mainSettings().getDouble("reg_traction", "max_A", 0.0), 0.12);
    EXPECT_TRUE(kernel::mainSettings().getBool("reg_traction", "Dec2Delta", false));
}

// Zero lies just below the lowest value of field 24. The refusal must leave the record as it was,
// at the 3000 N from SetUp.
TEST_F(RegulFlags, AValueBeyondItsFieldIsRefused) {
    dialog.open();
    typeInto(24, 0);  // Boks_dF from 1 kN
    accept();
    EXPECT_TRUE(says("Недопустимое значение"));
    EXPECT_EQ(condevs::trSettings().get().Boks_dF, 3000);
}

// The null pointer stands for the absent regulator. The fields that depend on it show their lower
// bounds (0, 1 and 10 for fields 1, 24 and 25), while the journal's budget and the flag do not
// depend on it and still work.
TEST_F(RegulFlags, WithoutARegulatorItsFieldsOpenAtTheirLowestAndOnlyTheJournalAndTheFlagAreSet) {
    ui::CRegulFlagsDlg alone("Настр.рег.тяги", "", 0, nullptr);
    // The dialog under test is a local one, so it has to replace the fixture's dialog as the
    // current one before it is opened and receives keys.
    ui().setCurrent(&alone);
    alone.open();
    EXPECT_EQ(alone.getIntValue(1), 0);
    EXPECT_EQ(alone.getIntValue(24), 1);
    EXPECT_EQ(alone.getIntValue(25), 10);
    EXPECT_EQ(alone.getIntValue(20), 64) << "the journal is there";
    typeInto(20, 32, alone);
    alone.selectValue(27);
    alone.MsgKey(ui(), ui::digitKey(1));
    accept(alone);
    // 20 is the value from SetUp: the record must not be overwritten with the lower bounds that
    // the fields show.
    EXPECT_EQ(condevs::trSettings().get().delta_min, 20) << "nothing handed to a regulator";
    EXPECT_TRUE(condevs::trSettings().get().dec2Delta);
    EXPECT_EQ(jou::getFreeSpace(), 32 * kMiB);
    // Asks for the key itself, because reading a value would only return the default and could not
    // tell a missing key from a stored one.
    EXPECT_FALSE(kernel::mainSettings().contains("reg_traction", "delta"));
    // The local dialog is destroyed when the test returns, so the interface is pointed back at the
    // fixture's dialog first.
    ui().setCurrent(&dialog);
}

class AccelRegul : public kelvo::test::DialogFixture<ui::CAccelRegulDlg> {
protected:
    AccelRegul() : DialogFixture("Доп.настр.рег.рек.") {}
    void SetUp() override {
        DialogFixture::SetUp();
        // T_corrP alone is set, a combination that the dialog accepts. The force corrections are
        // not zero, so that a test can see whether accepting cleared them.
        brake::brSettings().set({.F_corrP = 7, .F_corrM = 8, .T_corrP = 1, .T_corrM = 0, .max_A = 0.29});
    }
};

TEST_F(AccelRegul, ItOpensOnTheRegulatorsSettingsInSeconds) {
    dialog.open();
    EXPECT_EQ(dialog.getIntValue(1), 29) << "0.29 m/s² rounded, not truncated to 28";
    EXPECT_EQ(dialog.getIntValue(2), 1);
    EXPECT_EQ(dialog.getIntValue(3), 0);
}

// At most one of the two correction times may be set. Both at zero is accepted as well; only 2
// together with 3 is refused, and then not even the new acceleration is stored.
TEST_F(AccelRegul, OneCorrectionTimeIsStoredInSecondsAndBothAreRefusedSilently) {
    // (T corr+, T corr-, stored)
    struct Case {
        int plus, minus;
        bool stored;
    };
    for (const Case c : {Case{2, 0, true}, {0, 3, true}, {0, 0, true}, {2, 3, false}}) {
        // Restores the record for each case, since an accepted case changes it and the refused one
        // is compared with exactly these values.
        brake::brSettings().set({.F_corrP = 7, .F_corrM = 8, .T_corrP = 1, .T_corrM = 0, .max_A = 0.29});
        dialog.open();
        typeInto(1, 20);
        typeInto(2, c.plus);
        typeInto(3, c.minus);
        accept();
        const brake::BrSettings s = brake::brSettings().get();
        if (c.stored) {
            EXPECT_TRUE(says("Параметры регулятора сохранены")) << c.plus << c.minus;
            EXPECT_EQ(s.T_corrP, c.plus) << "seconds, as the force search reads them";
            EXPECT_EQ(s.T_corrM, c.minus);
            // Accepting also clears the force corrections, which were 7 and 8 before.
            EXPECT_EQ(s.F_corrP, 0);
            EXPECT_EQ(s.F_corrM, 0);
            EXPECT_DOUBLE_EQ(s.max_A, 0.2);
            // The default is -1 because 0 is a valid stored time and could not be told from a
            // missing key.
            EXPECT_EQ(kernel::mainSettings().getInt("reg_breaking", "T_corrP", -1), c.plus);
            EXPECT_EQ(kernel::mainSettings().getInt("reg_breaking", "T_corrM", -1), c.minus);
        } else {
            // The refused case comes last, so this also shows that no confirmation of the three
            // accepted cases is still up.
            EXPECT_FALSE(ui().hasPopup());
            EXPECT_EQ(s.T_corrP, 1);
            EXPECT_EQ(s.F_corrP, 7);
            EXPECT_DOUBLE_EQ(s.max_A, 0.29);
        }
    }
}

TEST_F(AccelRegul, WithoutARegulatorTheFieldsOpenAtTheirLowestAndNothingIsReportedStored) {
    // A default-constructed object plays the absent regulator here: this dialog takes a reference,
    // not a pointer.
    brake::RecupBreakRegulator none;
    ui::CAccelRegulDlg alone("Доп.настр.рег.рек.", "", 0, none);
    ui().setCurrent(&alone);
    alone.open();
    EXPECT_EQ(alone.getIntValue(1), 5);
    EXPECT_EQ(alone.getIntValue(2), 0);
    EXPECT_EQ(alone.getIntValue(3), 0);
    // One time alone is a valid entry, so the message below can only come from the missing
    // regulator and not from the rule about both times.
    typeInto(2, 4, alone);
    accept(alone);
    EXPECT_TRUE(says("Регулятора нет, не сохранено")) << kelvo::test::shownText();
    EXPECT_FALSE(says("Параметры регулятора сохранены"));
    EXPECT_EQ(brake::brSettings().get().T_corrP, 1);
    EXPECT_FALSE(kernel::mainSettings().contains("reg_breaking", "T_corrP"));
    ui().setCurrent(&dialog);
}

}  // namespace
