// The SUTP unit's radio frames: building and checking them, one request with its answer, and how every received
// frame is told apart, logged and counted.
#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <utility>

#include "drivers/sutp/otherbhv.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace driver::bhv {
namespace {

// These texts end up in the "packets" counter names through `packetCounter`, so changing one
// changes the name its frames are counted under.
constexpr std::pair<std::uint8_t, const char*> kMessageNames[] = {
    {otherbhv::GetModemParameter, "G_M_PARAM"},  {otherbhv::ModemParameter, "AN_M_PARAM"},
    {otherbhv::GetUnitParameter, "G_BHV_PARAM"}, {otherbhv::UnitParameter, "AN_BHV_PARAM"},
    {otherbhv::SetModemParameter, "S_M_PARAM"},  {otherbhv::ModemParameterSet, "AC_M_PARAM"},
    {otherbhv::SetUnitParameter, "S_BHV_PARAM"}, {otherbhv::UnitParameterSet, "AC_BHV_PARAM"},
    {otherbhv::GetStatus, "GET_STATUS"},         {otherbhv::Status, "ANS_STATUS"},
    {otherbhv::GetFullStatus, "GET_STATUSN"},    {otherbhv::FullStatus, "ANS_STATUSN"},
    {otherbhv::ServiceBrake, "EXEC_TORM"},       {otherbhv::EmergencyBrake, "EXEC_EXTR"},
    {otherbhv::ReleaseBrake, "EXEC_REL"},        {otherbhv::ServiceBrakeDone, "A_EXEC_TORM"},
    {otherbhv::EmergencyDone, "A_EXEC_EXTR"},    {otherbhv::ReleaseDone, "A_EXEC_REL"},
    {otherbhv::UnitError, "ANS_ERROR"},
};

// `parseFrame` uses this list to tell another locomotive's request from a unit's answer. A new
// request type belongs here too, or an overheard one with our unit address would be counted as an
// unexpected answer.
constexpr std::uint8_t kRequests[] = {
    otherbhv::GetModemParameter, otherbhv::GetUnitParameter, otherbhv::SetModemParameter,
    otherbhv::SetUnitParameter,  otherbhv::GetStatus,        otherbhv::GetFullStatus,
    otherbhv::ServiceBrake,      otherbhv::EmergencyBrake,   otherbhv::ReleaseBrake,
};

// `kChecksum` is both the index of the checksum byte and the number of bytes summed before it.
constexpr std::size_t kAddressHigh = 1, kAddressLow = 2, kType = 3, kData = 4, kChecksum = 7;
constexpr std::uint8_t kChecksumBias = 2;
constexpr double kLastWait = 0.001;    // s: the wait for the answer never shrinks below it
constexpr double kAfterAnswer = 0.02;  // s, spaces consecutive requests on the radio channel

logs::CLogStream& log() {
    return logs::get(logs::Bhv);
}

void count(std::string_view group, std::string_view counter) {
    bhvStatistics().count(group, counter);
}

/// The modem's exclusive-use lock for the length of a scope.
class ModemLock {
public:
    // The destructor gives the lock back on every way out of the scope, the time-out return in
    // `exchange` included. The modem must outlive this object, which keeps only a reference.
    explicit ModemLock(IModem& modem) : _modem(modem) { _modem.lock(); }
    ~ModemLock() { _modem.unlock(); }
    ModemLock(const ModemLock&) = delete;
    ModemLock& operator=(const ModemLock&) = delete;

private:
    IModem& _modem;
};

/// A statistics counter: its bracketed prefix and the type's name.
std::string packetCounter(std::string_view prefix, std::uint8_t type) {
    return std::string(prefix) + otherbhv::messageName(type);
}

}  // namespace

// Byte 7 is not read, so this serves both a frame being built and a received one. The sum wraps at
// 256. Example: 01 00 05 09 00 00 00 gives 2 + 1 + 5 + 9 = 17, that is 0x11.
std::uint8_t otherbhv::checksum(const Frame& frame) {
    std::uint8_t sum = kChecksumBias;
    for (std::size_t i = 0; i < kChecksum; ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    return sum;
}

std::string otherbhv::messageName(std::uint8_t type) {
    const auto* found = std::find_if(std::begin(kMessageNames), std::end(kMessageNames),
                                     [type](const auto& entry) { return entry.first == type; });
    if (found != std::end(kMessageNames)) return found->second;
    // An unlisted type still gets a counter name of its own: 65 becomes "A".
    return std::string(1, static_cast<char>(type));
}

bool otherbhv::isRequest(std::uint8_t type) {
    return std::find(std::begin(kRequests), std::end(kRequests), type) != std::end(kRequests);
}

std::uint32_t otherbhv::timeWord(int day, int hour, int minute, int second, int millisecond) {
    constexpr int kQuarter = 250;  // ms
    // The masks keep an oversized field from spilling into its neighbour, and the result fits the
    // three data bytes of a frame. Example: day 5, 13:45:30.600 gives 0x280000 + 0x34000 + 0x2D00
    // + 0x78 + 2 = 0x2B6D7A, as 600 / 250 is 2.
    return (static_cast<std::uint32_t>(day & 0x1F) << 19) | (static_cast<std::uint32_t>(hour & 0x1F) << 14) |
           (static_cast<std::uint32_t>(minute & 0x3F) << 8) | (static_cast<std::uint32_t>(second & 0x3F) << 2) |
           static_cast<std::uint32_t>((millisecond / kQuarter) & 0x03);
}

bool otherbhv::_isOwnAddress(const Frame& frame) const {
    // The whole address shifted, not its low byte: an unset address (-1) matches no frame, not unit 0xFFFF's.
    const int address = getAddress();
    // Example: address 300 matches the bytes 1 and 44.
    return frame[kAddressHigh] == address >> 8 && frame[kAddressLow] == (address & 0xFF);
}

void otherbhv::sendFrame(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3) {
    const int address = getAddress();  // an unset address goes as 0xFF 0xFF
    Frame frame{kSystemAddress,
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address & 0xFF),
                type,
                d1,
                d2,
                d3,
                0};
    // Comes last, since the sum covers all the other bytes.
    frame[kChecksum] = checksum(frame);
    // Counted before the send, so the figures are of frames handed to the modem, not of frames
    // known to have arrived.
    count("general", "Передано"_cp);
    count("packets", packetCounter("[И]"_cp, type));
    _modem->send(frame.data(), static_cast<std::uint32_t>(frame.size()));
}

