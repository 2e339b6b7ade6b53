// The traction regulator's coefficient editor and its parameter file: the 16 fields over the set, the limit of the
// UBAU field, the exact values of the fields left as shown, a load that changes only the keys the file has, a missing
// file that changes nothing and says so, and a save that writes all 17 values.
#include <gtest/gtest.h>

#include "condevs/params/named_params.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "ui/regulators/params_fixture.h"
#include "ui/regulators/regul_params_menu.h"

namespace {

using kelvo::test::paramPath;
using kelvo::test::shownText;
using P = condevs::TractionRegParams;

class RegulParams : public kelvo::test::ParamsDialogFixture<P, ui::CRegulCoefDlg> {
protected:
    RegulParams() : ParamsDialogFixture("Настр.регулятор") {}
};

TEST_F(RegulParams, TheEditorShowsAndStoresSixteenValuesAndRefusesAnUbauAbove1200) {
    params.set(P::cKExp, 0.75);
    params.set(P::cFtMax, 850000.0);
    dialog.open();
    EXPECT_EQ(dialog.getText(),
              "cKExp    :@10^9 \ncIarmExit:@11^9 \ncTRazvrt :@12^9 \ncDerivMax:@13^9 \ncDeltaUp :@14^9 \n"
              "cDeltaDow:@15^9 \ncKVTotal :@20^9 \ncKIarmTot:@21^9 \ncKIarmSta:@22^9 \ncKUdTotal:@23^9 \n"
              "cKFtTotal:@24^9 \ncKDVTotal:@25^9 \ncIarmMax :@30^9 \ncUdMax   :@31^9 \ncFtMax   :@32^9 \n"
              "cUBAUMax :@33^9 \n ");
    EXPECT_EQ(dialog.values().size(), 16u);
    EXPECT_DOUBLE_EQ(dialog.getFloatValue(10), 0.75);
    EXPECT_DOUBLE_EQ(dialog.getFloatValue(32), 850000.0);
    ASSERT_NE(dialog.findValue(33), nullptr);

    type(33, "1200.5");
    EXPECT_FALSE(dialog.findValue(33)->isValid());
    dialog.open();
    type(33, "1150");
    type(31, "999999");
    EXPECT_TRUE(dialog.findValue(31)->isValid()) << "the other fields take up to 1000000";
    accept();
    EXPECT_DOUBLE_EQ(params[P::cUBAUMax], 1150.0);
    EXPECT_DOUBLE_EQ(params[P::cUdMax], 999999.0);
    EXPECT_DOUBLE_EQ(params[P::cKExp], 0.75);
    EXPECT_NE(shownText().find("Параметрыизменены"), std::string::npos);
}

// The fields show two decimals: cKIarmTotal's 0.004 shows as 0.00, which must not replace it.
TEST_F(RegulParams, EnterKeepsTheExactValueOfAFieldLeftAsShown) {
    dialog.open();
    type(14, "3");
    accept();
    EXPECT_DOUBLE_EQ(params[P::cDeltaUp], 3.0);
    EXPECT_DOUBLE_EQ(params[P::cKIarmTotal], 0.004);
    EXPECT_DOUBLE_EQ(params[P::cKIarmStart], 10.001);
}

TEST_F(RegulParams, SavingWritesAllSeventeenKeysAndLoadingChangesOnlyThoseTheFileHas) {
    put(paramPath(), "");
    params.set(P::cKFt, 0.00002);
    ui::saveRegulParamsAction(params);
    EXPECT_NE(shownText().find("Параметрысохранены"), std::string::npos);
    CIniFile file(std::string(condevs::kParamFile));
    ASSERT_TRUE(file.read());
    for (int i = 0; i < P::kCount; ++i)
        EXPECT_TRUE(file.contains(condevs::kParamSection, params.paramName(i))) << params.paramName(i);
    EXPECT_DOUBLE_EQ(file.getDouble(condevs::kParamSection, "cKFt", 0.0), 0.00002);

    // Both copies, so that the older one cannot stand in.
    for (int copy : {1, 2}) put(paramPath(copy), "[TractionReg]\r\ncDeltaUp=3.5\r\n");
    params.set(P::cUdMax, 700.0);
    ui().closePopup();
    ui::loadRegulParamsAction(params);
    EXPECT_NE(shownText().find("Параметрывосстан-ы"), std::string::npos);
    EXPECT_DOUBLE_EQ(params[P::cDeltaUp], 3.5);
    EXPECT_DOUBLE_EQ(params[P::cUdMax], 700.0);
}

TEST_F(RegulParams, AMissingFileIsAFailedLoadThatChangesNothing) {
    ASSERT_FALSE(platform::fs::exists(paramPath()));
    params.set(P::cDeltaUp, 7.0);
    ui::loadRegulParamsAction(params);
    EXPECT_NE(shownText().find("Неудалось"), std::string::npos);
    EXPECT_NE(shownText().find("считатьпараметры"), std::string::npos);
    EXPECT_DOUBLE_EQ(params[P::cDeltaUp], 7.0);
    EXPECT_FALSE(platform::fs::exists(paramPath())) << "no file is written";
}

}  // namespace
