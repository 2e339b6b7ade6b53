/*
 * Runs a radio modem from one task, while users touch only the queues, a few atomics and the
 * exclusive-use lock. Packets, channel changes and protocol changes are queued as commands on the
 * caller's thread. Each pass of the task asks for the state when due, sets the modem up if needed,
 * carries out at most one command and reads from the port. Arriving packets go through
 * `onReceived` into the receive queue, where the receive calls take them out. A concrete class
 * begins with `open` and must end the task before its own members go.
 */
#include "drivers/radio_modem/modem.h"

#include <memory>
#include <ostream>

#include "kernel/error.h"
#include "kernel/serial/com_errors.h"
#include "kernel/serial/modem_block.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"

namespace driver {

namespace {

// Statistics groups: name, display order, the interface modes that show them.
constexpr std::string_view kGeneral = "general";
constexpr std::string_view kEvents = "events";
constexpr std::string_view kErrors = "errors";
constexpr std::int32_t kGeneralOrder = 1, kEventsOrder = 3, kErrorsOrder = 5;
constexpr std::uint8_t kGeneralModes = 128, kEventsModes = 64, kErrorsModes = 64;

// Both sections' flags share this byte with other data, so `fillStatus` changes a single bit: 0x09
// becomes 0x49 when the modem of the first section is online.
constexpr std::size_t kOnlineByte = 14;
constexpr std::uint8_t kOnlineFirstSection = 0x40;
constexpr std::uint8_t kOnlineSecondSection = 0x80;

}  // namespace

void IModem::setProtocol(const std::string& name) {
    if (!isProtocol(name)) throw kernel::Error("Unknown modem protocol");
}

// The first query is due from the construction time on, not one period later. With the last answer
// at minus infinity, the modem counts as absent until it replies.
CModem::CModem(CStatistics& statistics, int logCategory, int priority, std::string processName, std::uint32_t stackSize,
               std::int32_t processId)
    : LoopProcess(priority, std::move(processName), stackSize, processId),
      _statistics(statistics),
      _logCategory(logCategory),
      _nextQueryTime(os::time()) {
    _statistics.addGroup(kGeneral, kGeneralOrder, kGeneralModes);
    _statistics.addGroup(kEvents, kEventsOrder, kEventsModes);
    _statistics.addGroup(kErrors, kErrorsOrder, kErrorsModes);
}

// A concrete destructor has to call `halt` before this one: the task calls pure virtual methods,
// whose implementations are gone by the time this runs.
CModem::~CModem() {
    halt();
}

// The port is opened before the task starts, since the first pass may already write to it. When
// the opening fails, the exception leaves the modem without a task.
void CModem::open(int portType, int portNumber) {
    log() << logs::Info << "Opening port" << std::endl;
    if (!_port.open(this, portNumber, portType, portSettings())) {
        log() << logs::Fatal << "Cannot open port" << std::endl;
        throw kernel::Error("Cannot open modem port");
    }
    LoopProcess::start();
}

// Does nothing when the task is not running, so both `stop` and the destructors may call it.
void CModem::halt() {
    if (!isRunning()) return;
    LoopProcess::stop();
    if (!join(kStopWait)) terminate();
}

void CModem::stop() {
    log() << logs::Info << "Stopping modem" << std::endl;
    // Set before the wait for the task, so that users blocked in `receive` give up after about one
    // slice of 0.1 s. The port is closed last, because the task uses it up to its end.
    _stopped = true;
    halt();
    _port.close();
    log() << logs::Warn << "Modem stopped" << std::endl;
}

void CModem::setProtocol(const std::string& name) {
    IModem::setProtocol(name);
    _enqueueCommand({.kind = CModemCommand::Protocol, .protocol = name});
}

void CModem::send(const void* data, std::uint32_t length) {
    if (length != packetLength()) {
        log() << logs::Fatal << "Invalid packet length: " << length << std::endl;
        throw kernel::Error("Invalid packet length");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    _enqueueCommand({.kind = CModemCommand::Data, .data = {bytes, bytes + length}});
}

void CModem::setChannel(int channel) {
    if (const auto [lowest, highest] = channelRange(); hasChannels() && (channel < lowest || channel > highest)) {
        log() << logs::Warn << "Channel out of range: " << channel << std::endl;
        return;
    }
    _enqueueCommand({.kind = CModemCommand::Channel, .channel = channel});
}

void CModem::receive(void* buffer, std::uint32_t length) {
    // Waited for in slices, so that a user waiting here is not left behind when the owner stops the modem.
    std::vector<std::uint8_t> packet;
    // The queue is looked at before the stop flag, so a packet already waiting is still handed
    // over after a stop.
    while (!_received.getFor(packet, kReceiveSlice))
        if (_stopped) throw os::EComPort("Modem stopped");
    os::unpackBlock(std::make_unique<std::vector<std::uint8_t>>(std::move(packet)), buffer, length);
}

bool CModem::tryReceive(void* buffer, std::uint32_t length) {
    std::vector<std::uint8_t> packet;
    if (!_received.tryGet(packet)) return false;
    os::unpackBlock(std::make_unique<std::vector<std::uint8_t>>(std::move(packet)), buffer, length);
    return true;
}

bool CModem::receiveFor(void* buffer, std::uint32_t length, double seconds) {
    std::vector<std::uint8_t> packet;
    if (!_received.getFor(packet, seconds)) return false;
    os::unpackBlock(std::make_unique<std::vector<std::uint8_t>>(std::move(packet)), buffer, length);
    return true;
}

bool CModem::isOnline() const {
    return _initialised && _isPresent(os::time());
}

std::string CModem::stateText() const {
    if (os::time() > _lastAnswerTime + kAnswerValidity) return std::string("Нет модема"_cp);
    if (!_initialised) return std::string("Настройка модема"_cp);
    return {};
}

void CModem::fillStatus(std::span<std::uint8_t> record, bool section) {
    if (record.size() < kStatusRecordSize) return;
    const std::uint8_t bit = section ? kOnlineFirstSection : kOnlineSecondSection;
    record[kOnlineByte] =
        static_cast<std::uint8_t>(isOnline() ? record[kOnlineByte] | bit : record[kOnlineByte] & ~bit);
}

void CModem::code() {
    _queryWhenDue();
    _setUpWhenAnswered();
    _carryOutOneCommand();
    receiveStep();
}

void CModem::_queryWhenDue() {
    if (!(os::time() > _nextQueryTime) || !tryLock()) return;  // a user's exchange is under way: the next pass
    _statistics.count(kGeneral, "Запр. модема"_cp);
    const bool answered = queryState();
    // Read again, since the query may have waited for its reply. An answer at 100 s puts the next
    // query after 110 s and keeps the modem present until 112 s, which leaves room for a retry.
    const double now = os::time();
    if (answered) {
        _statistics.count(kGeneral, "Отв. модема"_cp);
        _lastAnswerTime = now;
        _nextQueryTime = now + kQueryPeriod;
    } else {
        log() << logs::Trace << "Cannot query state" << std::endl;
        _nextQueryTime = now + kRetryPeriod;
    }
    unlock();
}

void CModem::_setUpWhenAnswered() {
    // `requestSetUp` clears the flag. Because this step follows the query, a set-up that a state
    // reply calls for runs in the same pass; one that fails is tried again while the answer is
    // valid.
    if (_initialised || !_isPresent(os::time())) return;
    log() << logs::Info << "Initializing modem" << std::endl;
    if (initModem()) {
        _statistics.count(kEvents, "Настройка"_cp);
        _initialised = true;
    } else {
        log() << logs::Warn << "Cannot initialize modem" << std::endl;
        _statistics.count(kErrors, "Ош. настр."_cp);
    }
}

void CModem::_carryOutOneCommand() {
    CModemCommand command;
    // At most one command is taken in a pass, so that reading gets its turn even while the queue
    // is full.
    if (!_commands.getFor(command, kCommandWait)) return;
    if (transmit(command)) return;
    // A packet or a channel change that failed is tried again before anything queued after it; not at once, since
    // a port that fails without waiting (the empty device) would make the retries spin.
    _commands.putFrontFor(command, kPutBackWait);
    os::delay(kCommandWait);
}

// The result says whether the command is finished with, not whether it worked: false sends it back
// to the head of the queue, where it holds up what follows.
bool CModem::transmit(const CModemCommand& command) {
    switch (command.kind) {
        case CModemCommand::Data: {
            const auto length = static_cast<std::uint32_t>(command.data.size());
            log() << logs::Debug << "Transmit " << length << " " << util::hexText(command.data) << std::endl;
            if (sendData(command.data.data(), length)) {
                _statistics.count(kGeneral, "Передача"_cp);
                return true;
            }
            log() << logs::Debug << "Cannot transmit to port" << std::endl;
            _statistics.count(kErrors, "Ош. прд."_cp);
            return false;
        }
        case CModemCommand::Channel:
            log() << logs::Info << "Set channel " << command.channel << std::endl;
            if (applyChannel(command.channel)) {
                _statistics.count(kGeneral, "Уст. канала"_cp);
                return true;
            }
            log() << logs::Warn << "Cannot set channel" << std::endl;
            _statistics.count(kErrors, "Ош. уст. к."_cp);
            return false;
        case CModemCommand::Protocol:
            log() << logs::Warn << "Set protocol " << command.protocol << std::endl;
            if (applyProtocol(command.protocol)) {
                _statistics.count(kEvents, "Уст. прот."_cp);
            } else {
                log() << logs::Error << "Cannot set protocol" << std::endl;
                _statistics.count(kErrors, "Ош. уст. пр."_cp);
            }
            return true;  // a protocol change that failed is not tried again
        default:
            _statistics.count(kErrors, "Невер. команды"_cp);
            return false;
    }
}

bool CModem::applyChannel(int channel) {
    _channel = channel;
    return true;
}

bool CModem::applyProtocol(const std::string& /*name*/) {
    return true;
}

void CModem::_enqueueCommand(const CModemCommand& command) {
    // Room is waited for first, as the task may be about to take a command. After 10 ms without
    // any, the oldest command is given up for the new one.
    if (_commands.putFor(command, kQueueWait)) return;
    log() << logs::Warn << "Command queue overflow" << std::endl;
    _statistics.count(kErrors, "Переполн. прд."_cp);
    CModemCommand oldest;
    _commands.getFor(oldest, kQueueWait);
    _commands.putFor(command, kQueueWait);  // when even that fails, the new command is dropped
}

void CModem::onReceived(const std::uint8_t* data, std::uint32_t length) {
    _statistics.count(kGeneral, "Прием"_cp);
    std::vector<std::uint8_t> packet(data, data + length);
    if (logs::isEnabled(_logCategory, logs::Debug))
        log() << logs::Debug << "Receive " << length << " " << util::hexText(packet) << std::endl;
    // This wait is on the modem's task, so a receive queue that nobody empties slows the passes in
    // which packets arrive.
    if (_received.putFor(packet, kQueueWait)) return;
    log() << logs::Warn << "Receive queue overflow" << std::endl;
    _statistics.count(kErrors, "Переполн. прм."_cp);
    std::vector<std::uint8_t> oldest;
    _received.getFor(oldest, kQueueWait);
    _received.putFor(packet, kQueueWait);  // the queue keeps the 16 newest
}

}  // namespace driver
