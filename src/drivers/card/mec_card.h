#pragma once
/// The driver's card reader on the main link: keeps the card and PIN states that the reader reports ("CARD_MEC"),
/// assembles the driver's identity from its driver-data frames ("DRIVER_CARD_MEC"), and sends the PIN that the driver
/// types ("PIN_CODE_CARD") once a second while the reader asks for one. The reader checks the PIN; the system only
/// passes it on and never logs it. The texts and tests are those of the PIN dialog.
///
/// Threads: receptions on the CAN receive thread, the sending on the reader's own thread ("MecCard"), the PIN entry,
/// texts and tests on the user interface's. `_lock` ("MecCard::mxSynchro") guards the states, the PIN, the identity
/// and the times; the frame assembly is the receive thread's alone.
#include <array>
#include <cstdint>
#include <string>

#include "canopen/pdo/user_pdo.h"
#include "facades/drivers.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

namespace driver {

class MecCard final : public LayerPart, public LoopProcess, public canopen::IPdoListener {
public:
    using Record = std::array<std::uint8_t, 8>;

    static constexpr std::int32_t kNoNumber = 0xFFFFFF;
    static constexpr double kSendPeriod = 1.0;   ///< s between two PIN transmissions
    static constexpr double kSilenceLimit = 30;  ///< s without "CARD_MEC" before the message times are shown

    enum CardState : std::uint8_t { NoCard = 0, CardFaulty = 1, CardBlocked = 2, CardPresent = 3 };
    enum PinState : std::uint8_t { NoPin = 0, PinRequested = 1, PinRejected = 2, PinAccepted = 3 };
    enum FrameError : std::uint8_t { FrameOk = 0, BadLength = 1, FrameOutOfOrder = 2 };

    MecCard(canopen::ICanopen& link, int priority);
    ~MecCard() override;

    void init() override;
    void publish() override { setInstance(this); }
    void enable() override { start(); }
    void stop() override;

    static MecCard* instance();
    static void setInstance(MecCard* reader);

    void onPdo(const canopen::CanObjAddr* address) override;
    /// The PIN as the driver typed it; the first 8 bytes go out, shorter ones padded with zero bytes.
    void enterPinCode(const std::string& pin);

    bool isCardInserted();
    /// A card with its crypto container is in the reader.
    bool isCardReady();
    bool isPinAccepted();
    bool isPinRejected();

    std::string cardStateText();
    std::string pinText();
    std::string personnelText();
    /// The program times of the reader's last messages, once "CARD_MEC" has stayed away for more than 30 s.
    std::string messageTimesText();

    // The names under which the PIN dialog knows these.
    std::string stateText() { return cardStateText(); }
    bool isCardPresent() { return isCardInserted(); }
    bool isPinRequested() { return isCardReady(); }
    /// The PIN text; marks the caller's flag once it holds the entry prompt.
    std::string pinPromptText(bool* shown);
    std::string diagnosticsText() { return messageTimesText(); }

protected:
    void code() override;

private:
    struct Holder {
        std::string name;
        std::int32_t number = kNoNumber;
        friend bool operator==(const Holder&, const Holder&) = default;
    };

    void _onCardByte(std::uint8_t byte);
    void _onDriverFrame(const Record& frame);
    /// Appends name bytes while some are still missing; true when the message is then complete.
    bool _append(const std::uint8_t* bytes, std::size_t count);
    void _complete();
    static std::string _noPin() { return std::string(8, '\xFF'); }

    canopen::CUserRpdo<Record> _cardRpdo;
    canopen::CUserRpdo<Record> _driverRpdo;
    canopen::CUserTpdo<Record> _pinTpdo;

    os::CMutex _lock{"MecCard::mxSynchro"};
    std::uint8_t _cardState = NoCard;
    std::uint8_t _cryptoContainer = 0;
    std::uint8_t _pinState = NoPin;
    std::uint8_t _lastCardByte = 0;
    bool _pinFirstTry = true;
    std::string _pinBuffer = _noPin();
    Holder _cardHolder;
    double _lastCardTime = 0.0;        ///< s of the program clock
    double _lastDriverDataTime = 0.0;  ///< s

    // The frame assembly: receive thread only.
    Holder _pendingHolder;
    std::uint8_t _expectedFrame = 0;
    int _remainingBytes = 0;
    std::uint8_t _frameError = FrameOk;
};

}  // namespace driver
