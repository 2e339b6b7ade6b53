// The ground-data receiver's lists that span several messages (the driver record, the coach loading, the limits)
// and the data-reception test that judges them. Byte 0 of every list message is its record number; `data` holds
// bytes 1 to 7 of the message. Every reader runs under the receiver's lock (SimData::onSimEvent).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/train_data/sim_data.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"

namespace groundlink {

namespace {

// Opens the "sim" log, where the refusals and oddities found by the readers below are noted.
logs::CLogStream& simLog() {
    return logs::get(logs::Sim);
}

// The result can be null, so a caller tests it before sending a request or an answer.
OutDevice* output() {
    return driver::LorkIODevice::out();
}

datetime::STimeStamp localNow() {
    return datetime::fromSystemTime(os::getLocalTime());
}

/// The byte `i` of the message (1..7) in a list record.
std::uint8_t byteOf(const SimListRecord& record, int i) {
    // Message byte 1 is data[0], so `i` must stay in 1..7. An `i` of 0 would turn into a huge
    // index after the cast.
    return record.data[static_cast<std::size_t>(i - 1)];
}

/// The two layouts of a driver record 0: the amount is the name's characters plus the header bytes.
struct DriverLayout {
    int header;         ///< bytes before the name in the amount
    int tableAt;        ///< first byte of the 24-bit table number
    int firstNameByte;  ///< first name character in record 0
    int idAt;           ///< the id byte, or 0 for the fixed id 1
};
// With this layout a name of 14 characters is announced as amount 18. Record 0 carries 3 of them
// in bytes 5 to 7, record 1 carries 7 and record 2 the last 4.
constexpr DriverLayout kPlainDriver{4, 2, 5, 0};
// The id byte pushes the table number and the name one byte further, which leaves room for 2 name
// characters in record 0.
constexpr DriverLayout kDriverWithId{5, 3, 6, 2};
// This bounds the writes into the name array: appendNameBytes stops at the announced length and
// makes no check of its own against the array's size.
constexpr int kMaxNameCharacters = 52;
constexpr std::uint8_t kTestDriverId = 127;

// The coach record: kind code (2 bytes), weight t, length x 100, flags (bit 0 empty).
constexpr int kCoachBytes = 5;
// A count byte with this value is refused with CS_TOO_MANY instead of being read as 255 coaches.
constexpr int kNoCoachCount = 255;

struct TestCoach {
    std::uint16_t kind;
    int weight;     ///< t
    double length;  ///< conventional cars
    bool empty;
};
// judgeCoaches compares by position, so the order of these rows is part of the test.
constexpr std::array<TestCoach, 9> kTestCoaches{{
    {200, 70, 0.71, false},
    {5500, 75, 0.91, false},
    {922, 80, 1.11, false},
    {5793, 85, 1.31, false},
    {600, 90, 1.41, false},
    {982, 95, 1.51, false},
    {5366, 100, 1.61, false},
    {5361, 105, 1.71, false},
    {5620, 25, 1.81, true},
}};
/// A received length counts as the test's when it lies closer than this, conventional cars.
constexpr double kTestLengthTolerance = 0.009;

// judgeLimits compares the received entries with these in list order. Nine entries mean that
// records 1 to 9 must follow record 0.
constexpr std::array<SimLimitEntry, 9> kTestLimits{{
    {1000, 2, 1250, 1, 0, 40},
    {1500, 4, 1750, 3, 1, 45},
    {2000, 6, 2250, 5, 2, 50},
    {2500, 8, 2750, 7, 0, 55},
    {3000, 9, 3250, 9, 1, 60},
    {3500, 7, 3750, 8, 2, 70},
    {4000, 5, 4250, 6, 0, 80},
    {4500, 3, 4750, 4, 0, 90},
    {5000, 1, 7000, 2, 0, 100},
}};
// The train kind is a two-bit field, so 3 can arrive; readLimitsFrame logs it and stores 0
// instead.
constexpr std::uint8_t kInvalidTrainKind = 3;

// Tells a final verdict from the passing answers such as TA_STARTED, TA_RECEIVING and TA_STOPPED.
bool isJudged(std::int32_t answer) {
    return answer == SimData::TA_EQUAL || answer == SimData::TA_DIFFERENT;
}

}  // namespace

// Besides answering, this moves a list without a verdict to TA_RECEIVING. During the test a list
// that has its verdict is skipped, so later copies cannot overturn it. Outside the test the answer
// is left alone and the message is read normally.
bool SimData::testIgnores(std::int32_t& answer) {
    if (!isTestRunning()) return false;
    if (isJudged(answer)) return true;
    answer = TA_RECEIVING;
    return false;
}

// --- The driver record ----------------------------------------------------------------------------------------------

void SimData::readDriverFrame(const SimListRecord& record, bool withId, Followups& after) {
    if (testIgnores(_driverAnswer)) return;
    bool complete = false;
    bool inRecordZero = false;
    // Record 0 fixes the length, table number and id, and may already hold the whole name. Later
    // records carry seven name characters each, with no header.
    if (record.number == 0) {
        const DriverLayout& layout = withId ? kDriverWithId : kPlainDriver;
        const int amount = byteOf(record, 1);
        if (amount < layout.header || amount > layout.header + kMaxNameCharacters) {
            // A refused record 0 leaves a list in progress as it was.
            simLog() << logs::Debug << " ERROR DATA! ASOUP_DRIVER amount_bytes: " << amount;
            return;
        }
        // Clearing the array keeps the tail of an earlier, longer name from staying behind a
        // shorter one.
        _receivedDriver.name.fill(0);
        const int t = layout.tableAt;
        // The table number comes low byte first: the bytes 0x39, 0x30, 0x00 give 0x003039, which
        // is 12345.
        _receivedDriver.tableNumber = static_cast<std::uint32_t>(byteOf(record, t) | (byteOf(record, t + 1) << 8) |
                                                                 (byteOf(record, t + 2) << 16));
        _receivedDriver.id = layout.idAt != 0 ? byteOf(record, layout.idAt) : 1;
        _driverWithId = withId;
        // The range check above keeps this within 0 to kMaxNameCharacters, so the narrowing cast
        // loses nothing.
        _nameExpected = static_cast<std::uint8_t>(amount - layout.header);
        _nameReceived = 0;
        // Zero means that no further record is awaited. It stays so for an empty name, which is
        // complete without any character.
        _driverNext = 0;
        inRecordZero = true;
        if (_nameExpected == 0) {
            complete = true;
        } else {
            _driverNext = 1;
            // Message byte 5 is data[4], so the plain layout reads three characters from here to
            // the end of the record.
            const std::uint8_t* first = &record.data[static_cast<std::size_t>(layout.firstNameByte - 1)];
            complete = appendNameBytes(first, record.data.data() + record.data.size());
        }
    } else {
        if (_driverNext == 0) return;  // no list in progress
        // A repeated or skipped number drops just this message. The awaited number stays, so the
        // list goes on when the right record arrives.
        if (record.number != _driverNext) {
            simLog() << logs::Debug
                     << "ERORR DATA! In the message PDO invalid frame number: " << static_cast<int>(record.number)
                     << " must be " << static_cast<int>(_driverNext);
            return;
        }
        ++_driverNext;
        complete = appendNameBytes(record.data.data(), record.data.data() + record.data.size());
    }
    if (!complete) return;
    _driverNext = 0;
    // Outside the test a finished record is published. During the test it is judged instead and
    // never replaces the driver data in use; a name that fitted into record 0 gets no verdict and
    // leaves the answer at TA_RECEIVING.
    if (!isTestRunning())
        completeDriver(after);
    else if (!inRecordZero)
        _driverAnswer = judgeDriver();
}

// Copies until the announced length is reached and ignores the filler bytes after it. The result
// is true once the name is whole, which the caller takes as the end of the list.
bool SimData::appendNameBytes(const std::uint8_t* begin, const std::uint8_t* end) {
    for (const std::uint8_t* p = begin; p != end && _nameReceived < _nameExpected; ++p)
        _receivedDriver.name[_nameReceived++] = static_cast<char>(*p);
    return _nameReceived == _nameExpected;
}

// Readers of `_driver` see a whole record at once, because the parts gather in `_receivedDriver`
// and are copied here in one go. The pending driver request is withdrawn and the id reported to
// the output device. Further work is merely flagged in `after`.
void SimData::completeDriver(Followups& after) {
    _driver = _receivedDriver;
    _driver.time = localNow();
    if (OutDevice* out = output()) {
        out->queryDriver(false);
        out->setRequestId(static_cast<int>(RequestIdKind::Driver), _driver.id);
    }
    after.driverRecord = true;
}

// The length is compared before the characters, so a longer name that begins with the test name is
// different. The id counts just for the layout that carries one, since the plain layout sets it to
// 1 by itself.
std::int32_t SimData::judgeDriver() const {
    const bool equal = _receivedDriver.tableNumber == kTestDriverTable && _nameExpected == kTestDriverName.size() &&
                       std::memcmp(_receivedDriver.name.data(), kTestDriverName.data(), kTestDriverName.size()) == 0 &&
                       (!_driverWithId || _receivedDriver.id == kTestDriverId);
    return equal ? TA_EQUAL : TA_DIFFERENT;
}

// --- The coach loading ----------------------------------------------------------------------------------------------

void SimData::readCoachFrame(const SimListRecord& record, Followups& after) {
    std::ostringstream text;
    // The classic locale keeps the decimal point and leaves out digit grouping in the log,
    // whatever the global locale is.
    text.imbue(std::locale::classic());
    // The awaited number and the status are noted before the message is handled, so the log shows
    // the state that it met.
    text << "кадр "_cp << static_cast<int>(record.number) << "/ожид"_cp << static_cast<int>(_coachNext) << " st"
         << _coachStatus << "/T" << _testState;
    // Returning here also drops the text gathered so far, so copies that arrive after the verdict
    // leave nothing in the data log.
    if (testIgnores(_coachesAnswer)) return;
    simLog() << logs::Debug << "seqn " << static_cast<int>(record.number) << std::endl;
    if (record.number == 0)
        readFirstCoachFrame(record, text, after);
    else
        readLaterCoachFrame(record, text, after);
    text << '\n';
    LogSimWriter::write(text.str());
    simLog() << logs::All << text.str() << std::endl;
}

// Checks the header, starts a new list and takes the one coach that fits into record 0. The checks
// come before any change to the received list, so a refused header leaves a list in progress able
// to continue.
void SimData::readFirstCoachFrame(const SimListRecord& record, std::ostringstream& text, Followups& after) {
    const int n = byteOf(record, 1);
    const std::uint8_t id = byteOf(record, 2);
    const bool test = isTestRunning();
    text << '\n'
         << util::signedTimeToString(os::dayTime(), 0, false, true, true) << getLocoInfoText()
         << " Получение по вагонной загрузки для поезда: "_cp << _store.getInfo().TrainN
         << " id=" << static_cast<int>(id) << " всего вагонов="_cp << n;
    // The arrival of a record 0 settles a pending request for the train, even if the record is
    // refused below.
    if (OutDevice* out = output(); out && (out->hasRequest() & kRequestTrain)) {
        text << "Состав поезда был запрошен у сервера\n"_cp;
        out->queryTrain(false, false);
    }
    if (test)
        text << "Start test\n";
    else
        _coachStatus = CS_STARTED;
    // A refused record 0 neither starts nor ends a list.
    if (id == 0) {
        if (!test) _coachStatus = CS_ZERO_ID;
        simLog() << logs::Debug << " ERROR DATA! id_train: " << static_cast<int>(id);
        return;
    }
    if (n == kNoCoachCount) {
        if (!test) _coachStatus = CS_TOO_MANY;
        simLog() << logs::Debug << " ERROR DATA! n_amount_bytes: " << n;
        return;
    }
    constexpr int kFirstLengthByte = 6;
    // Byte 6 is the length byte of the coach in record 0, as its five bytes fill message bytes 3
    // to 7. A single coach of length zero would give a train without length, so it is refused
    // before the list is cleared.
    if (n == 1 && byteOf(record, kFirstLengthByte) == 0) {
        _coachStatus = CS_ZERO_LENGTH;
        simLog() << logs::Warn << " ERROR DATA! INCORRECT_INFO_COACH: ";
        for (int i = 1; i <= 7; ++i) simLog() << static_cast<int>(byteOf(record, i)) << (i < 7 ? " " : "");
        simLog() << std::endl;
        return;
    }
    _receivedCoaches.clear();
    _receivedCoaches.id = id;
    _receivedCoaches.Total_coaches = n;
    _coachNext = 0;
    // An empty train goes straight to saving: the count 0 agrees with the empty vector,
    // `_emptyComposition` becomes true and the ground gets its answer.
    if (n == 0 && !test) {
        saveTrainCoachesData(after);
        text << "\n !null_coaches! \n";
        simLog() << logs::Warn << " ! null_coaches ! " << std::endl;
        return;
    }
    // During the test a list announced with no coach is read as if it had some: it never completes.
    _coachesReceived = 0;
    _coachPhase = 0;
    std::array<std::uint8_t, kCoachBytes> first{};
    // Skipping the count and the id leaves exactly five bytes, one whole coach, so the phase for
    // the next record starts at zero.
    std::copy(record.data.begin() + 2, record.data.end(), first.begin());
    appendCoach(first, true, text);
    // A train of one coach is complete here; a longer one waits for record 1.
    if (_coachesReceived == n)
        completeCoaches(true, text, after);
    else
        _coachNext = 1;
}

// Coaches of five bytes are packed into records of seven without regard to borders, so
// `_coachBytes` and `_coachPhase` carry a partly read coach over to the next record. With n = 3,
// ten bytes follow record 0: record 1 gives coach 2 and two bytes of coach 3, and record 2 gives
// the other three.
void SimData::readLaterCoachFrame(const SimListRecord& record, std::ostringstream& text, Followups& after) {
    const int n = _receivedCoaches.Total_coaches;
    // Skips records when no list is awaited or all its coaches are in. A test list announced with
    // 0 coaches stops here too, since one coach was already taken from its record 0.
    if (_coachNext == 0 || _coachesReceived >= n) return;
    // A repeated record counts as out of turn as well. The awaited number and the partly read
    // coach are kept, so the right record can still continue the list.
    if (record.number != _coachNext) {
        if (!isTestRunning()) {
            _coachStatus = CS_OUT_OF_TURN;
            if (OutDevice* out = output()) out->queryTrain(true, false);
        }
        simLog() << logs::Debug << "ERORR DATA! In ASOUP_TRAIN_COACHES, message PDO invalid frame number: "
                 << static_cast<int>(record.number);
        return;
    }
    for (const std::uint8_t b : record.data) {
        _coachBytes[static_cast<std::size_t>(_coachPhase++)] = b;
        if (_coachPhase == kCoachBytes) {
            _coachPhase = 0;
            appendCoach(_coachBytes, false, text);
            // The rest of the last record is filler and must not be read as another coach.
            if (_coachesReceived == n) break;
        }
    }
    ++_coachNext;
    if (_coachesReceived == n) completeCoaches(false, text, after);
}

// Decodes one coach, low byte first: 0x7C, 0x15 is kind 5500, and a length byte of 91 becomes
// 0.91. Bit 0 of the last byte marks an empty coach; its other bits are ignored.
void SimData::appendCoach(const std::array<std::uint8_t, 5>& b, bool inRecordZero, std::ostringstream& text) {
    TrainSimCoach coach;
    coach.asoup = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    coach.W = b[2];
    coach.L = static_cast<float>(b[3]) / 100.0f;
    coach.E = b[4] & 0x01;
    _receivedCoaches.coaches.push_back(coach);
    const int shown = inRecordZero ? _coachesReceived + 1 : _coachesReceived;
    text << '\n'
         << (inRecordZero ? " N" : "  N") << shown << " t" << coach.asoup << " L" << coach.L << " W" << coach.W
         << (coach.E ? " empty" : "      ");
    ++_coachesReceived;
}

// Outside the test the list goes on to the store. During the test it is compared with the test
// coaches and never reaches the store or the file.
void SimData::completeCoaches(bool inRecordZero, std::ostringstream& text, Followups& after) {
    _coachNext = 0;
    if (!isTestRunning()) {
        saveTrainCoachesData(after);
        return;
    }
    text << "End test\n";
    // A list complete in its record 0 is not judged.
    if (!inRecordZero) _coachesAnswer = judgeCoaches();
}

// Decides whether a complete list is new, stores and writes it if so, and reports the outcome to
// the ground in every case. A repeat is answered with CS_TAKEN like a new list, but causes no
// second write.
void SimData::saveTrainCoachesData(Followups& after) {
    simLog() << logs::Debug << "saveTrainCoachesData" << std::endl;
    _coachNext = 0;
    _coachStatus = CS_TAKEN;
    _emptyComposition = _receivedCoaches.Total_coaches == 0;
    // The announced count must agree with the coaches actually gathered; otherwise nothing is
    // stored and the ground is told of the mismatch.
    if (_receivedCoaches.Total_coaches != static_cast<std::int32_t>(_receivedCoaches.coaches.size()))
        _coachStatus = CS_COUNT_MISMATCH;
    if (_coachStatus == CS_TAKEN) {
        // The totals must be worked out first, because the test for an unloaded or zero-length
        // train below reads them.
        _receivedCoaches.calcTotals();
        // A list without loading or without length is acknowledged and not stored.
        if (_receivedCoaches.Total_loading != 0 && _receivedCoaches.Total_length != 0.0f) {
            // A list that did not reach the file is no repeat: its next copy is written again.
            const bool repeated = !_coachesWriteFailed && _receivedCoaches == _store.getCoaches();
            if (!repeated) {
                // The time is stamped after the comparison, and just for a list that is stored, so
                // a repeat leaves the stored time as it was.
                _receivedCoaches.time = localNow();
                // The store must hold the new coaches before the mismatch check and the write,
                // both of which work on the store itself.
                _store.setCoaches(_receivedCoaches);
                _store.checkMismatch();
                if (_store.writeTrainAndCoahesToFile(TrainSim::SC_WAIT_LOAD)) {
                    // The file holds the own store's general record too: its next copy is a repeat again, and
                    // rewriting it with status 10 would hide the waiting coaches.
                    _coachesWriteFailed = false;
                    _infoWriteFailed = false;
                    after.coachesChanged = true;
                    _lastSaveTime = os::time();
                } else {
                    // The list is already in the store, so without this mark its next copy would
                    // equal the stored one and the write would not be tried again.
                    _coachesWriteFailed = true;
                    _coachStatus = CS_WRITE_FAILED;
                    simLog() << logs::Warn << "saveTrainCoachesData: TrainSim.dat not written" << std::endl;
                }
                // This is raised after a failed write too, whereas `coachesChanged` needs the file
                // to have been written.
                after.coachesRecord = true;
            }
        }
    }
    if (OutDevice* out = output()) {
        out->setRequestId(static_cast<int>(RequestIdKind::Train), _receivedCoaches.id);
        out->setTrainAnswer(static_cast<std::uint8_t>(_coachStatus));
    }
}

// One wrong field in one coach is enough for TA_DIFFERENT, as is a list that is longer or shorter
// than the table.
std::int32_t SimData::judgeCoaches() const {
    const std::vector<TrainSimCoach>& list = _receivedCoaches.coaches;
    if (list.size() != kTestCoaches.size()) return TA_DIFFERENT;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TrainSimCoach& c = list[i];
        const TestCoach& t = kTestCoaches[i];
        // Received lengths are multiples of 0.01, so the tolerance absorbs the rounding of float
        // but not a byte that is off by one: 0.72 against 0.71 is already too far.
        if (c.asoup != t.kind || c.W != t.weight || (c.E != 0) != t.empty ||
            std::fabs(static_cast<double>(c.L) - t.length) >= kTestLengthTolerance)
            return TA_DIFFERENT;
    }
    return TA_EQUAL;
}

