#pragma once
/// The driver's card reader as the interface sees it: the card's state, the PIN prompt and the reader's answer to a
/// PIN. The unit publishes itself once it is built; until then, and without a reader, `instance` is null and the
/// interface acts as with no card. The unit's own lock guards what it reports; any thread may ask.
#include <string>

class MecCard {
public:
    virtual ~MecCard() = default;

    /// The reader built by the driver layer; null without one.
    static MecCard* instance();
    /// Publishes the reader (null withdraws it).
    static void publish(MecCard* card);

    /// The card's state, one line ending in a newline, or empty.
    virtual std::string stateText() = 0;
    virtual bool isCardPresent() = 0;
    /// The reader waits for a PIN.
    virtual bool isPinRequested() = 0;
    /// The prompt with the field "@1^8"; sets *promptShown.
    virtual std::string pinPromptText(bool* promptShown) = 0;
    /// Hands the typed digits to the reader, which answers later; the digits are never logged.
    virtual void enterPinCode(const std::string& digits) = 0;
    virtual bool isPinAccepted() = 0;
    virtual bool isPinRejected() = 0;
    virtual std::string diagnosticsText() = 0;
};