bool otherbhv::exchange(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3, std::uint8_t answerType,
                        double timeout, std::array<std::uint8_t, 3>* answer) {
    // Held to the end of the method, so emptying the modem, sending and waiting form one unit that
    // no other thread's exchange can enter.
    os::Lock exclusive(_exchangeLock);
    Frame frame{};
    // A late answer to an earlier request is no answer to this one.
    while (_modem->tryReceive(frame.data(), static_cast<std::uint32_t>(frame.size()))) parseFrame(frame, true, false);
    {
        // The modem's own state queries keep out of the exchange.
        ModemLock modemLock(*_modem);
        sendFrame(type, d1, d2, d3);
        // Taken after the send, so the time-out does not include the time the send call took.
        const double deadline = os::time() + timeout;
        for (;;) {
            // Skipped frames shorten the next wait instead of restarting the full time-out. Past
            // the deadline the floor still gives one brief look, so a frame already received is
            // not lost.
            const double wait = std::max(deadline - os::time(), kLastWait);
            if (!_modem->receiveFor(frame.data(), static_cast<std::uint32_t>(frame.size()), wait)) {
                log() << logs::Trace << "Rsp timeout" << std::endl;
                // `answer` is left as the caller passed it; its bytes mean something only after a
                // true result.
                return false;
            }
            // All four conditions must hold. An "ANS_ERROR" from our own unit therefore does not
            // end the wait for another type; it is counted as a different answer.
            if (frame[0] == kSystemAddress && frame[kChecksum] == checksum(frame) && _isOwnAddress(frame) &&
                frame[kType] == answerType)
                break;
            // Foreign, damaged and unexpected frames are counted and skipped: the wait goes on to the deadline.
            parseFrame(frame, false, true);
        }
        parseFrame(frame, false, false);
        if (answer) std::copy_n(frame.begin() + kData, answer->size(), answer->begin());
    }
    // The modem is already unlocked here but `_exchangeLock` is still held, so the pause also
    // delays a request from another thread.
    os::delay(kAfterAnswer);
    return true;
}

bool otherbhv::exchangeRepeated(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3,
                                std::uint8_t answerType, double timeout, int tries,
                                std::array<std::uint8_t, 3>* answer) {
    // Stopping is checked only between attempts, so one under way still runs to its answer or
    // time-out. Each attempt takes `_exchangeLock` anew, and another thread's exchange may come in
    // between. Three silent tries of 0.9 s take about 2.7 s; zero tries send nothing and return
    // false.
    for (int attempt = 0; attempt < tries && !isStopping(); ++attempt)
        if (exchange(type, d1, d2, d3, answerType, timeout, answer)) return true;
    return false;
}

// The order of the tests matters. The checksum comes first because no other byte of a damaged
// frame can be relied on, and the address comes before the type so that traffic of other units
// never marks an unexpected answer. The two flags count only for an intact, non-request frame from
// our own unit.
void otherbhv::parseFrame(const Frame& frame, bool unsolicited, bool otherAnswer) {
    const std::uint8_t type = frame[kType];
    if (frame[kChecksum] != checksum(frame)) {
        log() << logs::Debug << "Received: bad sum" << std::endl;
        count("errors", "Ош. к/с"_cp);
    } else if (frame[0] != kSystemAddress) {
        log() << logs::Debug << "Received: bad sys addr" << std::endl;
        count("errors", "Ош. типа с."_cp);
    } else if (!_isOwnAddress(frame)) {
        log() << logs::Debug << "Received: other address" << std::endl;
        // The reverse of the split in `sendFrame`: the bytes 1 and 44 give 300, counted as "0300".
        const unsigned address = frame[kAddressHigh] * 256u + frame[kAddressLow];
        count("otherbhv", std::string(isRequest(type) ? "[Л] "_cp : "[Х] "_cp) + fmt::format("{:04}", address));
        count("packets", packetCounter("[Д]"_cp, type));
        markOtherAddress();
    } else if (isRequest(type)) {
        // Another locomotive polls the same unit.
        log() << logs::Warn << "Received: external command" << std::endl;
        count("errors", "!Внеш. команды"_cp);
        count("packets", packetCounter("[!]", type));
        markExternalCommand();
    } else if (unsolicited) {
        log() << logs::Debug << "Received: no request" << std::endl;
        count("errors", "Без запр."_cp);
        count("packets", packetCounter("[Б]"_cp, type));
        markUnexpectedAnswer();
    } else if (otherAnswer) {
        log() << logs::Debug << "Received: other responce" << std::endl;
        count("errors", "Др. отв."_cp);
        count("packets", packetCounter("[Л]"_cp, type));
        markUnexpectedAnswer();
    } else {
        // Reached from `exchange` only with the awaited answer, once per successful exchange.
        count("general", "Принято"_cp);
        count("packets", packetCounter("[В]"_cp, type));
    }
}

}  // namespace driver::bhv
