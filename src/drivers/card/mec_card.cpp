#include "drivers/card/mec_card.h"

#include <algorithm>
#include <atomic>

#include "drivers/layer/stop_task.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace driver {
namespace {

constexpr std::uint8_t kServiceModeBit = 0x20;
constexpr int kMinLength = 6;    // bytes from the length byte on: number and at least two name bytes
constexpr int kMaxLength = 125;  // bytes
constexpr std::size_t kPinSize = 8;

std::atomic<MecCard*> theReader{nullptr};
// The dots of the texts that alternate; shared by every caller.
std::atomic<bool> rejectedDots{false};
std::atomic<bool> readingDots{false};

logs::CLogStream& log() {
    return logs::get(logs::Eos);
}

bool serviceMode() {
    return (ui::getMode() & kServiceModeBit) != 0;
}

}  // namespace

MecCard::MecCard(canopen::ICanopen& link, int priority)
    : LoopProcess(priority, "MecCard", 40960),
      _cardRpdo(0x14CE, canopen::kWholePdo, "CARD_MEC", &link),
      _driverRpdo(0x14CF, canopen::kWholePdo, "DRIVER_CARD_MEC", &link),
      _pinTpdo(0x18CE, canopen::kWholePdo, "PIN_CODE_CARD", &link) {}

MecCard::~MecCard() {
    stop();
    _cardRpdo.listeners().remove(this);
    _driverRpdo.listeners().remove(this);
}

void MecCard::init() {
    _cardRpdo.init();
    _driverRpdo.init();
    _pinTpdo.init();
    _cardRpdo.listeners().addUnique(this);
    _driverRpdo.listeners().addUnique(this);
}

void MecCard::stop() {
    MecCard* self = this;
    theReader.compare_exchange_strong(self, nullptr);
    stopProcess(*this);
}

MecCard* MecCard::instance() {
    return theReader.load();
}

void MecCard::setInstance(MecCard* reader) {
    theReader.store(reader);
}

void MecCard::onPdo(const canopen::CanObjAddr* address) {
    if (!address) return;
    if (address->index == _cardRpdo.address().index) {
        _onCardByte(_cardRpdo.get()[0]);
        os::Lock lock(_lock);
        _lastCardTime = os::time();
    } else if (address->index == _driverRpdo.address().index) {
        _onDriverFrame(_driverRpdo.get());
        os::Lock lock(_lock);
        _lastDriverDataTime = os::time();
    }
}

// Bits 0-1 card state, bit 2 crypto container, bits 3-4 PIN state. A repeated byte changes nothing, so a typed PIN
// survives the reader's repetitions.
void MecCard::_onCardByte(std::uint8_t byte) {
    os::Lock lock(_lock);
    if (byte == _lastCardByte) return;
    _lastCardByte = byte;
    _cardState = byte & 0x03;
    _cryptoContainer = byte >> 2 & 0x01;
    _pinState = byte >> 3 & 0x03;
    if (_cardState == NoCard) {
        _cardHolder = Holder{};
        _pinBuffer = _noPin();
        _pinFirstTry = true;
    }
    switch (_pinState) {
        case NoPin:
            _pinBuffer = _noPin();
            break;
        case PinRequested:
            break;
        case PinRejected:
            _pinFirstTry = false;
            _pinBuffer = _noPin();
            break;
        case PinAccepted:
            _pinFirstTry = true;
            _pinBuffer = _noPin();
            break;
        default:
            break;
    }
}

bool MecCard::_append(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && _remainingBytes > 0; ++i, --_remainingBytes)
        _pendingHolder.name.push_back(static_cast<char>(bytes[i]));
    return _remainingBytes == 0;
}

// Frame 0: the length counted from itself, the 24-bit number, the first three name bytes; each further frame seven
// more name bytes. A message cut short is replaced by the next frame 0.
void MecCard::_onDriverFrame(const Record& f) {
    if (f[0] == 0) {
        _frameError = FrameOk;
        if (f[1] < kMinLength || f[1] > kMaxLength) {
            _frameError = BadLength;
            log() << logs::Debug << " ERROR DATA! ASOUP_DRIVER_CARD_MEC amount_bytes: " << static_cast<char>(f[1])
                  << std::endl;
            return;
        }
        _pendingHolder = Holder{{}, f[2] | f[3] << 8 | f[4] << 16};
        _expectedFrame = 0;
        _remainingBytes = f[1] - 4;
        if (_append(&f[5], 3))
            _complete();
        else
            _expectedFrame = 1;
        return;
    }
    if (f[0] != _expectedFrame || _remainingBytes <= 0) {
        _frameError = FrameOutOfOrder;
        log() << logs::Debug << "ERORR DATA! In the message PDO invalid frame number: " << static_cast<int>(f[0])
              << " must be " << static_cast<int>(_expectedFrame) << std::endl;
        return;
    }
    if (_append(&f[1], 7))
        _complete();
    else
        ++_expectedFrame;
}

