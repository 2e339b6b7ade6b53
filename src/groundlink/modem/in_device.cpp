/*
 * Takes in the modem's records, keeps the latest states under one lock and passes the contents to
 * the listeners of the event server. Timetable frames go through two bounded queues: the receiving
 * side only stores them, and process() and processDeparture() publish them later. Train, state and
 * coach records are published straight from their put methods. The text methods turn status codes
 * into messages for the driver. The stand tests feed made-up records into the same queues and put
 * methods, and process() moves them on only in passes that found no arrival frame.
 */
#include "groundlink/modem/in_device.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>
#include <vector>

#include "facades/groundlink.h"
#include "facades/rt.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace groundlink {
namespace {

logs::CLogStream& eos() {
    return logs::get(logs::Eos);
}

std::string cp(std::string_view text) {
    return std::string(text);
}

// The stations of both timetable stand tests, in order.
constexpr std::array<std::uint32_t, 10> kTestStations = {970001, 970302, 970213, 970105, 963525,
                                                         963506, 963421, 963402, 963309, 962804};
// These tables hold minutes only. Where they step down, as from 55 to 37 here or from 55 to 0 in
// the B table, the test that uses them must move to the next hour at the same station.
constexpr std::array<std::uint8_t, 10> kTestAMinutes = {9, 15, 32, 38, 44, 55, 37, 5, 10, 21};
constexpr std::array<std::uint8_t, 10> kTestBMinutes = {25, 35, 45, 55, 0, 10, 20, 27, 42, 52};
constexpr int kTestStationCount = static_cast<int>(kTestStations.size());

/// The coach list of a stand test: record 0 announces `coaches` coaches of list id 1, then the 5-byte coach records
/// follow one another over bytes 1 to 7 of the later records.
std::vector<Payload> coachList(int coaches, bool variant) {
    std::vector<std::uint8_t> stream;
    for (int k = 0; k < coaches; ++k) {
        const std::uint16_t kind = static_cast<std::uint16_t>(600 + k % 5);
        std::uint8_t weight = static_cast<std::uint8_t>(20 + k % 60);  // t
        // The variant changes only the first three weights, so both lists have the same number of
        // records and runCoachesTest can use one index for either.
        if (variant && k < 3) weight = static_cast<std::uint8_t>(weight + 5);
        // The remainder is taken first, so the lengths cycle through 100, 110 and 120.
        const std::uint8_t length = static_cast<std::uint8_t>(100 + k % 3 * 10);  // conventional cars x 100
        const std::uint8_t empty = k % 3 == 0 ? 1 : 0;
        // The kind goes low byte first: coach 0 with kind 600 becomes 0x58, 0x02, 20, 100, 1.
        for (const std::uint8_t b :
             {static_cast<std::uint8_t>(kind & 0xFF), static_cast<std::uint8_t>(kind >> 8), weight, length, empty})
            stream.push_back(b);
    }
    std::vector<Payload> records;
    Payload first{0, static_cast<std::uint8_t>(coaches), 1};
    // Three header bytes leave room for exactly one coach, so the list needs at least one.
    std::copy_n(stream.begin(), 5, first.begin() + 3);
    records.push_back(first);
    // A coach may straddle two records. Ten coaches make 50 bytes: 5 go into record 0, and the
    // other 45 fill records 1 to 7, the last of which holds 3 bytes followed by zeros.
    for (std::size_t at = 5, number = 1; at < stream.size(); at += 7, ++number) {
        Payload next{static_cast<std::uint8_t>(number)};
        for (std::size_t i = 0; i < 7 && at + i < stream.size(); ++i) next[1 + i] = stream[at + i];
        records.push_back(next);
    }
    return records;
}

constexpr int kCoachesTestCoaches = 128;      // 92 records
constexpr int kCoachesTestShortCoaches = 10;  // 8 records
constexpr int kCoachesPerCall = 5;
constexpr int kCycleSteps = 3;

}  // namespace

// The mark's time begins at construction instead of zero, so an age taken from it is not huge
// before the first request.
InDevice::InDevice() : _requestMarkTime(os::time()) {}