// --- The limits list ------------------------------------------------------------------------------------------------

void SimData::readLimitsFrame(const SimListRecord& record) {
    if (testIgnores(_limitsAnswer)) return;
    if (record.number == 0) {
        // The request is settled by the arrival of a record 0, before it is known whether the list
        // is accepted.
        if (OutDevice* out = output()) out->queryLimits(false);
        _limitsNext = 1;
        const std::uint8_t number = byteOf(record, 1);
        const int count = byteOf(record, 2);
        // List numbers may repeat or grow but not fall: after list 7, another 7 or an 8 is read
        // and a 6 is refused. abandonLimits keeps the number, so the rule also holds between
        // lists.
        if (number < _receivedLimits.number) {
            simLog() << logs::Debug << " Error DATA LIMITS! number limits " << static_cast<int>(number)
                     << " is less current number limits: " << _receivedLimits.number << std::endl;
            abandonLimits();
            return;
        }
        _receivedLimits.number = number;
        // The largest accepted count is one below the capacity, which keeps the entry index
        // further down inside the array.
        if (count >= SimLimits::kCapacity) {
            simLog() << logs::Debug << " ERROR DATA LIMITS!  amount limits: " << count;
            abandonLimits();
            return;
        }
        _receivedLimits.clearEntries();
        _receivedLimits.count = count;
        // An empty list has no entries to wait for. Outside the test it is committed at once and
        // so replaces the limits in use with none.
        _limitsInProgress = count > 0;
        // An empty list is complete at once; during the test it is not judged.
        if (count == 0 && !isTestRunning()) commitLimits();
        return;
    }
    if (!_limitsInProgress) {
        // Only a list that a valid record 0 announced is ever stored or made current.
        if (_receivedLimits.count == 0 && _receivedLimits.number == 0) return;
        simLog() << logs::Debug
                 << "ERORR DATA! In the message PDO invalid frame number: " << static_cast<int>(record.number)
                 << " must be " << 0;
        return;
    }
    // The awaited number is kept, so a lost or repeated record delays the list without ending it.
    if (record.number != _limitsNext) {
        simLog() << logs::Debug
                 << "ERORR DATA! In the message PDO invalid frame number: " << static_cast<int>(record.number)
                 << " must be " << static_cast<int>(_limitsNext);
        return;
    }
    if (record.number <= _receivedLimits.count) {
        // Records count from 1 and entries from 0, so record 1 fills entries[0].
        SimLimitEntry& e = _receivedLimits.entries[record.number - 1u];
        // Kilometres come low byte first: 0xE8, 0x03 is 1000. Byte 5 holds both pickets, the
        // beginning in its low half and the end in its high half, so 0x12 means from picket 2 to
        // picket 1.
        e.kmBegin = static_cast<std::uint16_t>(byteOf(record, 1) | (byteOf(record, 2) << 8));
        e.kmEnd = static_cast<std::uint16_t>(byteOf(record, 3) | (byteOf(record, 4) << 8));
        e.pkBegin = byteOf(record, 5) & 0x0F;
        e.pkEnd = byteOf(record, 5) >> 4;
        e.trainKind = byteOf(record, 6) & 0x03;
        if (e.trainKind == kInvalidTrainKind) {
            simLog() << logs::Debug << " ERORR DATA LIMITS! type train";
            e.trainKind = 0;
        }
        e.speed = byteOf(record, 7);
    }
    // The record whose number equals the count is the last one. Judging or committing must come
    // before abandonLimits, which sets the count to zero.
    if (_receivedLimits.count == _limitsNext) {
        if (isTestRunning())
            _limitsAnswer = judgeLimits();
        else
            commitLimits();
        abandonLimits();
        return;
    }
    ++_limitsNext;
}