void MecCard::_complete() {
    os::Lock lock(_lock);
    if (!(_pendingHolder == _cardHolder)) _cardHolder = _pendingHolder;
}

void MecCard::enterPinCode(const std::string& pin) {
    {
        os::Lock lock(_lock);
        _pinBuffer = pin;
        if (_pinBuffer.size() < kPinSize) _pinBuffer.resize(kPinSize, '\0');
    }
    log() << logs::Debug << "enterPinCode!" << std::endl;
}

// The reader hears the PIN once a second while it asks for one, 8 x FF until the driver has typed it.
void MecCard::code() {
    os::delay(kSendPeriod);
    Record record{};
    {
        os::Lock lock(_lock);
        if (_pinState != PinRequested && _pinState != PinRejected) return;
        std::copy_n(_pinBuffer.begin(), kPinSize, record.begin());
    }
    _pinTpdo.set(record);
    log() << logs::Debug << "send ASOUP_PIN_CODE_CARD Ok!" << std::endl;
}

bool MecCard::isCardInserted() {
    os::Lock lock(_lock);
    return _cardState != NoCard;
}

bool MecCard::isCardReady() {
    os::Lock lock(_lock);
    return _cardState == CardPresent && _cryptoContainer == 1;
}

bool MecCard::isPinAccepted() {
    os::Lock lock(_lock);
    return _pinState == PinAccepted;
}

bool MecCard::isPinRejected() {
    os::Lock lock(_lock);
    return _pinState == PinRejected;
}

std::string MecCard::cardStateText() {
    std::uint8_t card = 0;
    std::uint8_t crypto = 0;
    {
        os::Lock lock(_lock);
        card = _cardState;
        crypto = _cryptoContainer;
    }
    switch (card) {
        case NoCard:
            return std::string("Установите карту\n"_cp);
        case CardFaulty:
            return std::string("Карта не исправна\n"_cp);
        case CardBlocked:
            return std::string("Карта заблокирована\n"_cp);
        default:
            break;
    }
    if (crypto == 1) return {};
    std::string text("Карта не исправна\n"_cp);
    if (serviceMode()) text += "отсутствует\nкриптоконтейнер\n"_cp;
    return text;
}

std::string MecCard::pinText() {
    std::uint8_t pin = 0;
    bool firstTry = true;
    {
        os::Lock lock(_lock);
        pin = _pinState;
        firstTry = _pinFirstTry;
    }
    std::string text;
    if (pin == PinRequested) {
        text = firstTry
                   ? "Введите пин-код: \n     @1^8 \n\n М: Ввод\n #: Стереть символ\n"_cp
                   : "Пин-код НЕ верный\nНаберите пин-код\n еще раз:\n     @1^8 \n\n М: Ввод\n #: Стереть символ\n"_cp;
    } else if (pin == PinRejected) {
        text = rejectedDots.exchange(!rejectedDots.load()) ? "Пин-код НЕ верный..\n"_cp : "Пин-код НЕ верный...\n"_cp;
    }
    return text + personnelText();
}

std::string MecCard::pinPromptText(bool* shown) {
    std::string text = pinText();
    if (shown && text.find("@1^8") != std::string::npos) *shown = true;
    return text;
}

// The name's first two blanks part the surname, the first name and the patronymic; a name without a blank gives
// no line.
std::string MecCard::personnelText() {
    Holder holder;
    {
        os::Lock lock(_lock);
        holder = _cardHolder;
    }
    std::string text;
    if (const auto first = holder.name.find(' '); first != std::string::npos) {
        const std::string surname = holder.name.substr(0, first);
        const std::string rest = holder.name.substr(first + 1);
        std::string firstName;
        std::string patronymic;
        if (const auto second = rest.find(' '); second != std::string::npos) {
            firstName = rest.substr(0, second);
            patronymic = rest.substr(second + 1);
        }
        for (const std::string& part : {surname, firstName, patronymic})
            if (!part.empty()) text += part + "\n";
    }
    if (holder.number != kNoNumber) text += std::string("Табельный номер:\n"_cp) + std::to_string(holder.number) + "\n";
    if (text.empty() && serviceMode()) {
        text = "Считываю информацию с МЭК"_cp;
        text += readingDots.exchange(!readingDots.load()) ? "...\n" : "..\n";
    }
    return text;
}

std::string MecCard::messageTimesText() {
    double card = 0.0;
    double driverData = 0.0;
    {
        os::Lock lock(_lock);
        card = _lastCardTime;
        driverData = _lastDriverDataTime;
    }
    if (!(os::timeSince(card) > kSilenceLimit)) return {};
    auto hms = [](double t) { return util::signedTimeToString(t, 0, false, true, false); };
    return std::string("Последнее время\nполучения сообщений\nо работе карты:\n"_cp) + "0x2DE " + hms(card) + ";\n" +
           "0x2EE " + hms(driverData) + "\n";
}

std::unique_ptr<LayerPart> makeCardReader(canopen::ICanopen& link) {
    return std::make_unique<MecCard>(link, -1);
}

}  // namespace driver
