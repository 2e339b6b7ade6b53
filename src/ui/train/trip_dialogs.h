#pragma once
/// The dialogs of the trip and of the own train: the driver's table number, the train number, the locomotive number,
/// the PIN of the driver's card, the number of locomotive sections and the composition type. Each fills its field
/// when it opens, checks it through the field's range and stores it on confirmation with a popup. A table or train
/// number that the safety device supplies cannot be overwritten here. User-interface task only.
#include <memory>
#include <string>
#include <string_view>

#include "ui/core/dialog.h"

namespace ui {

/// A language text with one integer conversion ("%d", "%5d", ...) in which the number is put; the text is never used
/// as a format, so other '%' sequences stay as they are ("%%" gives '%').
std::string putNumber(std::string_view text, long long number);

/// A number kept by the kernel, with the mark that it came from the safety device.
class CNumberDlg : public CUIMultyValueDialog {
public:
    struct Kind {
        std::string_view mask;          ///< code page 1251
        int max;                        ///< the field's range is 0 ... max
        std::int32_t fromKlubText;      ///< language text shown while the device supplies the number; 0: no such mark
        std::string_view confirmation;  ///< the popup's text
        int (*get)();
        void (*set)(int);
        bool (*fromKlub)();
    };
    CNumberDlg(std::string_view title, const Kind& kind, std::uint8_t mask = kDriverMode);

    void open() override;
    void accept() override;
    std::string getText() override;

private:
    const Kind& _kind;
};

std::unique_ptr<CUIMultyValueDialog> makePersonnelNumberDlg(std::string_view title);
std::unique_ptr<CUIMultyValueDialog> makeTrainNumberDlg(std::string_view title);
/// @param mask  user modes in which the dialog exists, as the menu that makes it gives
std::unique_ptr<CUIMultyValueDialog> makeLocoNumberDlg(std::string_view title, std::uint8_t mask);

class CSectionCountDlg : public CUIMultyValueDialog {
public:
    explicit CSectionCountDlg(std::string_view title);
    void open() override;
    void accept() override;
};

/// The composition type of the train of a mode; its menu line names the type.
class CCompositionTypeDlg : public CUIMultyValueDialog {
public:
    CCompositionTypeDlg(std::string_view title, int mode);
    void open() override;
    void accept() override;
    std::string getTitle() override;

private:
    int _mode;
};

/// Shows what the card reader reports and hands it the PIN. Without a reader it acts as with no card.
class CPinCodeDlg : public CUIMultyValueDialog {
public:
    /// What the dialog asks of the card reader.
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual std::string stateText() = 0;
        virtual bool isCardPresent() = 0;
        virtual bool isPinRequested() = 0;
        /// The prompt with the field "@1^8"; sets *promptShown.
        virtual std::string pinPromptText(bool* promptShown) = 0;
        /// The digits typed; the reader answers later.
        virtual void enterPinCode(const std::string& digits) = 0;
        virtual bool isPinAccepted() = 0;
        virtual bool isPinRejected() = 0;
        virtual std::string diagnosticsText() = 0;
    };
    /// The reader the dialog talks to; null without one.
    using ReaderLookup = Reader* (*)();
    /// The driver layer's card reader.
    static Reader* cardReader();

    explicit CPinCodeDlg(std::string_view title, ReaderLookup reader = cardReader);
    void open() override;
    void accept() override {}
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;

private:
    void _forget();

    ReaderLookup _reader;
    bool _promptShown = false;
    bool _processing = false;
    bool _confirmed = false;
    bool _dotsToggle = false;
    double _confirmedAt = 0.0;  // program time, s
};

}  // namespace ui
