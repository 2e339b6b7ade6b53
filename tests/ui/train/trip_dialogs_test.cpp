// The trip and train parameter dialogs: numbers kept by the kernel, the safety device's numbers, the section count,
// the composition type and the card PIN.
#include "ui/train/trip_dialogs.h"

#include <sstream>

#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "kernel/logs/log_registry.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "platform/clock.h"
#include "platform/simulation.h"
#include "train_fixture.h"

namespace {

using kelvo::test::TrainScreens;
using ui::Key;
using util::cp1251::fromUtf8;

// Each text is filled with 42. The first decimal conversion keeps its flags and width, so "%5d"
// gives three blanks and 42, while "%-4d" and "%05d" after it stay as text. "%s", "%n" and "%x"
// are passed over untouched, "%%" shrinks to one percent sign, and a lone percent sign at the end
// is kept.
TEST(PutNumber, OnlyTheFirstIntegerConversionTakesTheNumberAndNothingElseIsFormatted) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Номер %d", "Номер 42"},
        {"[%5d] [%-4d] [%05d]", "[   42] [%-4d] [%05d]"},
        {"%s %n %x 100%% %d", "%s %n %x 100% 42"},
        {"%ld и %d", "42 и %d"},
        {"без номера", "без номера"},
        {"конец %", "конец %"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::putNumber(c.text, 42), c.expected) << c.text;
}

// Tries both sides of the upper limit: 13000 is refused and leaves the kernel's number alone,
// 12999 is stored.
TEST_F(TrainScreens, ATrainNumberIsStoredWithinItsRangeAndSavedWithTheSettings) {
    auto dialog = ui::makeTrainNumberDlg(fromUtf8("Номер поезда"));
    open(*dialog);
    type(13000);
    press(Key::Enter);
    EXPECT_TRUE(shows("Недопустимое значение"));
    EXPECT_NE(kernel::getTrainNumber(), 13000);
    // shown() includes popups, so the refusal is closed before the next answer is looked for.
    ui().closePopup();

    type(12999);
    press(Key::Enter);
    EXPECT_TRUE(shows("Номер поезда изменен"));
    EXPECT_EQ(kernel::getTrainNumber(), 12999);
    // The default of 0 makes a missing settings entry fail here instead of passing for the stored
    // number.
    EXPECT_EQ(kernel::mainSettings().getInt("Trail", "TrainNumber", 0), 12999);
}

// The flag, not the number, decides how the dialog behaves. While it is set, the digits and Enter
// change nothing and raise no popup.
TEST_F(TrainScreens, ANumberFromTheSafetyDeviceIsShownThroughItsTextAndCannotBeChanged) {
    kernel::setTableNumber(4711);
    kernel::tableNumberFromKlub().set(true);
    auto dialog = ui::makePersonnelNumberDlg(fromUtf8("Табельный номер"));
    open(*dialog);
    EXPECT_TRUE(shows("задан КЛУБ-У: 4711")) << shown();
    type(1234);
    press(Key::Enter);
    EXPECT_EQ(kernel::getTableNumber(), 4711);
    EXPECT_FALSE(ui().hasPopup());

    // The dialog follows the flag at its next paint and need not be opened again.
    kernel::tableNumberFromKlub().set(false);
    ui().paint();
    EXPECT_TRUE(shows("Табельный номер:")) << "the entry mask returns";
}

// The expected weights rest on a locomotive that starts with two sections of 96000 each. The
// fixture's TearDown puts the count back, so the 3 entered here does not reach the next test.
TEST_F(TrainScreens, ANewSectionCountReshapesTheLocomotiveAndTheSameOneOnlyWritesTheSettings) {
    CTrain& own = integrator::train::single();
    ui::CSectionCountDlg dialog(fromUtf8("СМЕТ"));
    open(dialog);
    // Enters the count already in force: the dialog still confirms and writes, and the weight
    // stays at 2 * 96000 = 192000.
    type(controller::amountLocoSections());
    press(Key::Enter);
    EXPECT_TRUE(shows("Количество секций изменено и записано"));
    EXPECT_DOUBLE_EQ(own.getLoco().getWeight(), 2 * 96000.0);

    ui().closePopup();
    type(3);
    press(Key::Enter);
    EXPECT_EQ(controller::amountLocoSections(), 3);
    EXPECT_DOUBLE_EQ(own.getLoco().getWeight(), 3 * 96000.0);
    // One above the highest count allowed, so the 3 entered before must survive.
    type(7);
    press(Key::Enter);
    EXPECT_EQ(controller::amountLocoSections(), 3) << "1 ... 6 sections";
}

TEST_F(TrainScreens, ASectionCountIsToldAsWrittenOnlyOnceTheSettingsAreOnTheDisk) {
    ui::CSectionCountDlg dialog(fromUtf8("СМЕТ"));
    // The fault is set before the dialog opens, so the first confirmed count already meets a full
    // disk.
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);
    open(dialog);
    type(3);
    press(Key::Enter);
    EXPECT_TRUE(shows("Изменения не сохранены!")) << shown();
    EXPECT_FALSE(shows("Количество секций изменено и записано"));

    // A default FileFault lifts the full disk. The same dialog must then report success, so an
    // earlier failure does not stick to it.
    platform::sim::setFileFault({});
    ui().closePopup();
    type(4);
    press(Key::Enter);
    EXPECT_TRUE(shows("Количество секций изменено и записано")) << shown();
}

