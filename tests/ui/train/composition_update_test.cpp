// The main composition parameters: the checks between the figures, the speeds, the master's two columns and the
// confirmation of a received composition.
#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "storage/limits/vlims.h"
#include "train_fixture.h"
#include "ui/train/composition_update_dlg.h"

namespace {

using kelvo::test::TrainScreens;
using ui::Key;
using util::cp1251::fromUtf8;

class CompositionUpdate : public TrainScreens {
protected:
    void SetUp() override {
        TrainScreens::SetUp();
        ASSERT_TRUE(own().ReInit(10, 10, 500, 6, 0, 40, true));
    }
    static CTrain& own() { return integrator::train::single(); }
    /// Types the figures into the fields in their order, then confirms.
    static void enter(ui::CCompositionUpdateDlg& dialog, std::initializer_list<int> figures) {
        open(dialog);
        ui().closePopup();
        for (const int figure : figures) {
            type(figure);
            press(Key::Enter2);
        }
        press(Key::Enter);
    }
};

TEST_F(CompositionUpdate, ContradictingFiguresAreRefusedWholeWithTheLastApplicableText) {
    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    const struct {
        std::initializer_list<int> figures;  // wagons, length, mass, axles, brakes cut out
        const char* refusal;
    } cases[] = {
        {{10, 10, 500, 81, 0}, "Проверьте колич. вагонов и осей"},
        {{10, 10, 500, 81, 11}, "Проверьте колич.ваг. и ваг.без торм."},
    };
    for (const auto& c : cases) {
        enter(dialog, c.figures);
        EXPECT_TRUE(shows("Изменения отменены!")) << c.refusal;
        EXPECT_TRUE(shows(c.refusal)) << shown();
        EXPECT_EQ(own().getAxes(), 40);
    }
    ui().closePopup();
    ui().paint();
    EXPECT_TRUE(shows("Осей:0081!")) << "the row at fault stays marked: " << shown();

    enter(dialog, {10, 10, 500, 80, 0});
    EXPECT_TRUE(shows("изменения сохранены!"));
    EXPECT_EQ(own().getAxes(), 80);
}

TEST_F(CompositionUpdate, ThePermittedSpeedHasItsRangeAndAloneOnlyChangesTheSpeed) {
    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    enter(dialog, {10, 10, 500, 40, 0, 91});
    EXPECT_TRUE(shows("Недопустимое значение"));
    enter(dialog, {10, 10, 500, 40, 0, 50});
    EXPECT_TRUE(shows("Изменение скорости")) << shown();
    EXPECT_NEAR(storage::vlims::getMaxVLim() * 3.6, 50.0, 1e-9);
    EXPECT_EQ(own().getCoachCount(), 10);
}

TEST_F(CompositionUpdate, TheMasterComparesItsPartWithTheCoupledTrainColumnByColumn) {
    rt::setMaster();
    ASSERT_TRUE(integrator::train::main().ReInit(25, 25, 1000, 6, 0, 100, true));
    ui::CCompositionUpdateDlg dialog(fromUtf8("Осн.параметры..."), 0);
    open(dialog);
    // Key 10 goes across: own wagons, coupled wagons, own length, ...
    const std::uint16_t order[] = {8, 2, 9, 3, 10, 4, 11, 5, 12, 6, 1};
    for (const std::uint16_t id : order) {
        press(Key::Enter2);
        EXPECT_EQ(dialog.selectedId(), id);
    }
    press(Key::Back2);
    EXPECT_EQ(dialog.selectedId(), 6) << "key 9 goes back";
    press(Key::Enter2);

    type(30);
    press(Key::Enter);
    // A part longer than the whole also leaves the slave's part with fewer wagons than axles and brakes cut out.
    EXPECT_TRUE(shows("Изменения отменены!"));
    EXPECT_TRUE(shows("Проверьте колич.ваг. и ваг.без торм."));
    ui().closePopup();
    ui().paint();
    EXPECT_TRUE(shows("Вагонов:030!/025")) << shown();
    EXPECT_EQ(own().getCoachCount(), 10);
}

TEST_F(CompositionUpdate, AConfirmationOfAReceivedCompositionNeedsAnAcceptedApply) {
    rt::setMaster();
    controller::setTrainDataState(4);
    ui::CUIScreen parent("Состав РТ");
    ui::CCompositionUpdateDlg dialog(fromUtf8("Корректировка парам. ведущего"), 2);
    dialog.setParent(&parent);
    open(dialog);
    EXPECT_TRUE(controller::isTrainEditing()) << "the first paint opens the editing";
    EXPECT_TRUE(shows("Составы успешно")) << shown();
    // Nothing was received, so an own part of 10 wagons cannot be part of it.
    press(Key::Enter);
    EXPECT_TRUE(shows("Изменения отменены!"));
    EXPECT_FALSE(shows("Обновл.состава принято"));
    EXPECT_EQ(ui().current(), &dialog);
    EXPECT_TRUE(controller::isTrainEditing());
    dialog.setParent(nullptr);
}

}  // namespace
