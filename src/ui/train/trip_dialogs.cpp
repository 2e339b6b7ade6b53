/*
 * Implements the small entry dialogs of a trip: the kernel's numbers, the section count, the
 * composition type and the card PIN. One number dialog serves three numbers through constant
 * tables of texts, limits and accessors, and steps aside while the safety device supplies the
 * number. Confirming stores the value first and then starts the save, through the kernel settings,
 * the controller settings or applyTrainChanges. The PIN dialog stores nothing: its getText follows
 * the reader's state from prompt through processing to confirmation, and MsgKey relies on the
 * flags that getText leaves behind.
 */
#include "ui/train/trip_dialogs.h"

#include <cctype>

#include "controller/settings/controller_settings.h"
#include "drivers/card/mec_card.h"
#include "facades/controller.h"
#include "integrator/train/train.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/train/train_changes.h"

namespace ui {

namespace {

constexpr std::int32_t kTableNumberFromKlubText = 5009;
constexpr std::int32_t kTrainNumberFromKlubText = 5010;
constexpr double kPinConfirmationShown = 5.0;  // s
constexpr std::uint8_t kServiceBit = 0x20;

int loco() {
    return kernel::getLocoNumber();
}
// Fills the fromKlub slot for a number without a device mark, so the 0 given as its language text
// is never looked up.
bool never() {
    return false;
}
bool tableFromKlub() {
    return kernel::tableNumberFromKlub().get();
}
bool trainFromKlub() {
    return kernel::trainNumberFromKlub().get();
}

// CNumberDlg keeps a reference to its Kind, so these tables must outlive every dialog; namespace
// scope ensures that. The limit 99999999 is the largest number the eight places of the field can
// hold.
const CNumberDlg::Kind kPersonnel{"Табельный номер: \n\n         @1^8  "_cp,
                                  99999999,
                                  kTableNumberFromKlubText,
                                  "Табельный номер изменен"_cp,
                                  kernel::getTableNumber,
                                  kernel::setTableNumber,
                                  tableFromKlub};
// The limit is tighter than the field's five places: 12999 is the last number in range, although
// 13000 would fit the width.
const CNumberDlg::Kind kTrain{"Номер поезда: \n\n         @1^5  "_cp,
                              12999,
                              kTrainNumberFromKlubText,
                              "Номер поезда изменен"_cp,
                              kernel::getTrainNumber,
                              kernel::setTrainNumber,
                              trainFromKlub};
const CNumberDlg::Kind kLoco{"Номер электровоза: \n\n         @1^6  "_cp,
                             999999,
                             0,
                             "Номер локомотива изменен"_cp,
                             loco,
                             kernel::setLocoNumber,
                             never};

}  // namespace

// Scans the text once and replaces the first integer conversion by hand, so a faulty language text
// cannot make a formatting function read missing arguments. With 42, "%5d" gives three spaces and
// 42, and "%-5d" gives 42 and three spaces; with -42, "%05d" gives -0042.
std::string putNumber(std::string_view text, long long number) {
    std::string out;
    bool done = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // flags, width, a length modifier, then the conversion
        std::size_t j = i + 1;
        // Only '-' and '0' have an effect. '+' and the space are stepped over so that the
        // conversion behind them is still found.
        bool left = false, zeros = false;
        for (; j < text.size() && (text[j] == '-' || text[j] == '0' || text[j] == '+' || text[j] == ' '); ++j) {
            left = left || text[j] == '-';
            zeros = zeros || text[j] == '0';
        }
        std::size_t width = 0;
        // Reading stops once the width reaches 100, which keeps it at 999 or less and the padding
        // small. In "%1000d" the last 0 is then no conversion letter, so the sequence stays as
        // text.
        for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && width < 100; ++j)
            width = width * 10 + static_cast<std::size_t>(text[j] - '0');
        while (j < text.size() && (text[j] == 'l' || text[j] == 'h')) ++j;
        const bool integer = j < text.size() && (text[j] == 'd' || text[j] == 'i' || text[j] == 'u');
        // Only the '%' is copied here. The loop goes on with the next character, so a second
        // conversion or an unknown one such as "%s" comes out unchanged.
        if (done || !integer) {
            out += '%';
            continue;
        }
        std::string digits = std::to_string(number);
        if (digits.size() < width) {
            const std::size_t pad = width - digits.size();
            if (left)
                digits.append(pad, ' ');
            else if (zeros)
                digits.insert(number < 0 ? 1 : 0, pad, '0');
            else
                digits.insert(0, pad, ' ');
        }
        out += digits;
        done = true;
        // Leaves i on the conversion letter; the loop's own increment then steps past it.
        i = j;
    }
    return out;
}