// The trailing dots of the given title give way to a colon and the short name of the current type,
// and the title changes with the type.
TEST_F(TrainScreens, TheCompositionTypeNamesItselfInItsMenuLine) {
    ui::CCompositionTypeDlg dialog(fromUtf8("Тип состава..."), 0);
    EXPECT_EQ(util::cp1251::toUtf8(dialog.getTitle()), "Тип состава:груж");
    open(dialog);
    // The driver counts types from 1 and the train stores them from 0: 3 typed becomes 2. The 4
    // typed later is outside the range and leaves that 2 in place.
    type(3);
    press(Key::Enter);
    EXPECT_TRUE(shows("параметры изменены"));
    EXPECT_EQ(integrator::train::single().trainType(), 2);
    EXPECT_EQ(util::cp1251::toUtf8(dialog.getTitle()), "Тип состава:пржЦ");
    type(4);
    press(Key::Enter);
    EXPECT_EQ(integrator::train::single().trainType(), 2);
}

/// A card reader that answers as the test sets it.
class FakeCard : public ui::CPinCodeDlg::Reader {
public:
    std::string stateText() override { return present ? "" : fromUtf8("Установите карту\n"); }
    bool isCardPresent() override { return present; }
    // Follows the same flag as the card's presence, so an inserted card asks for its PIN at once.
    bool isPinRequested() override { return present; }
    std::string pinPromptText(bool* promptShown) override {
        *promptShown = true;
        // The field in this prompt is painted as eight dashes, and its digits are read back in the
        // tests as value 1 of the dialog.
        return fromUtf8("Введите пин-код: \n     @1^8 \n");
    }
    // Only records the digits. Acceptance is a separate flag, which lets a test look at the dialog
    // while the check is still running.
    void enterPinCode(const std::string& digits) override { entered = digits; }
    bool isPinAccepted() override { return accepted; }
    bool isPinRejected() override { return false; }
    std::string diagnosticsText() override { return {}; }

    bool present = false;
    bool accepted = false;
    std::string entered;
};

// The dialog is built without its reader argument. The digit must not land in the field, and Enter
// must raise no popup.
TEST_F(TrainScreens, WithoutAReaderThePinDialogActsAsWithNoCardAndSwallowsTheEntryKeys) {
    ui::CPinCodeDlg dialog(fromUtf8("Пин-код"));
    open(dialog);
    press(Key::Digit1);
    press(Key::Enter);
    EXPECT_FALSE(ui().hasPopup());
    EXPECT_EQ(dialog.getStringValue(1), "");
}

TEST_F(TrainScreens, APinGoesToTheReaderUnloggedAndItsAcceptanceShowsForFiveSeconds) {
    std::ostringstream log;
    logs::CLogRegistry::instance().addSink(log, false);
    // Static storage lets the lambda below use the card without capturing it; the assignment that
    // follows gives each run a fresh state.
    static FakeCard card;
    card = FakeCard{};  // the reader of an earlier run of this test
    ui::CPinCodeDlg dialog(fromUtf8("Пин-код"), [] { return static_cast<ui::CPinCodeDlg::Reader*>(&card); });
    open(dialog);
    EXPECT_TRUE(shows("Установите карту"));
    card.present = true;
    // The dialog asks the reader while painting, so a change of the card's state shows without a
    // key.
    ui().paint();
    EXPECT_TRUE(shows("Введите пин-код:--------"));
    for (const Key k : {Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4}) press(k);
    // Four of the eight places are filled, and they show as stars, not digits.
    EXPECT_TRUE(shows("****----"));
    press(Key::Enter);
    EXPECT_EQ(card.entered, "1234");
    EXPECT_TRUE(shows("Подтверждение пин-кода"));
    ui().closePopup();
    press(Key::Digit9);
    EXPECT_EQ(dialog.getStringValue(1), "") << "keys are dead while the reader checks";

    card.accepted = true;
    ui().paint();
    EXPECT_TRUE(shows("Пин-код подтвержден"));
    // Half a second more than the five seconds the confirmation stands; two paints are then
    // allowed for it to go.
    platform::sleepMs(5500);
    ui().paint();
    ui().paint();
    EXPECT_FALSE(shows("Пин-код подтвержден"));

    card.present = false;
    ui().paint();
    press(Key::Digit1);
    EXPECT_EQ(dialog.getStringValue(1), "") << "a pulled card forgets the prompt";
    // The prompt has to be in the log. That proves the sink was receiving, so the missing digits
    // in the next check mean something.
    EXPECT_NE(log.str().find("Enter pin-code:"), std::string::npos);
    EXPECT_EQ(log.str().find("1234"), std::string::npos);
    // The sink is a local stream and must leave the registry before it is destroyed. The checks
    // above are EXPECTs for that reason's sake: a failing ASSERT would return early and skip this
    // line.
    logs::CLogRegistry::instance().removeSink(log);
}

}  // namespace
