/*
 * Keeps the request bytes, answer codes and received ids that the ground-link messages are built
 * from, and changes them only in memory. Opening a train, timetable or limits request sets its bit
 * and overwrites the old answer with a "started" code; the setters then store the outcome, and
 * closing clears the bit but leaves the answer readable. The methods take the same lock, which
 * must stay re-entrant because some of them call others while holding it. The free functions at
 * the end forward to the object that the modem device gives out.
 */
#include "groundlink/modem/out_device.h"

#include "facades/groundlink.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"

namespace groundlink {

OutDevice::OutDevice() = default;

// A slot holds either 0 or its own bit, so the OR also tells which kinds are open: train and
// timetable together give 0x20 | 0x08 = 0x28.
std::uint8_t OutDevice::hasRequest() {
    os::Lock guard(_lock);
    std::uint8_t bits = 0;
    for (const std::uint8_t r : _requests) bits |= r;
    return bits;
}

bool OutDevice::isTestRequested() {
    os::Lock guard(_lock);
    return _requests[kSlotTest] != 0;
}

bool OutDevice::isScheduleRequested() {
    os::Lock guard(_lock);
    return _requests[kSlotSchedule] != 0;
}

// One lock spans the four reads, so the answers belong to the same moment.
void OutDevice::getAnswers(std::int32_t& schedule, std::int32_t& driver, std::int32_t& train, std::int32_t& limits) {
    os::Lock guard(_lock);
    schedule = _ready[kReadySchedAnswer];
    driver = _ready[kReadyDriverAnswer];
    train = _ready[kReadyTrainAnswer];
    limits = _ready[kReadyLimitsAnswer];
}

std::uint8_t OutDevice::getSchedAnswer(std::uint8_t& answer) {
    os::Lock guard(_lock);
    answer = _ready[kReadySchedAnswer];
    return _ready[kReadyLastSched];
}

// Holding the lock across all the steps keeps other threads from seeing a half-cancelled set.
// Kinds that are not open are skipped, so the answer of a finished request is not overwritten by a
// cancellation code.
void OutDevice::cancelAllRequests() {
    os::Lock guard(_lock);
    if (_requests[kSlotTest]) setTestRequest(false);
    if (_requests[kSlotLimits]) {
        queryLimits(false);
        // Limits have their own code, 199, where train and timetable use 97.
        setLimitsAnswer(kAnswerLimitsCancelled);
    }
    if (_requests[kSlotTrain]) {
        queryTrain(false, false);
        setTrainAnswer(kAnswerCancelled);
    }
    // Only the request byte is cleared here; the driver answer keeps its last value.
    if (_requests[kSlotDriver]) queryDriver(false);
    if (_requests[kSlotSchedule]) {
        querySchedule(false, false);
        setSchedAnswer(kAnswerCancelled);
    }
}

// Limits and the test are left as they are. The train and timetable answers go back to 98 even if
// those requests were already open.
void OutDevice::requestAll() {
    os::Lock guard(_lock);
    queryTrain(true, false);
    querySchedule(true, false);
    queryDriver(true);
}

void OutDevice::setTestRequest(bool on) {
    os::Lock guard(_lock);
    _requests[kSlotTest] = on ? kRequestTest : 0;
    // Only closing touches the running flag; opening the request does not mark the test as
    // running.
    if (!on) _dataTestRunning = false;
}

// The keep flags of the train and timetable requests are not kept: nothing in the system reads them.
void OutDevice::querySchedule(bool on, bool) {
    os::Lock guard(_lock);
    _requests[kSlotSchedule] = on ? kRequestSchedule : 0;
    // Resetting the answer on opening keeps an earlier result from being taken for the reply to
    // this request. Closing drops the timer mark, so the next request does not inherit it.
    if (on)
        _ready[kReadySchedAnswer] = kAnswerStarted;
    else
        _scheduleTimerMark = false;
    logs::get(logs::Eos) << logs::Debug << (on ? " *Q Sched:1*" : " *Q Sched:0*") << std::endl;
}

// The driver-data request has no time-out, so it has no timer mark either.
void OutDevice::queryDriver(bool on) {
    os::Lock guard(_lock);
    // Unlike the other data requests, opening this one does not reset the answer.
    _requests[kSlotDriver] = on ? kRequestDriver : 0;
}

void OutDevice::queryTrain(bool on, bool) {
    os::Lock guard(_lock);
    _requests[kSlotTrain] = on ? kRequestTrain : 0;
    if (on)
        _ready[kReadyTrainAnswer] = kAnswerStarted;
    else
        _trainTimerMark = false;
}

// Works as the train request does, but starts from code 198.
void OutDevice::queryLimits(bool on) {
    os::Lock guard(_lock);
    _requests[kSlotLimits] = on ? kRequestLimits : 0;
    if (on)
        _ready[kReadyLimitsAnswer] = kAnswerLimitsStarted;
    else
        _limitsTimerMark = false;
}

bool OutDevice::isSchedApplied() {
    os::Lock guard(_lock);
    return _schedApplied != 0;
}

bool OutDevice::getReadyFlag() {
    os::Lock guard(_lock);
    return _readyFlag != 0;
}

std::uint8_t OutDevice::getLimitsNumber() {
    os::Lock guard(_lock);
    return _ready[kReadyLimitsNumber];
}

void OutDevice::setDriverAnswer(std::uint8_t answer) {
    os::Lock guard(_lock);
    _ready[kReadyDriverAnswer] = answer;
}

void OutDevice::setTrainAnswer(std::uint8_t answer) {
    os::Lock guard(_lock);
    _ready[kReadyTrainAnswer] = answer;
}

void OutDevice::setLimitsAnswer(std::uint8_t answer) {
    os::Lock guard(_lock);
    _ready[kReadyLimitsAnswer] = answer;
}

// Stores both under one lock, so that no holder of the lock sees a new answer beside an old
// number.
void OutDevice::setLimitsAnswerAndNumber(std::uint8_t answer, std::uint8_t number) {
    os::Lock guard(_lock);
    _ready[kReadyLimitsAnswer] = answer;
    _ready[kReadyLimitsNumber] = number;
}

void OutDevice::setSchedAnswer(std::uint8_t answer) {
    os::Lock guard(_lock);
    _ready[kReadySchedAnswer] = answer;
}

void OutDevice::setLastReceivedSched(std::uint8_t number) {
    os::Lock guard(_lock);
    _ready[kReadyLastSched] = number;
    // The cast makes the stream print a number; a std::uint8_t would come out as a character.
    logs::get(logs::Eos) << logs::Warn << " last receive sched = " << static_cast<int>(number) << std::endl;
}

void OutDevice::setShownSched(std::uint8_t number) {
    os::Lock guard(_lock);
    _shownSched = number;
}

void OutDevice::setScheduleLoadInfo(std::uint8_t source, std::uint8_t scheduleNumber, std::uint8_t routeNumber) {
    os::Lock guard(_lock);
    _scheduleSource = source;
    _scheduleNumber = scheduleNumber;
    _routeNumber = routeNumber;
}

void OutDevice::setSchedApplied(std::uint8_t applied) {
    os::Lock guard(_lock);
    _schedApplied = applied;
}

void OutDevice::setRequestId(int kind, int value) {
    // Indexed by kind - 1 like `_ids`, so the order must follow both `RequestIdKind` and `IdSlot`.
    static constexpr const char* kNames[kIdSlots] = {"ID_SCHEDULE", "ID_DRIVER", "ID_TRAIN_INFO", "ID_TRAIN",
                                                     "ID_LIMITS"};
    os::Lock guard(_lock);
    const char* name = "";
    // Guards both array accesses. A kind outside 1 to 5 stores nothing and is logged with an empty
    // name.
    if (kind >= static_cast<int>(RequestIdKind::Schedule) && kind <= static_cast<int>(RequestIdKind::Limits)) {
        // Only the low byte is kept: 300 is stored as 44, while the log line shows 300.
        _ids[kind - 1] = static_cast<std::uint8_t>(value & 0xFF);
        name = kNames[kind - 1];
    }
    logs::get(logs::Sim) << logs::Trace << name << "=" << value << std::endl;
}

std::uint8_t OutDevice::getSchedRequestId() {
    os::Lock guard(_lock);
    return _ids[kIdSchedule];
}

void OutDevice::getRequestIds(std::array<std::uint8_t, 5>& ids) {
    os::Lock guard(_lock);
    ids = _ids;
}

// The code lies in bytes 1 to 3, low byte first: 0x40, 0xE2, 0x01 give 0x01E240 = 123456.
std::uint32_t OutDevice::getLastArrivalEsr() {
    os::Lock guard(_lock);
    return static_cast<std::uint32_t>(_lastArrival[1]) | static_cast<std::uint32_t>(_lastArrival[2]) << 8 |
           static_cast<std::uint32_t>(_lastArrival[3]) << 16;
}

void OutDevice::setReadyFlag(bool ready) {
    os::Lock guard(_lock);
    _readyFlag = ready ? 1 : 0;
}

// The output side as the lower subsystems reach it; without a modem the setters do nothing and the readers answer 0.
void setScheduleState(std::uint8_t state) {
    if (OutDevice* out = driver::LorkIODevice::out()) out->setSchedAnswer(state);
}
void setLastReceivedSchedule(std::uint8_t number) {
    if (OutDevice* out = driver::LorkIODevice::out()) out->setLastReceivedSched(number);
}
// The kind's number is passed on unchanged, so `DataKind` values must agree with `RequestIdKind`
// for the id to reach its slot.
void setLoadDataFlag(DataKind kind, std::uint8_t flag) {
    if (OutDevice* out = driver::LorkIODevice::out()) out->setRequestId(static_cast<int>(kind), flag);
}
void setScheduleInfo(std::uint8_t source, std::uint8_t scheduleId, std::uint8_t routeId) {
    if (OutDevice* out = driver::LorkIODevice::out()) out->setScheduleLoadInfo(source, scheduleId, routeId);
}
std::uint8_t getScheduleState(std::uint8_t& state) {
    // Set first, so the caller gets a defined state even when there is no device.
    state = 0;
    OutDevice* out = driver::LorkIODevice::out();
    return out ? out->getSchedAnswer(state) : 0;
}
std::uint8_t getScheduleLoadFlag() {
    OutDevice* out = driver::LorkIODevice::out();
    return out ? out->getSchedRequestId() : 0;
}
// Returns the number of the last received timetable; the answer code fetched with it is dropped.
std::uint8_t lastScheduleRequestNumber() {
    std::uint8_t answer = 0;
    return getScheduleState(answer);
}

}  // namespace groundlink