// ---- the numbers ----

CNumberDlg::CNumberDlg(std::string_view title, const Kind& kind, std::uint8_t mask)
    : CUIMultyValueDialog(title, 0, kind.mask, mask), _kind(kind) {}

void CNumberDlg::open() {
    setValue(std::make_unique<CUIIntValue>(1, _kind.get(), 0, _kind.max));
}

// The device mark is read on every call, so the text changes over when the device starts or stops
// supplying the number, even with the dialog already open.
std::string CNumberDlg::getText() {
    if (_kind.fromKlub()) return putNumber(lang::getString(_kind.fromKlubText), _kind.get());
    return std::string(_kind.mask);
}

// The mark is tested again here because the device may have taken the number over since the field
// was filled. Nothing is stored then, and no popup claims a change.
void CNumberDlg::accept() {
    if (_kind.fromKlub()) return;
    _kind.set(getIntValue(1));
    notify("Подтверждение"_cp, _kind.confirmation);
    kernel::saveSettingsDelayed();
}

std::unique_ptr<CUIMultyValueDialog> makePersonnelNumberDlg(std::string_view title) {
    return std::make_unique<CNumberDlg>(title, kPersonnel);
}
std::unique_ptr<CUIMultyValueDialog> makeTrainNumberDlg(std::string_view title) {
    return std::make_unique<CNumberDlg>(title, kTrain);
}
std::unique_ptr<CUIMultyValueDialog> makeLocoNumberDlg(std::string_view title, std::uint8_t mask) {
    return std::make_unique<CNumberDlg>(title, kLoco, mask);
}

// ---- sections ----

CSectionCountDlg::CSectionCountDlg(std::string_view title)
    : CUIMultyValueDialog(title, 0, "Количество секций: \n\t\t\t\t@1^1 \n"_cp) {}

void CSectionCountDlg::open() {
    setValue(std::make_unique<CUIIntValue>(1, controller::amountLocoSections(), 1, 6));
}

// The popup says the count was written, so it is passed to confirmSaved together with the file it
// depends on, not shown directly.
void CSectionCountDlg::accept() {
    controller::setAmountLocoSections(getIntValue(1));
    controller::writeSettings();
    confirmSaved({ChangedFile::Settings},
                 [] { notify("Подтверждение"_cp, "Количество секций изменено и записано"_cp); });
}

// ---- composition type ----

CCompositionTypeDlg::CCompositionTypeDlg(std::string_view title, int mode)
    : CUIMultyValueDialog(title, 0,
                          join("Тип состава:  \n "_cp, " введите тип: @1^1 \n"_cp, "\n\n \xA1", " груженный \n "_cp,
                               "\xA2", " порожн. вагоны \n "_cp, "\xA3", " порожн. цистерны \n"_cp)),
      _mode(mode) {}

std::string CCompositionTypeDlg::getTitle() {
    switch (selectTrain(_mode).trainType()) {
        case 0:
            return std::string("Тип состава:груж"_cp);
        case 1:
            return std::string("Тип состава:прж"_cp);
        case 2:
            return std::string("Тип состава:пржЦ"_cp);
        default:
            return std::string("Тип состава..."_cp);
    }
}

// Types are stored from 0 but typed from 1, in the order of the legend: stored type 2 opens as 3,
// and accept takes the 1 off again.
void CCompositionTypeDlg::open() {
    setValue(std::make_unique<CUIIntValue>(1, selectTrain(_mode).trainType() + 1, 1, 3));
}

void CCompositionTypeDlg::accept() {
    CTrain& train = selectTrain(_mode);
    const int type = getIntValue(1) - 1;
    // An unchanged type skips the save and the rebuilding of limits and curves; the popup appears
    // either way.
    if (type != train.trainType()) {
        train.setTrainType(type);
        applyTrainChanges(_mode);
    }
    notify("Хорошо"_cp, "параметры изменены"_cp);
}

// ---- PIN ----