void InDevice::process() {
    SchedFrame frame;
    // The reset must come before the queues are looked at. A frame queued after it sets the event
    // again and the wait below ends at once; a reset after the look could wipe out that signal and
    // leave the frame lying for the whole wait.
    _frameQueued.reset();
    bool got = _arrivals.tryGet(frame);
    // The thread sleeps only while both queues are empty; a frame of either kind ends the wait.
    if (!got && _departures.isEmpty()) {
        _frameQueued.waitFor(kFrameWait);
        got = _arrivals.tryGet(frame);
    }
    if (got) {
        // The frame is stored first because the event carries only its kind; listeners have to
        // find the new frame already in place.
        CSimEventServer::instance()->setArrivalFrame(frame);
        CSimEventServer::instance()->_informListeners(evSchedArrivalFrame);
        return;
    }
    runScheduleTestA();
    runScheduleTestB();
    runDriverTest();
    runCoachesTest();
    // Runs after the coach test, so the pass that sends the last record already counts as the
    // first of the pause.
    _advanceTestCycle();
    runTrainInfoTest();
}

// Publishes at most one frame per call and never waits; process() does the sleeping for both
// queues.
void InDevice::processDeparture() {
    SchedFrame frame;
    if (_departures.tryGet(frame)) {
        CSimEventServer::instance()->setDepartureFrame(frame);
        CSimEventServer::instance()->_informListeners(evSchedDepartureFrame);
        return;
    }
    eos() << logs::Trace << "InDevice process Queue stations Departure is empty";
}

std::string InDevice::title() const {
    return cp(" Модем ЛОРК..."_cp);
}

std::uint8_t InDevice::scheduleStatus() {
    os::Lock guard(_lock);
    return _states[kScheduleStatus];
}

std::string InDevice::scheduleText() {
    os::Lock guard(_lock);
    // Zero and all ones both stand for an unknown number and leave a blank in the text.
    const std::string number =
        _trainNumber == 0 || _trainNumber == 0xFFFFFFFFu ? std::string(" ") : std::to_string(_trainNumber);
    const std::string base = cp("Для поезда N"_cp) + number;
    switch (_states[kScheduleStatus]) {
        case 0:
            return base + cp("\nданных нет"_cp);
        case 3:
            return base + cp("\nпереданное ранее \nрасп. не верно"_cp);
        case 4:
            return base + cp("\nрасп.не найдено"_cp);
        case 5:
            return base + cp("\nпереданы тестовые \nданные"_cp);
        case 6:
        case 7:
            return base + cp("\nидет поиск расп."_cp);
        case 8:
        case 9:
            return base + cp("\nответа от сервера \nнет"_cp);
        // From here on the messages concern the server link or the absence of a newer timetable,
        // so they leave out the train number.
        case 36:
            return cp("Сервер: \nБК не зарегистр."_cp);
        case 40:
            return cp("На сервер передается \nневерное время"_cp);
        case 102:
            return cp("\n нового расп. нет"_cp);
        default:
            return {};
    }
}

std::string InDevice::modemStatusText() {
    os::Lock guard(_lock);
    std::uint8_t code = 0;
    // The text stays empty when modemStatusCode returns true or the code lies outside 1 to 15.
    // Codes 9 and 12 pass this test but have no text and end in the default branch.
    if (modemStatusCode(code) || code == 0 || code > 15) return {};
    switch (code) {
        case 1:
            return cp("Нет связи с\nGPRS модемом"_cp);
        case 2:
            return cp("У модема\nнет связи с БС"_cp);
        case 3:
            // The letter before the time is a Latin "c", as the driver has always seen it.
            return cp("У модема\nнет связи с сервером\n"_cp) + fmt::format("c {:02d}:{:02d}:{:02d}", _linkLossTime.hour,
                                                                           _linkLossTime.minute, _linkLossTime.second);
        case 4:
            return cp("В модеме\nнет симкарты"_cp);
        case 5:
            return cp("модем\nне зарегистр."_cp);
        case 6:
            return cp("модем\nне работает"_cp);
        case 7:
            return cp("У модема\nнет связи со шлюзом"_cp);
        case 8:
            return cp("В модеме прошита\nстарая версия ПО"_cp);
        case 10:
            return cp("модем перезагружается"_cp);
        case 11:
            return cp("не верное время в КЛУБ"_cp);
        case 13:
            return cp("Не активир GPRS\nуслуга"_cp);
        case 14:
            return cp("У сим-карты\nнет регистрации\nв GSM сети"_cp);
        case 15:
            return cp("MicroSD карта памяти\nнеисправна"_cp);
        default:
            return {};
    }
}

