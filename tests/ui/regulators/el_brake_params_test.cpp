// The electric brake's parameter editor in the service menus: only the service mode reaches it; its load reaches
// the values the brake reads, and a missing file changes nothing and says so; its save writes the brake's 19 keys
// and leaves the regulator's keys of the same section; the dialog shows the speeds in km/h and stores m/s.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brake/director/brake_inputs.h"
#include "condevs/params/named_params.h"
#include "kernel/files/file_faults.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "platform/simulation.h"
#include "support/own_process.h"
#include "ui/menu_fixture.h"
#include "ui/menus/builders.h"
#include "ui/regulators/el_brake_params_menu.h"
#include "ui/regulators/params_fixture.h"

// The tests change the system's parameter sets: a process of their own.
KELVO_TEST_IN_OWN_PROCESS(ElBrakeParamsMenu);
KELVO_TEST_IN_OWN_PROCESS(ElBrakeParamsOnAFullDisk);

namespace {

using kelvo::test::paramPath;
using kelvo::test::shownText;
using P = condevs::ElBrakeParams;

class ElBrakeParamsMenu : public kelvo::test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        lang::loadDefault();
    }
    /// The editor's menu under "Настройка", "Параметры", "Тяга".
    static ui::CUIScreen& editorMenu() {
        return line(line(line(line(main(), "Настройка"), "Параметры"), "Тяга"), "НАСТР. ЭЛ.ТОРМ");
    }
    /// Both copies, so that the older one cannot stand in.
    void putParams(std::string_view text) const {
        for (int copy : {1, 2}) put(paramPath(copy), text);
    }
};

TEST_F(ElBrakeParamsMenu, OnlyTheServiceModeOffersTheEditor) {
    ui::createMainMenu();
    const ui::CUIScreen& traction = line(line(line(main(), "Настройка"), "Параметры"), "Тяга");
    for (const auto& [mode, offered] :
         {std::pair{ui::kServiceMode, true}, {ui::kDriverMode, false}, {ui::kExtendedMode, false}}) {
        ui::UserInterface::setMode(mode);
        const std::vector<std::string> shownLines = lines(traction);
        EXPECT_EQ(std::find(shownLines.begin(), shownLines.end(), "НАСТР. ЭЛ.ТОРМ") != shownLines.end(), offered)
            << "mode " << int{mode};
    }
    ui::UserInterface::setMode(ui::kServiceMode);
    EXPECT_EQ(lines(editorMenu()), (std::vector<std::string>{"Настр.эл.торм", "Загрузить парам.", "Сохранить парам."}));
}

TEST_F(ElBrakeParamsMenu, ALoadedForceIsTheOneTheElectricBrakeUsesAndShowsInTheEditor) {
    ui::createMainMenu();
    ui::UserInterface::setMode(ui::kServiceMode);
    putParams("[TractionReg]\r\ncDeltaUp=3.5\r\nFtMin=25000\r\n");
    ASSERT_DOUBLE_EQ(brake::systemBrakeInputs().elBrake().FtMin, 30000.0) << "the default until the staff load";

    line(editorMenu(), "Загрузить парам.").execute();
    EXPECT_NE(shownText().find("Параметрывосстан-ы"), std::string::npos);
    EXPECT_DOUBLE_EQ(brake::systemBrakeInputs().elBrake().FtMin, 25000.0);
    EXPECT_DOUBLE_EQ(brake::systemBrakeInputs().elBrake().T_PT, 20.0) << "a key the file lacks keeps its value";
    EXPECT_DOUBLE_EQ(condevs::tractionRegParams()[condevs::TractionRegParams::cDeltaUp], 2.0)
        << "the regulator's set is not the brake's";

    auto& editor = dynamic_cast<ui::CUIMultyValueDialog&>(line(editorMenu(), "Настр.эл.торм"));
    editor.open();
    EXPECT_DOUBLE_EQ(editor.getFloatValue(10), 25000.0);
}

TEST_F(ElBrakeParamsMenu, AFailedLoadSaysSoAndChangesNothing) {
    ui::createMainMenu();
    ui::UserInterface::setMode(ui::kServiceMode);
    ASSERT_FALSE(platform::fs::exists(paramPath()));
    condevs::elBrakeParams().set(P::FtMin, 27000.0);
    line(editorMenu(), "Загрузить парам.").execute();
    EXPECT_NE(shownText().find("Неудалось"), std::string::npos);
    EXPECT_NE(shownText().find("считатьпараметры"), std::string::npos);
    EXPECT_DOUBLE_EQ(brake::systemBrakeInputs().elBrake().FtMin, 27000.0);
    EXPECT_FALSE(platform::fs::exists(paramPath())) << "no file is written";
}

// A full disk refuses the write-back that adds the keys the file lacks, not the read: the file's values are taken
// and the engineer is told so, the refused write is told as every kept file's is, and it is written once the disk
// takes writes again.
class ElBrakeParamsOnAFullDisk : public ElBrakeParamsMenu {
protected:
    void SetUp() override {
        ElBrakeParamsMenu::SetUp();
        kernel::clearFileFaults();
        theDWriter().start();
    }
    void TearDown() override {
        platform::sim::setFileFault({});
        theDWriter().stop();
        theDWriter().join(-1);
        kernel::clearFileFaults();
        ElBrakeParamsMenu::TearDown();
    }
};