namespace {
/// The driver layer's reader under the dialog's names.
class LayerCardReader final : public CPinCodeDlg::Reader {
public:
    explicit LayerCardReader(driver::MecCard& card) : _card(card) {}
    std::string stateText() override { return _card.stateText(); }
    bool isCardPresent() override { return _card.isCardPresent(); }
    bool isPinRequested() override { return _card.isPinRequested(); }
    std::string pinPromptText(bool* promptShown) override { return _card.pinPromptText(promptShown); }
    void enterPinCode(const std::string& digits) override { _card.enterPinCode(digits); }
    bool isPinAccepted() override { return _card.isPinAccepted(); }
    bool isPinRejected() override { return _card.isPinRejected(); }
    std::string diagnosticsText() override { return _card.diagnosticsText(); }

    driver::MecCard& card() const { return _card; }

private:
    driver::MecCard& _card;
};
}  // namespace

// Replacing the adapter destroys the former one, so a returned pointer must not be kept. The
// dialog calls the lookup anew in getText and in MsgKey.
CPinCodeDlg::Reader* CPinCodeDlg::cardReader() {
    // The reader is published once and never freed, so one adapter per reader serves every dialog.
    static std::unique_ptr<LayerCardReader> adapter;
    driver::MecCard* card = driver::MecCard::instance();
    if (card == nullptr) return nullptr;
    if (!adapter || &adapter->card() != card) adapter = std::make_unique<LayerCardReader>(*card);
    return adapter.get();
}

CPinCodeDlg::CPinCodeDlg(std::string_view title, ReaderLookup reader)
    : CUIMultyValueDialog(title, 0, {}), _reader(reader) {}

void CPinCodeDlg::open() {
    setValue(std::make_unique<CUIMaskedValue>(1, '-', 8, '*', 0, 99999999));
}

// Returns the dialog to its state before any prompt. getText can run before open has created field
// 1, hence the test before the reset.
void CPinCodeDlg::_forget() {
    _promptShown = false;
    _processing = false;
    _confirmed = false;
    if (findValue(1) != nullptr) resetMaskedValue(1);
}

std::string CPinCodeDlg::getText() {
    Reader* card = _reader != nullptr ? _reader() : nullptr;
    std::string text = card != nullptr ? card->stateText() : std::string();
    // Taking the card out drops the typed digits and a running check, so neither carries over to
    // the next card.
    if (card == nullptr || !card->isCardPresent()) {
        _forget();
    } else if (card->isPinRequested()) {
        // While a PIN is being checked the prompt is held back. A rejection only ends the
        // processing, so the next call shows the prompt again; an acceptance also starts the
        // confirmation's display time.
        if (_processing) {
            text += "Обработка пин-кода...\nОжидайте"_cp;
            text += _dotsToggle ? "...\n" : "..\n";
            _dotsToggle = !_dotsToggle;
            if (card->isPinRejected()) {
                _processing = false;
            } else if (card->isPinAccepted()) {
                _confirmedAt = os::time();
                _processing = false;
                _confirmed = true;
            }
        } else {
            text += card->pinPromptText(&_promptShown);
        }
        if (_confirmed) {
            text += "\nПин-код подтвержден\n"_cp;
            // Tested after the line is added, so the confirmation appears once more on the call
            // that ends it. Accepted at 100.0 s, it is still shown at 105.0 s, and the first call
            // after that clears the flag.
            if (os::time() - _confirmedAt > kPinConfirmationShown) _confirmed = false;
        }
    }
    if (card != nullptr && (UserInterface::getMode() & kServiceBit) != 0) text += card->diagnosticsText();
    return text;
}

// Entry keys are swallowed until getText has shown the prompt, and again while a PIN is processed,
// so a second Enter cannot send another one. The digits go to the reader before the field is
// reset. If the reader has vanished, _processing is set all the same and the next getText clears
// it through _forget.
bool CPinCodeDlg::MsgKey(UserInterface& ui, Key key) {
    const bool entryKey = key == Key::Enter || key == Key::List || isDigit(key);
    if (entryKey && (!_promptShown || _processing)) return true;
    if (key == Key::Enter) {
        if (Reader* card = _reader != nullptr ? _reader() : nullptr) card->enterPinCode(getStringValue(1));
        notify("Ожидайте"_cp, "Подтверждение пин-кода"_cp);
        _processing = true;
        resetMaskedValue(1);
        // The digits are never written to a log.
        logs::get(logs::Sim) << logs::Warn << "Enter pin-code:" << std::endl;
    }
    return CUIMultyValueDialog::MsgKey(ui, key);
}

}  // namespace ui