// A refused or finished list: nothing of it is committed until a valid record 0 announces the next.
void SimData::abandonLimits() {
    // The entries and the list number stay; zeroing the count and the progress flag is enough to
    // make later records be ignored.
    _limitsNext = 0;
    _receivedLimits.count = 0;
    _limitsInProgress = false;
}

void SimData::commitLimits() {
    // The whole list is copied in one step, so the limits in use never mix entries of two lists.
    _limits = _receivedLimits;
    if (OutDevice* out = output())
        out->setRequestId(static_cast<int>(RequestIdKind::Limits), static_cast<int>(_receivedLimits.number & 0xFF));
}

std::int32_t SimData::judgeLimits() const {
    // With the counts equal, the comparison below covers exactly the received entries and nothing
    // left beyond them.
    if (_receivedLimits.count != static_cast<std::int32_t>(kTestLimits.size())) return TA_DIFFERENT;
    return std::equal(kTestLimits.begin(), kTestLimits.end(), _receivedLimits.entries.begin()) ? TA_EQUAL
                                                                                               : TA_DIFFERENT;
}

// --- The data-reception test ----------------------------------------------------------------------------------------

void SimData::startDataTest() {
    {
        // The inner block releases the lock before the log is written. None of the three answers
        // is a verdict after this, so each list is read again.
        os::Lock guard(_lock);
        _testState = TS_RUNNING;
        _driverAnswer = _coachesAnswer = _limitsAnswer = TA_STARTED;
    }
    writeTestResult(" *** Тест приема данных *** "_cp);
}