// Works on the caller's code alone and needs no lock. Codes 10 and 11, which modemStatusText does
// describe, give an empty string here.
std::string InDevice::shortStatusText(std::uint8_t code) {
    switch (code) {
        case 1:
            return cp("Нет данных от модема"_cp);
        case 2:
            return cp("Нет данных от ОЗЕМБ"_cp);
        case 3:
            return cp("Нет связи с сервером"_cp);
        case 4:
            return cp("Модем: нет симкарты"_cp);
        case 5:
            return cp("Модем не зарегистр."_cp);
        case 6:
            return cp("Модем не работает"_cp);
        case 7:
            return cp("Нет связи со шлюзом"_cp);
        case 8:
            return cp("Старая версия ПО"_cp);
        case 13:
            return cp("Не активирована GPRS"_cp);
        case 14:
            return cp("Нет регистр.в GSM"_cp);
        case 15:
            return cp("MicroSD не работает"_cp);
        default:
            return {};
    }
}

std::string InDevice::noteText() {
    os::Lock guard(_lock);
    return _noteText;
}

std::uint8_t InDevice::modemState() {
    os::Lock guard(_lock);
    return _states[kModemState];
}

bool InDevice::isModemStateBit0() {
    return (modemState() & kServerLink) != 0;
}

// The position and its time are read under one lock, so they belong to the same record.
storage::KmPiket InDevice::aheadBusyPosition(double& updated) {
    os::Lock guard(_lock);
    updated = _aheadBusyTime;
    return _aheadBusy;
}

std::uint32_t InDevice::trainNumber() {
    os::Lock guard(_lock);
    return _trainNumber;
}

void InDevice::markRequest() {
    // A slave leaves no mark and keeps the old time.
    if (rt::isSlave()) return;
    os::Lock guard(_lock);
    _requestMark = true;
    _requestMarkTime = os::time();
}

// Shared by both kinds of frame and by the stand tests. Each stored frame sets the same event, so
// a departure frame also ends the wait in process(). When the queue is full, the new frame is lost
// and the queued ones stay.
void InDevice::_queue(CBoundedQueue<SchedFrame>& queue, const Payload& bytes, const char* kind) {
    // The receive thread never waits: it carries every other PDO of the link too.
    if (queue.tryPut(SchedFrame::unpack(bytes))) {
        _frameQueued.set();
        return;
    }
    eos() << logs::Error << "InDevice: the " << kind << " frame queue is full, frame " << static_cast<int>(bytes[1])
          << " of timetable " << static_cast<int>(bytes[0]) << " dropped" << std::endl;
}

void InDevice::putArrivalFrame(const Payload& frame) {
    _queue(_arrivals, frame, "arrival");
}

void InDevice::putDepartureFrame(const Payload& frame) {
    _queue(_departures, frame, "departure");
}

void InDevice::putTrainInfo1(const Payload& record) {
    os::Lock guard(_lock);
    // Only the low six bits of byte 5 belong to the number, so it cannot exceed 16383. The stand
    // test's bytes 0x53 and 0x22 give 83 + 256 * 34 = 8787.
    _trainNumber = static_cast<std::uint32_t>(record[4]) + 256u * (record[5] & 0x3Fu);
    CSimEventServer::instance()->setModemVersion(versionText());
    CSimEventServer::instance()->setTrainInfo1(record);
    CSimEventServer::instance()->_informListeners(evAsoupTrainInfo1);
}

void InDevice::putTrainInfo2(const Payload& record) {
    CSimEventServer::instance()->setTrainInfo2(record);
    CSimEventServer::instance()->_informListeners(evAsoupTrainInfo2);
}

void InDevice::putScheduleStates(const Payload& record) {
    {
        os::Lock guard(_lock);
        // The order differs from the record's: byte 4 goes last and byte 6 is not kept. The index
        // constants used to read _states depend on this order, while the event server receives the
        // record unchanged.
        _states = {record[0], record[1], record[2], record[3], record[5], record[7], record[4]};
    }
    CSimEventServer::instance()->setDataStates(record);
    CSimEventServer::instance()->_informListeners(evSchedCommStates);
}