TEST_F(ElBrakeParamsOnAFullDisk, ALoadTakesTheFilesValuesAndTheFileIsWrittenOnceTheDiskHasRoom) {
    ui::createMainMenu();
    ui::UserInterface::setMode(ui::kServiceMode);
    putParams("[TractionReg]\r\nFtMin=25000\r\nV_SP_P=0\r\n");
    condevs::elBrakeParams().set(P::V_SP_P, 30.0 / 3.6);
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);

    line(editorMenu(), "Загрузить парам.").execute();
    EXPECT_NE(shownText().find("Параметрывосстан-ы"), std::string::npos) << shownText();
    EXPECT_EQ(condevs::elBrakeParams()[P::V_SP_P], 0.0) << "the file's value";
    EXPECT_EQ(condevs::elBrakeParams()[P::FtMin], 25000.0);
    const auto failing = kernel::failingWrites();
    ASSERT_EQ(failing.size(), 1u) << "the refused write is told";
    EXPECT_TRUE(failing[0].file.ends_with("_param_reg.swp")) << failing[0].file;

    os::delay(2 * DWriter::writeDelay);
    EXPECT_EQ(kernel::failingWrites().size(), 1u) << "tried again while the disk is full";
    platform::sim::setFileFault({});
    os::delay(2 * DWriter::writeDelay);
    CIniFile file(std::string(condevs::kParamFile));
    ASSERT_TRUE(file.read());
    EXPECT_DOUBLE_EQ(file.getDouble(condevs::kParamSection, "T_PT", -1.0), 20.0) << "the key the file lacked";
    EXPECT_DOUBLE_EQ(file.getDouble(condevs::kParamSection, "FtMin", -1.0), 25000.0);
    EXPECT_TRUE(kernel::failingWrites().empty()) << "the write error ends";
    EXPECT_EQ(theDWriter().pending(), 0u);
}

TEST_F(ElBrakeParamsMenu, SavingWritesTheBrakesNineteenKeysAndLeavesTheRegulatorsSeventeen) {
    ui::createMainMenu();
    ui::UserInterface::setMode(ui::kServiceMode);
    // The regulator's keys hold values its set in memory does not, so that writing that set would show.
    const condevs::TractionRegParams& regulator = condevs::tractionRegParams();
    std::string text = "[TractionReg]\r\n";
    for (int i = 0; i < condevs::TractionRegParams::kCount; ++i)
        text += regulator.paramName(i) + "=" + std::to_string(100 + i) + "\r\n";
    putParams(text + "[Other]\r\nkey=1\r\n");
    condevs::elBrakeParams().set(P::FtMin, 26000.0);

    line(editorMenu(), "Сохранить парам.").execute();
    EXPECT_NE(shownText().find("Параметрысохранены"), std::string::npos);
    CIniFile file(std::string(condevs::kParamFile));
    ASSERT_TRUE(file.read());
    const condevs::ElBrakeParams& brakeSet = condevs::elBrakeParams();
    // The file keeps six significant digits.
    for (int i = 0; i < P::kCount; ++i)
        EXPECT_NEAR(file.getDouble(condevs::kParamSection, brakeSet.paramName(i), -1.0), brakeSet.get(i),
                    1e-5 * std::max(1.0, brakeSet.get(i)))
            << brakeSet.paramName(i);
    EXPECT_DOUBLE_EQ(file.getDouble(condevs::kParamSection, "FtMin", 0.0), 26000.0);
    for (int i = 0; i < condevs::TractionRegParams::kCount; ++i)
        EXPECT_DOUBLE_EQ(file.getDouble(condevs::kParamSection, regulator.paramName(i), -1.0), 100.0 + i)
            << regulator.paramName(i);
    EXPECT_EQ(file.getInt("Other", "key", 0), 1);
}

// The dialog over a set of its own.
class ElBrakeParamsDialog : public kelvo::test::ParamsDialogFixture<P, ui::CElBrakeParamsDlg> {
protected:
    ElBrakeParamsDialog() : ParamsDialogFixture("Настр.эл.торм") {}
};

TEST_F(ElBrakeParamsDialog, ShowsEveryValueWithTheSpeedsInKmhAndStoresAnEnteredSpeedInMetresPerSecond) {
    dialog.open();
    ASSERT_EQ(dialog.values().size(), std::size_t{P::kCount});
    for (const auto& [id, expected] : {std::pair{10, 30000.0}, {14, 20.0}, {22, 150.0}, {31, 300.0}})
        EXPECT_DOUBLE_EQ(dialog.getFloatValue(static_cast<std::uint16_t>(id)), expected) << "field " << id;
    EXPECT_DOUBLE_EQ(dialog.getFloatValue(43), 0.1) << "V_MIN, km/h";
    EXPECT_DOUBLE_EQ(dialog.getFloatValue(44), 120.0) << "V_MAX, km/h";
    EXPECT_NE(dialog.getText().find("V_S_SP   :@40^9 \n"), std::string::npos);

    type(40, "45");
    type(10, "25000");
    accept();
    EXPECT_DOUBLE_EQ(params[P::V_S_SP], 12.5) << "45 km/h";
    EXPECT_DOUBLE_EQ(params[P::FtMin], 25000.0);
    EXPECT_DOUBLE_EQ(params[P::V_MAX], 33.333) << "a field left as shown keeps its exact value";
}

}  // namespace