// TA_STOPPED is no verdict, so checkDataTest cannot decide on these two lists. The test state
// itself is left for checkDataTest or finishDataTest to settle.
void SimData::stopDataTest() {
    os::Lock guard(_lock);
    _driverAnswer = _coachesAnswer = TA_STOPPED;
}

// Works in two steps: a call during the test may settle the state but writes nothing, and a call
// after it writes the result. The limits answer has no part in the outcome.
void SimData::checkDataTest() {
    os::Lock guard(_lock);
    if (_testState == TS_RUNNING) {
        // Passing needs both lists equal. Failing needs a verdict on both, so one wrong list does
        // not end the test while the other is still awaited.
        if (_driverAnswer == TA_EQUAL && _coachesAnswer == TA_EQUAL)
            _testState = TS_PASSED;
        else if (isJudged(_driverAnswer) && isJudged(_coachesAnswer))
            _testState = TS_FAILED;
        return;
    }
    if (_testState != TS_PASSED) _testState = TS_FAILED;
    writeTestResult(_testState == TS_PASSED ? "Тест данных пройден"_cp : " Тест данных не пройден"_cp);
}

// A test that is left waiting would take every later real message for test data.
void SimData::finishDataTest() {
    // checkDataTest takes the same lock again, so `_lock` must allow a second entry by the same
    // thread. The first call settles a test that has both verdicts, a test still undecided is then
    // failed, and the second call writes the result.
    os::Lock guard(_lock);
    checkDataTest();
    if (_testState == TS_RUNNING) _testState = TS_FAILED;
    checkDataTest();
}

void SimData::writeTestResult(std::string_view text) {
    std::ostringstream line;
    line << " ";
    os::dateTimeToString(line, localNow()) << text << '\n';
    LogSimWriter::write(line.str());
}

// The order is driver, coaches, limits. Copying all three under one lock makes them belong to the
// same moment.
std::array<std::int32_t, 3> SimData::getTestAnswers() const {
    os::Lock guard(_lock);
    return {_driverAnswer, _coachesAnswer, _limitsAnswer};
}

std::int32_t SimData::getDataTestState() const {
    os::Lock guard(_lock);
    return _testState;
}

}  // namespace groundlink
