// The GPS correction settings dialog: it opens on the correction's settings, a negative addition shown above
// 10000; it stores what is accepted and writes section "GPS"; switching the correction on is refused while the
// route has no GPS correction points.
#include <gtest/gtest.h>

#include "kernel/settings/ini_file.h"
#include "sensors/positioning/gps_correction.h"
#include "support/own_process.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/gps_settings_dlg.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(GpsSettings);

namespace {

class GpsSettings : public kelvo::test::DialogFixture<ui::CGpsSettingsDlg> {
protected:
    GpsSettings() : DialogFixture("Настройки") {}
    static gpscorr::Params sample() {
        return {.GpsCorrOn = 0,
                .MaxDelta = 480,
                .MinDelta = 10,
                .PointsOn10km = 5,
                .Accuracy = 50,
                .Addition = -50,
                .DebugLevel = 8,
                .Flags = 0x100};
    }
};

TEST_F(GpsSettings, ItOpensOnTheSettingsWithANegativeAdditionAbove10000) {
    gpscorr::setParams(sample(), false);
    dialog.open();
    const int expected[] = {0, 480, 10, 5, 50, 10050, 8, 0x100};
    for (std::uint16_t id = 1; id <= 8; ++id) EXPECT_EQ(dialog.getIntValue(id), expected[id - 1]) << "field " << id;
}

TEST_F(GpsSettings, AcceptedValuesAreTakenOverAndWritten) {
    gpscorr::setParams(sample(), false);
    // (typed addition, addition taken over)
    for (const auto& [typed, addition] : {std::pair{10050, -50}, {10000, 10000}, {120, 120}}) {
        dialog.open();
        typeInto(2, 300);
        typeInto(6, typed);
        accept();
        EXPECT_TRUE(says("Параметры GPS коррекции сохранены")) << typed;
        const gpscorr::Params p = gpscorr::params();
        EXPECT_EQ(p.Addition, addition) << typed;
        EXPECT_EQ(p.MaxDelta, 300);
        EXPECT_EQ(p.Flags, 0x100);
        EXPECT_EQ(kernel::mainSettings().getInt("GPS", "Addition", -1), typed) << "stored as the field shows it";
        EXPECT_EQ(kernel::mainSettings().getInt("GPS", "MaxDelta", -1), 300);
        dialog.open();
        EXPECT_EQ(dialog.getIntValue(6), typed) << "shown again as typed";
    }
}

TEST_F(GpsSettings, SwitchingOnWithoutCorrectionPointsStoresNothing) {
    gpscorr::setParams(sample(), false);
    dialog.open();
    typeInto(1, 1);
    typeInto(2, 300);
    accept();
    EXPECT_TRUE(says("В БД нет данных по GPS коррекции"));
    EXPECT_EQ(gpscorr::params(), sample());
    EXPECT_EQ(kernel::mainSettings().getInt("GPS", "MaxDelta", -1), -1);
}

TEST_F(GpsSettings, AValueBeyondItsFieldIsRefused) {
    gpscorr::setParams(sample(), false);
    dialog.open();
    typeInto(3, 501);
    accept();
    EXPECT_EQ(gpscorr::params().MinDelta, 10);
    EXPECT_TRUE(says("Недопустимое значение"));
}

}  // namespace