void InDevice::putAheadBusy(const Payload& record) {
    os::Lock guard(_lock);
    const std::int32_t distance = record[2] + 256 * record[3] + 65536 * record[4];  // m
    // A zero distance leaves the former position and its time as they were, so the time shows how
    // old the position is.
    if (distance == 0) return;
    // Kilometres and pickets count from 1: 12345 m lies in kilometre 13, picket 4.
    _aheadBusy.km = distance / 1000 + 1;
    _aheadBusy.pk = distance % 1000 / 100 + 1;
    _aheadBusy.valid = true;
    _aheadBusyTime = os::time();
}

void InDevice::putTrainCoach(const Payload& record) {
    CSimEventServer::instance()->setCoachRecord(SimListRecord::fromPayload(record));
    CSimEventServer::instance()->_informListeners(evAsoupTrainCoach);
}

// The stand tests.

void InDevice::startDriverTest() {
    os::Lock guard(_lock);
    _driverTest = 1;
}
// Starting again during a run goes back to the first station under the current test number.
void InDevice::startScheduleTestA() {
    os::Lock guard(_lock);
    _testA = 1;
}
void InDevice::startScheduleTestB() {
    os::Lock guard(_lock);
    _testB = 1;
}
void InDevice::startCoachesTest() {
    os::Lock guard(_lock);
    _coachesTest = 1;
}
// Switching the cycle off prevents further automatic starts, but a list in progress still runs to
// its end, with the plain records from then on.
void InDevice::setTestCycle(bool on) {
    os::Lock guard(_lock);
    _cycle = on;
}
void InDevice::startTrainInfoTest() {
    os::Lock guard(_lock);
    _trainInfoTest = 1;
}

void InDevice::queueArrivalTestFrame(std::uint32_t esr, std::uint8_t schedNumber, std::uint8_t hours,
                                     std::uint8_t minutes, std::uint8_t count, std::uint8_t index) {
    // The frame is packed only for _queue to unpack it again, so a test frame takes the same path
    // as a received one.
    _queue(_arrivals, SchedFrame{schedNumber, index, count, esr, hours, minutes}.pack(), "arrival");
}

void InDevice::queueDepartureTestFrame(std::uint32_t esr, std::uint8_t schedNumber, std::uint8_t hours,
                                       std::uint8_t minutes, std::uint8_t count, std::uint8_t index) {
    _queue(_departures, SchedFrame{schedNumber, index, count, esr, hours, minutes}.pack(), "departure");
}

// Stations count from 1, which is also the index sent in the frame; only the table lookup shifts
// to 0. The arrival and the departure carry the same time.
void InDevice::_sendTestStation(int station, std::uint8_t schedNumber, std::uint8_t hours, std::uint8_t minutes) {
    const auto count = static_cast<std::uint8_t>(kTestStationCount);
    const auto index = static_cast<std::uint8_t>(station);
    const std::uint32_t esr = kTestStations[static_cast<std::size_t>(station - 1)];
    queueArrivalTestFrame(esr, schedNumber, hours, minutes, count, index);
    queueDepartureTestFrame(esr, schedNumber, hours, minutes, count, index);
}

// A test state of 1 only moves on; states 2 to 11 send station (state - 1); the last station ends the test and
// moves the test timetable number on by 2.
void InDevice::runScheduleTestA() {
    os::Lock guard(_lock);
    if (_testA == 0) return;
    if (_testA == 1) {
        _testA = 2;
        return;
    }
    const int station = _testA - 1;
    // The steps match the falls in the minute table. With test number 1, stations 6, 7 and 8 get
    // 7:55, 8:37 and 9:05.
    const int offset = station <= 6 ? 6 : station == 7 ? 7 : 8;  // h
    _sendTestStation(station, static_cast<std::uint8_t>(_testSchedNumber + 10),
                     static_cast<std::uint8_t>(_testSchedNumber + offset),
                     kTestAMinutes[static_cast<std::size_t>(station - 1)]);
    if (station == kTestStationCount) {
        // Both timetable tests share this number, so the next run of either goes out as a
        // different timetable.
        _testSchedNumber = static_cast<std::uint8_t>(_testSchedNumber + 2);
        _testA = 0;
    } else {
        ++_testA;
    }
}

