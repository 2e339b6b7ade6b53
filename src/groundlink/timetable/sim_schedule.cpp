/*
 * Takes the server's timetable frame by frame into an arrival and a departure list, or in test
 * mode compares the frames with a fixed table. Each frame event goes through addFrame(), which
 * stores or checks the frame and marks its list, and then through process(), which acts once both
 * lists are complete or one has failed. Frame 1 restarts its list and the others must follow in
 * order. _lock guards the lists and the test state, and the getters copy out under it. The text
 * and time helpers at the end serve process() and its checks.
 */
#include "groundlink/timetable/sim_schedule.h"

#include <array>
#include <atomic>
#include <iomanip>
#include <locale>
#include <sstream>

#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/modem/receivers.h"
#include "groundlink/modem/sim_event_server.h"
#include "groundlink/train_data/sim_data.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "kernel/version.h"

namespace groundlink {

namespace {

// Null until setInstance() is called, so callers of instance() have to check it. The pointer does
// not own the receiver.
std::atomic<SimSchedule*> theReceiver{nullptr};

// Row n is what frame n of a test list must carry: the station code with the arrival time in one
// list and with the departure time in the other.
constexpr std::array<SimSchedule::TestRow, SimSchedule::kTestRows> kTestTimetable{{
    {833001, {9, 15}, {9, 20}},
    {833042, {10, 5}, {10, 11}},
    {833302, {11, 20}, {11, 30}},
    {833463, {12, 25}, {12, 30}},
    {833590, {14, 15}, {14, 40}},
    {833552, {19, 16}, {19, 25}},
    {833606, {20, 0}, {20, 30}},
    {833961, {23, 50}, {23, 55}},
}};

constexpr int kSecondsPerDay = 86400;
constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;

}  // namespace

SimSchedule::SimSchedule() {
    CSimEventServer::instance()->addListener(this);
}

SimSchedule::~SimSchedule() {
    // Without this the event server would keep a pointer to a dead object.
    CSimEventServer::instance()->removeListener(this);
}

SimSchedule* SimSchedule::instance() {
    return theReceiver.load();
}

void SimSchedule::setInstance(SimSchedule* receiver) {
    theReceiver.store(receiver);
}

const SimSchedule::TestRow& SimSchedule::testRow(std::size_t index) {
    // Rows count from 1, as frames do. Index 0 wraps round to a huge value, for which at() throws
    // just as it does past the last row.
    return kTestTimetable.at(index - 1);
}

std::string SimSchedule::dataPath() {
    return kernel::getPath(kernel::kPathData) + "SchedEos.dat";
}

std::string SimSchedule::crcPath() {
    return kernel::getPath(kernel::kPathData) + "SchedEos.crc";
}

void SimSchedule::onSimEvent(int event) {
    CSimEventServer* server = CSimEventServer::instance();
    if (event == evSchedArrivalFrame) {
        // Frames are arriving: the modem need not ask for the timetable any more.
        if (OutDevice* out = driver::LorkIODevice::out()) out->querySchedule(false, false);
        // Read again with each arrival frame; without train data the last number stays.
        if (SimData* data = SimData::instance()) _serverTrainNumber = data->getTrainNumberText();
        _modemVersion = server->getModemVersion();
        addFrame(server->getArrivalFrame(), true);
        process();
    } else if (event == evSchedDepartureFrame) {
        addFrame(server->getDepartureFrame(), false);
        process();
    }
}

int SimSchedule::_nextIndex(bool arrival) const {
    return arrival ? _sequence.arrivalFrame : _sequence.departureFrame;
}

void SimSchedule::_writeLogHeader(std::string& text) const {
    std::ostringstream out;
    // The classic locale keeps digit grouping out of the numbers, so 12345 is not written as
    // 12,345.
    out.imbue(std::locale::classic());
    out << '\n';
    os::dateTimeToString(out, datetime::fromSystemTime(os::getLocalTime()));
    out << "Расписание поезда: введено маш."_cp << kernel::mainSettings().getInt("Trail", "TrainNumber", 0)
        << " / от сервера: "_cp << _serverTrainNumber;
    if (SimData* data = SimData::instance()) out << ' ' << data->getLocoInfoText() << '\n';
    const kernel::CVersion& v = kernel::theVersion;
    out << "ПО: БС-"_cp << v.major << '.' << v.minor << '.' << v.build << '.' << v.revision << " модем-"_cp
        << _modemVersion << "\n\n";
    text += out.str();
}

void SimSchedule::addFrame(const SchedFrame& frame, bool arrival) {
    OutDevice* out = driver::LorkIODevice::out();
    std::string header;
    // Built before the lock is taken, since it reads the settings, the train data and the clock.
    if (frame.index == 1) _writeLogHeader(header);

    os::Lock guard(_lock);
    const bool test = _mode == Mode::Test;
    List& own = arrival ? _arrival : _departure;
    // next is the index expected, not the one received last: after frame 1 it is 2.
    std::int32_t& next = arrival ? _sequence.arrivalFrame : _sequence.departureFrame;
    std::int32_t& announced = arrival ? _sequence.arrivalFrames : _sequence.departureFrames;

    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << (arrival ? " Ar. N" : " Dep.N") << int{frame.schedNumber} << "  " << int{frame.index} << '/'
         << int{frame.count} << " esr " << std::setw(6) << frame.esr << ' ' << std::setw(2) << int{frame.hours} << ':'
         << std::setw(2) << int{frame.minutes} << '\n';

    // Noted for every frame, in either mode and also out of order, unlike the counters in
    // _sequence.
    if (arrival) {
        _lastFrames.arrivalFrame = frame.index;
        _lastFrames.arrivalFrames = frame.count;
    } else {
        _lastFrames.departureFrame = frame.index;
        _lastFrames.departureFrames = frame.count;
    }

    // Frame 1 restarts its list whatever came before. Setting next to 1 lets the frame pass the
    // sequence check below like any other. In test mode the stops and the state of the real list
    // are left alone.
    if (frame.index == 1) {
        _testListsEnded = 0;
        next = frame.index;
        announced = frame.count;
        own.error = kReceiving;
        if (test) {
            own.testFailed = false;
            if (arrival) _testNumber = frame.schedNumber;
        } else {
            own.stops.clear();
            own.number = frame.schedNumber;
            own.state = ListState::Receiving;
            // report() takes no lock of its own and is called here with _lock held; a lock on
            // _lock added there would be taken twice.
            report(kReceiving, frame.schedNumber, false);
        }
        // The first frame of the other list came just before: the announcement is made.
        if (_nextIndex(!arrival) != 2) {
            text << "\n\n" << (test ? "Тестовое "_cp : ""_cp) << "Расписание "_cp << ' ' << header;
        }
    } else if (out) {
        // The answer is one byte: a departure frame 60 answers 4.
        out->setSchedAnswer(static_cast<std::uint8_t>((arrival ? 100 : 200) + frame.index));
    }

    text << (test ? " test sched " : " real sched ");
    const std::string line = text.str();
    logs::get(logs::Eos) << logs::All << line << std::flush;
    LogSimWriter::write(line);

    // With next at 3, a frame 4 or a second frame 2 is out of sequence: it is not stored, and next
    // stays 3.
    if (frame.index == next) {
        ++next;
        if (test) {
            if (!_matchesTestRow(frame, arrival)) {
                own.error = kTestMismatch;
                own.testFailed = true;
            }
        } else {
            // Only one of the two times is known here; _mergeLists() joins it with the one from
            // the other list.
            SchedStop stop;
            (arrival ? stop.arrival : stop.departure) = SchedTime{frame.hours, frame.minutes};
            stop.esr = frame.esr;
            own.stops.push_back(stop);
        }
    } else {
        own.error = kOutOfSequence;
        if (test)
            own.testFailed = true;
        else
            own.number = frame.schedNumber;
    }

    // Index 0 is left out so that a frame 0 of 0 does not end a list.
    if (frame.index != 0 && frame.index == frame.count) {
        // testFailed is needed beside own.error because _reject(), which can run after a bad
        // frame, sets the error back to 0, while this mark lasts until the list ends.
        const bool listFailed = (own.error != 0 && own.error != kReceiving) || (test && own.testFailed);
        if (test) {
            // Every second list ends the test, also one after a failed list: the receiver must not stay in the test
            // mode, where no real timetable is taken.
            ++_testListsEnded;
            // Failed sticks: a good second list does not turn it into Passed.
            if (listFailed)
                _testState = TestState::Failed;
            else if (_testListsEnded >= 2 && _testState != TestState::Failed)
                _testState = TestState::Passed;
            if (_testListsEnded >= 2) _mode = Mode::Normal;
            own.testFailed = false;
        } else if (!listFailed) {
            // After frame 8 of 8 next is 9, so 9 - 1 equals the count. Once both lists are in this
            // state, process() goes on to merge them.
            if (next - 1 == frame.count) own.state = ListState::Complete;
        } else {
            own.state = ListState::Failed;
            // The modem asks the server for the timetable again.
            if (own.error == kOutOfSequence && out) out->querySchedule(true, false);
        }
        if (out) out->setSchedAnswer(arrival ? 100 : 200);
    }
}

// Every field of the row counts: a wrong station or a wrong time is a failed test. A frame beyond the eight rows
// has no row to match.
bool SimSchedule::_matchesTestRow(const SchedFrame& frame, bool arrival) {
    // Checked first, because testRow() throws for an index outside the table.
    if (frame.index < 1 || frame.index > kTestRows) return false;
    const TestRow& row = testRow(frame.index);
    const SchedTime& time = arrival ? row.arrival : row.departure;
    return frame.esr == row.esr && frame.hours == time.hours && frame.minutes == time.minutes;
}

void SimSchedule::startScheduleTest() {
    {
        // The results and the mode change under one lock, so addFrame() sees either the old mode
        // or a fresh test. The stops received so far are not touched.
        os::Lock guard(_lock);
        _testNumber = 0;
        _testState = TestState::Running;
        _arrival.error = 0;
        _departure.error = 0;
        _arrival.testFailed = false;
        _departure.testFailed = false;
        _mode = Mode::Test;
    }
    std::ostringstream line;
    line << ' ';
    os::dateTimeToString(line, datetime::fromSystemTime(os::getLocalTime()));
    line << "\t * Тест расп * \n"_cp;
    LogSimWriter::write(line.str());
}

// A stopped test must not leave the receiver in the test mode, in which no real timetable is ever taken.
void SimSchedule::stopScheduleTest() {
    os::Lock guard(_lock);
    // Set in either mode, so a result already reached is replaced by Stopped; finishScheduleTest()
    // keeps it.
    _testState = TestState::Stopped;
    _mode = Mode::Normal;
}

void SimSchedule::finishScheduleTest() {
    os::Lock guard(_lock);
    // A test that ended by itself is already back in Normal mode, and its Passed or Failed stays.
    // One still running at this point has not brought its lists to the end and counts as failed.
    if (_mode != Mode::Test) return;
    if (_testState == TestState::Running) _testState = TestState::Failed;
    _mode = Mode::Normal;
}

SimSchedule::TestState SimSchedule::getTestState() const {
    os::Lock guard(_lock);
    return _testState;
}

std::uint8_t SimSchedule::getTestScheduleNumber() const {
    os::Lock guard(_lock);
    return _testNumber;
}

SimSchedule::Mode SimSchedule::getMode() const {
    os::Lock guard(_lock);
    return _mode;
}

void SimSchedule::getLastFrames(SchedFrameCounters& out) const {
    os::Lock guard(_lock);
    out = _lastFrames;
}

std::vector<SchedStation>& SimSchedule::getSchedule(std::vector<SchedStation>& result, SchedFrameCounters& counters,
                                                    std::uint8_t& twoParks) const {
    // The caller gets copies, which stay usable after the lock is gone.
    os::Lock guard(_lock);
    result = _acceptedList;
    counters = _accepted;
    twoParks = _twoParks;
    return result;
}

datetime::STimeStamp SimSchedule::getAcceptTime() const {
    os::Lock guard(_lock);
    return _acceptTime;
}

std::vector<SchedStation>& SimSchedule::getReceivedSchedule(std::vector<SchedStation>& result, int& notOnRoute) const {
    os::Lock guard(_lock);
    result = _display;
    // Counted under the same lock as the copy, so the number fits the list returned.
    notOnRoute = 0;
    for (const SchedStation& s : _display)
        if (!s.onRoute) ++notOnRoute;
    return result;
}

std::uint8_t SimSchedule::acceptedNumber() const {
    os::Lock guard(_lock);
    return _acceptedNumber;
}

void SimSchedule::report(std::uint8_t code, std::uint8_t schedNumber, bool applied) {
    OutDevice* out = driver::LorkIODevice::out();
    // Without an output device nothing is reported, so callers need not check for one.
    if (!out) return;
    out->setSchedAnswer(code);
    out->setLastReceivedSched(schedNumber);
    out->setSchedApplied(applied ? 1 : 0);
}

std::string SimSchedule::stateText(std::uint8_t code) {
    switch (code) {
        case kAccepted:
            return std::string("Выполн Расп обновлено"_cp);
        case kWaitsConfirmation:
            return std::string("Ожидается подтверждение"_cp);
        case kNotOnRoute:
            return std::string("Не совпадает маршрут"_cp);
        case kOppositeDirection:
            return std::string("Противоположн.напр."_cp);
        case kWaitsAutoOff:
            return std::string("Ожидается применение"_cp);
        default:
            return {};
    }
}

std::string SimSchedule::reasonText(int code) {
    switch (code) {
        case kNoData:
            return std::string("данные не пришли"_cp);
        case kNoStationAfterCut:
        case kListsDiffer:
            return std::string("ош данных"_cp);
        case kBadTime:
            return std::string("некорректн. время"_cp);
        case kWaitsConfirmation:
            return std::string("Вкл. применение графика с подтвержден"_cp);
        case kNumbersDiffer:
        case kAlreadyAccepted:
        case kNoNumber:
            return std::string("в номере расп."_cp);
        case kNotOnRoute:
            return std::string("ст. в БД не найдены"_cp);
        case kOutOfSequence:
            return std::string("ст.не по порядку"_cp);
        case kShunting:
            return std::string("Вкл. маневровый"_cp);
        case kOnSlave:
            return std::string("на ведомом расп.не используется"_cp);
        default:
            // A code without a text of its own comes out as its number, so the log line in
            // _reject() still tells what happened.
            return std::to_string(code);
    }
}

// Hours above 23 or minutes above 59 are no time of day, even when their sum stays below a day (10:75 is not 11:15).
bool SimSchedule::timeToSeconds(const SchedTime& time, bool end, double& seconds) {
    // XX is allowed only at the ends, and both hours and minutes must have it. It gives 0.0, the
    // same value as midnight.
    if (end && time.hours == SchedFrame::kNoTime && time.minutes == SchedFrame::kNoTime) {
        seconds = 0.0;
        return true;
    }
    // Written also when the result is false, so a caller must look at the result first. 23:59
    // gives 86340 and passes; 24:00 fails on the hour.
    seconds = time.toSeconds();
    return time.hours <= kLastHour && time.minutes <= kLastMinute && seconds < kSecondsPerDay;
}

}  // namespace groundlink

// The modem's output process starts and ends the timetable half of the data-reception test.
namespace groundlink::receivers {

void startScheduleTest() {
    // With no receiver published, this call and the two below do nothing.
    if (SimSchedule* receiver = SimSchedule::instance()) receiver->startScheduleTest();
}
void stopScheduleTest() {
    if (SimSchedule* receiver = SimSchedule::instance()) receiver->stopScheduleTest();
}
void finishScheduleTest() {
    if (SimSchedule* receiver = SimSchedule::instance()) receiver->finishScheduleTest();
}

}  // namespace groundlink::receivers