void InDevice::runScheduleTestB() {
    os::Lock guard(_lock);
    if (_testB == 0) return;
    if (_testB == 1) {
        _testB = 2;
        return;
    }
    const int station = _testB - 1;
    // The hour changes where the minutes return to 0: station 4 is at 12:55 and station 5 at
    // 13:00. The timetable number is sent as it is, while test A adds 10 to it.
    _sendTestStation(station, _testSchedNumber, static_cast<std::uint8_t>(station <= 4 ? 12 : 13),
                     kTestBMinutes[static_cast<std::size_t>(station - 1)]);
    if (station == kTestStationCount) {
        _testSchedNumber = static_cast<std::uint8_t>(_testSchedNumber + 2);
        _testB = 0;
    } else {
        ++_testB;
    }
}

// The coach records go out without the lock: their listeners take locks of their own.
void InDevice::runCoachesTest() {
    // Both lists are built once, on the first call, and never change afterwards, so only the
    // choice of records needs the lock.
    static const std::vector<Payload> plain = coachList(kCoachesTestCoaches, false);
    static const std::vector<Payload> changed = coachList(kCoachesTestCoaches, true);
    std::vector<Payload> toSend;
    {
        os::Lock guard(_lock);
        if (_coachesTest == 0) return;
        // The counter is 0 throughout a list that the cycle started. A list started by hand during
        // the pause finds it above 0 and uses the plain records.
        const std::vector<Payload>& records = _cycle && _cycleCounter == 0 && _variant ? changed : plain;
        for (int sent = 0; sent < kCoachesPerCall && _coachesTest != 0; ++sent) {
            toSend.push_back(records[static_cast<std::size_t>(_coachesTest - 1)]);
            // _coachesTest is the next record's number counted from 1, and 0 means idle. At five
            // records per call, the 92 records take 19 calls, the last of which sends two.
            if (++_coachesTest > static_cast<int>(records.size())) _coachesTest = 0;
        }
    }
    for (const Payload& record : toSend) putTrainCoach(record);
}

// Sends one record per call and starts by itself when idle, so eight calls make one full list and
// the ninth begins it again.
void InDevice::runCoachesTestShort() {
    static const std::vector<Payload> records = coachList(kCoachesTestShortCoaches, false);
    Payload record;
    {
        os::Lock guard(_lock);
        if (_coachesTestShort == 0) _coachesTestShort = 1;
        record = records[static_cast<std::size_t>(_coachesTestShort - 1)];
        if (++_coachesTestShort > static_cast<int>(records.size())) _coachesTestShort = 0;
    }
    putTrainCoach(record);
}

void InDevice::_advanceTestCycle() {
    os::Lock guard(_lock);
    // The pause is counted only while no list is being sent, which keeps the counter at 0 during a
    // list of the cycle.
    if (!_cycle || _coachesTest != 0) return;
    // The fourth counted pass exceeds the limit of 3, swaps the list and starts it; the records go
    // out from the next pass.
    if (++_cycleCounter > kCycleSteps) {
        _variant = !_variant;
        _coachesTest = 1;
        _cycleCounter = 0;
    }
}

void InDevice::runTrainInfoTest() {
    {
        os::Lock guard(_lock);
        if (_trainInfoTest == 0) return;
        // The request is cleared before sending, so it runs once. The lock ends with this block
        // because putTrainInfo1 takes it itself.
        _trainInfoTest = 0;
    }
    putTrainInfo1({0x21, 0x00, 0x20, 0x12, 0x53, 0x22, 0xB8, 0x22});
    putTrainInfo2({0x1E, 0x01, 0x78, 0x00, 0x46, 0x00, 0x00, 0x14});
}

// The modem input as the lower subsystems reach it.
std::uint8_t getScheduleIssueCode() {
    // Without a modem input the answer is 0.
    InDevice* in = driver::LorkIODevice::in();
    return in ? in->scheduleStatusCode() : 0;
}
void raiseRequest() {
    // Without a modem input the request is dropped and not kept for later.
    if (InDevice* in = driver::LorkIODevice::in()) in->markRequest();
}

}  // namespace groundlink
