/*
 * Turns modem messages into the current train, locomotive and data-state records and serves copies
 * of them to the rest of the program. An event enters through `onSimEvent`, which picks the reader
 * under `_lock` and performs the resulting notifications after releasing it. The general train
 * record is collected from several messages in `_receivedInfo` and moves to `_store` only when the
 * closing message finds it usable and new. The getters therefore differ in source: locomotive data
 * come from the record being collected, train number and composition from the store. The free
 * functions at the end reach the receiver through one atomic pointer and have a fallback for null.
 */
#include "groundlink/train_data/sim_data.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/recorder.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/modem/receivers.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "storage/current/route_db.h"

namespace groundlink {

namespace {

/// The driver record with an id byte; no part of this system raises it.
constexpr int kDriverWithIdEvent = 11;
/// After this long since the last new composition the driver is reminded to update it, s.
constexpr double kReminderPeriod = 1800.0;
/// The controller's train-data state that asks for an update.
constexpr int kTrainDataAwaited = 2;

/// Stands for no locomotive series.
constexpr std::uint16_t kNoSeries = 65535;
// Pairs a series code, as received in the locomotive message, with the name shown for it in
// `getLocoInfoText`.
struct SeriesName {
    std::uint16_t code;
    std::string_view name;
};
// Searched from the front by code, so the order carries no meaning; a code absent here is shown as
// a number. Names go into the text byte for byte, hence the code page 1251 literals.
constexpr std::array<SeriesName, 7> kSeriesNames{{
    {32, "ВЛ10"_cp},
    {997, "ВЛ11М"_cp},
    {51, "ВЛ80С"_cp},
    {996, "ВЛ10У"_cp},
    {63, "2ЭС6"_cp},
    {65, "3ZI5D"},
    {55, "2ЭС4К"_cp},
}};

std::atomic<SimData*> thePublished{nullptr};

logs::CLogStream& simLog() {
    return logs::get(logs::Sim);
}

OutDevice* output() {
    return driver::LorkIODevice::out();
}

// The classic locale keeps digit grouping out of the numbers: 12345 is written as "12345" whatever
// the global locale is.
std::ostringstream textStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

datetime::STimeStamp localNow() {
    return datetime::fromSystemTime(os::getLocalTime());
}

std::string timeOfDay() {
    return util::signedTimeToString(os::dayTime(), 0, false, true, true);
}

}  // namespace

// The length search stops at the array's end, so a name without a terminating zero is still
// bounded to 53 bytes. The view points into this record and must not outlive it.
std::string_view SimDriverInfo::nameText() const {
    return {name.data(), ::strnlen(name.data(), name.size())};
}

// The member initializers have already zeroed the entries when the assignment runs, so in a
// copy-constructed list everything beyond the copied entries is zero.
SimLimits::SimLimits(const SimLimits& other) {
    *this = other;
}

SimLimits& SimLimits::operator=(const SimLimits& other) {
    if (this == &other) return *this;
    // Bounds the copy to the array: a count of -1 copies no entry, 5 copies five and 200 copies
    // 127.
    const int n = std::clamp(other.count, 0, kCapacity);
    std::copy_n(other.entries.begin(), n, entries.begin());
    number = other.number;
    count = other.count;
    return *this;
}

void SimLimits::clearEntries() {
    entries.fill(SimLimitEntry{});
}

// The reminder period starts at construction, so the first reminder comes more than 1800 s later
// at the earliest. Subscribing comes last, when all fields have their start values, because events
// may arrive from then on.
SimData::SimData() : _lastSaveTime(os::time()) {
    subscribe(true);
}

// Unsubscribes before the fields are destroyed. The exchange clears the published pointer only if
// it still names this object; another receiver published meanwhile stays published.
SimData::~SimData() {
    subscribe(false);
    SimData* self = this;
    thePublished.compare_exchange_strong(self, nullptr);
}

SimData* SimData::instance() {
    return thePublished.load();
}

void SimData::setInstance(SimData* receiver) {
    thePublished.store(receiver);
}

void SimData::subscribe(bool on) {
    if (on)
        CSimEventServer::instance()->addListener(this);
    else
        CSimEventServer::instance()->removeListener(this);
}

void SimData::onSimEvent(int event) {
    const CSimEventServer& server = *CSimEventServer::instance();
    // Filled by the readers under the lock and acted on after the inner block has released it.
    Followups after;
    {
        os::Lock guard(_lock);
        switch (event) {
            case evAsoupDriver:
                readDriverFrame(server.getDriverRecord(), false, after);
                break;
            case kDriverWithIdEvent:
                readDriverFrame(server.getDriverRecord(), true, after);
                break;
            case evAsoupTrainCoach:
                readCoachFrame(server.getCoachRecord(), after);
                break;
            case evLimits:
                readLimitsFrame(server.getLimitsRecord());
                break;
            case evAsoupTrainInfo1:
                readTrainInfo1(server.getTrainInfo1());
                break;
            case evAsoupTrainInfo2:
                readTrainInfo2(server.getTrainInfo2());
                break;
            case evSvltrLoc:
                readLocoInfo(server.getSvltrLoc());
                break;
            case evSchedCommStates:
                _dataStates = server.getDataStates();
                break;
            default:
                break;
        }
    }
    // The trip recorder and the listeners are reached with no lock of this receiver held.
    if (after.driverRecord) recorder::requestGroundDataRecord();
    if (after.coachesRecord) recorder::requestGroundCoachesRecord();
    if (after.coachesChanged) CSimEventServer::instance()->_informListeners(evTrainCoachesChange);
}

// --- The general train record ---------------------------------------------------------------------------------------

void SimData::readTrainInfo1(const Payload& m) {
    // Low byte first: bytes 0x39, 0x30 give 57 + 48 * 256 = 12345.
    _receivedInfo.Length = m[0] | (m[1] << 8);
    _receivedInfo.Weight = m[2] | (m[3] << 8);
    // The number has 14 bits, at most 16383; the top two bits of byte 5 are masked off. Bytes
    // 0xD2, 0xC4 give 210 + 4 * 256 = 1234.
    _receivedInfo.TrainN = m[4] | ((m[5] & 0x3F) << 8);
}

void SimData::readTrainInfo2(const Payload& m) {
    constexpr std::uint8_t kNone = 255;  // stands for 0
    _receivedInfo.Coach = m[0];
    _receivedInfo.CoachWithoutBrakes = m[1] == kNone ? 0 : m[1];
    // Ten bits, at most 1023: bytes 0x2C, 0x01 give 44 + 256 = 300 axes.
    _receivedInfo.Axes = m[2] | ((m[3] & 0x03) << 8);
    _receivedInfo.Vmax = m[4] == kNone ? 0 : m[4];
    constexpr std::uint8_t kGeneralDataId = 10;
    // Length and weight come from the other message, `readTrainInfo1`, so the record gets its id
    // only after that one has brought positive values.
    if (_receivedInfo.Length > 0 && _receivedInfo.Weight > 0) _receivedInfo.id = kGeneralDataId;
    // A record that did not reach the file is no repeat: its next copy is written again.
    const bool repeated = _receivedInfo == _store.getInfo() && !_infoWriteFailed;
    // The only place that triggers a save. A change brought by `readTrainInfo1` or `readLocoInfo`
    // waits in `_receivedInfo` until the next message of this kind.
    if (_receivedInfo.id != 0 && _receivedInfo.Length != 0 && _receivedInfo.Weight != 0 && !repeated) saveTrainInfo();
}

void SimData::readLocoInfo(const CSimEventServer::SvltrLoc& m) {
    _receivedInfo.LocN = m[0] | (m[1] << 8);
    const int series = m[2] | (m[3] << 8);
    // Codes above 32767 turn negative in the 16-bit field: 40000 is kept as -25536.
    // `getLocoInfoText` casts back to unsigned to recover the code.
    _receivedInfo.Loc_ser = static_cast<std::int16_t>(series == kNoSeries ? 0 : series);
    _receivedInfo.Loc_sect = m[4];
}

void SimData::saveTrainInfo() {
    // The time stamp goes into a copy, so `_receivedInfo` stays as the messages left it. Called
    // with `_lock` held.
    TrainSimInfo info = _receivedInfo;
    info.time = localNow();
    _store.setInfo(info);
    // A slave keeps the record in its store, and so serves it through the getters, but writes no
    // file.
    if (!rt::isSlave()) {
        _infoWriteFailed = !_store.writeTrainAndCoahesToFile(TrainSim::SC_GENERAL_RECEIVED);
        if (_infoWriteFailed) simLog() << logs::Warn << "saveTrainInfo: TrainSim.dat not written" << std::endl;
    }
    if (OutDevice* out = output()) out->setRequestId(static_cast<int>(RequestIdKind::TrainInfo), info.id);
    std::ostringstream text = textStream();
    text << timeOfDay() << " Общ.д. id="_cp << static_cast<int>(info.id) << " Поезд N"_cp << info.TrainN
         << " Локомотив N"_cp << info.LocN << ": длина"_cp << info.Length << ", вес"_cp << info.Weight << " вагонов="_cp
         << info.Coach << ", без торм."_cp << info.CoachWithoutBrakes << " осей"_cp << info.Axes << " Vmax"
         << info.Vmax;
    simLog() << logs::Warn << "writelogTrain:" << text.str() << std::endl;
    LogSimWriter::write(text.str() + "\n");
}

// --- The periodic check ---------------------------------------------------------------------------------------------

void SimData::periodicCheck() {
    // These returns come before the flag is touched, so the restore check is not used up: it
    // happens in the first call that gets past them, for instance after shunting has ended.
    if (rt::isSlave() || !storage::isConstructed() || controller::isShuntingMode()) return;
    bool firstCall = false;
    {
        // Testing and setting the flag under one lock lets a single call see it unset. The block
        // ends before the event is raised, so listeners run without the lock.
        os::Lock guard(_lock);
        firstCall = !_restoreChecked;
        _restoreChecked = true;
    }
    if (firstCall) {
        // The loader looks whether a stored composition is to be restored; no reminder in this call.
        CSimEventServer::instance()->_informListeners(evCheckRestoreTrainSim);
        return;
    }
    // Leaves the period running. If it has already expired when the controller begins to ask for
    // an update, the next call reminds at once.
    if (!controller::isTrainAutoLoad() || controller::getTrainDataState() != kTrainDataAwaited) return;
    {
        os::Lock guard(_lock);
        // Exactly 1800 s is not yet enough. The absolute value makes a clock that jumped back by
        // more than the period count as expired too, instead of silencing the reminder until it
        // catches up.
        if (std::fabs(os::time() - _lastSaveTime) <= kReminderPeriod) return;
        _lastSaveTime = os::time();
    }
    simLog() << logs::All << "mesAttention" << std::endl;
    // The period restarts also when the composition screen is open and the popup is skipped.
    if (!controller::isTrainEditing())
        ui::message(std::string("Поезд N"_cp) + getTrainNumberText(), "Обновите состав"_cp, 7, 1, 1, 0);
}

// --- Getters --------------------------------------------------------------------------------------------------------

SimDriverInfo SimData::getDriverInfo() const {
    os::Lock guard(_lock);
    SimDriverInfo copy = _driver;
    copy.time = {};
    return copy;
}

datetime::STimeStamp SimData::getDriverTime() const {
    os::Lock guard(_lock);
    return _driver.time;
}

TrainSimInfo SimData::getInfo() const {
    os::Lock guard(_lock);
    return _store.getInfo();
}

datetime::STimeStamp SimData::getInfoTime() const {
    // Takes no lock itself: `getInfo` locks and returns a copy, and the time is read from that
    // copy.
    return getInfo().time;
}

std::int32_t SimData::getTrainNumber() const {
    return getInfo().TrainN;
}

std::string SimData::getTrainNumberText() const {
    // Read once, so the test and the text use the same number even if a new record arrives in
    // between.
    const std::int32_t number = getTrainNumber();
    if (number == 0 || number == -1) return " ";
    return util::toString(number);
}

TrainSimCoaches SimData::getCoaches() const {
    os::Lock guard(_lock);
    return _store.getCoaches();
}

bool SimData::isEmptyCompositionReported() const {
    os::Lock guard(_lock);
    return _emptyComposition;
}

datetime::STimeStamp SimData::getCoachesTime() const {
    return getCoaches().time;
}

SimLimits SimData::getLimits() const {
    os::Lock guard(_lock);
    return _limits;
}

void SimData::getLocoNumbers(std::int32_t& locN, std::int32_t& locSeries) const {
    // One lock for both values, so number and series are not split by a locomotive message
    // arriving between them.
    os::Lock guard(_lock);
    locN = _receivedInfo.LocN;
    locSeries = _receivedInfo.Loc_ser;
}

// Reads the record being collected, so a locomotive appears here before any general record has
// been stored.
std::string SimData::getLocoInfoText() const {
    os::Lock guard(_lock);
    std::ostringstream text = textStream();
    text << "Лок.N"_cp;
    if (_receivedInfo.LocN != -1) text << _receivedInfo.LocN;
    text << " тип:"_cp;
    // The series code travels as 16 unsigned bits; 0 and 65535 (also the unset -1) name no series.
    const auto series = static_cast<std::uint16_t>(_receivedInfo.Loc_ser);
    const auto named = std::find_if(kSeriesNames.begin(), kSeriesNames.end(),
                                    [series](const SeriesName& s) { return s.code == series; });
    // After "тип:" code 51 gives its name from the table, an unlisted 70 gives "70", and 0 gives
    // nothing.
    if (named != kSeriesNames.end())
        text << named->name;
    else if (series != 0 && series != kNoSeries)
        text << series;
    // The section is received counting from 0 and shown counting from 1.
    switch (_receivedInfo.Loc_sect) {
        case 0:
            text << "\nсекция 1"_cp;
            break;
        case 1:
            text << "\nсекция 2"_cp;
            break;
        default:
            text << "\nсекция неопределена"_cp;
            break;
    }
    return text.str();
}

SimDataStates SimData::getDataStates() const {
    os::Lock guard(_lock);
    return _dataStates;
}

}  // namespace groundlink

// --- The system's ways to the receiver ------------------------------------------------------------------------------

namespace groundlink {
namespace {

/// The receiver as a part of the driver layer's main link: built in its slot, published with the modem, withdrawn at
/// shut-down. It stays subscribed until the program ends, so that a late event meets a living receiver.
class SimDataPart final : public driver::LayerPart {
public:
    // The receiver has been subscribed since its construction, so it can already handle events
    // while `instance()` is still null.
    void publish() override { SimData::setInstance(&_receiver); }
    void stop() override {
        // Withdraws only the pointer, and only if it is this part's own receiver; the object lives
        // on as a member.
        if (SimData::instance() == &_receiver) SimData::setInstance(nullptr);
    }

private:
    SimData _receiver;
};

}  // namespace

std::unique_ptr<driver::LayerPart> makeSimData() {
    return std::make_unique<SimDataPart>();
}

// Without a receiver the result is 0; with one it is the stored number as it stands, which may
// also be -1 for none.
int storedTrainNumber() {
    const SimData* receiver = SimData::instance();
    return receiver ? receiver->getTrainNumber() : 0;
}

// Empty only when no receiver is published. Before the first driver record the result holds table
// number 0 and an empty name. The name is copied into a string because the view points into the
// local `info`.
std::optional<DriverRecord> driverRecord() {
    const SimData* receiver = SimData::instance();
    if (!receiver) return std::nullopt;
    const SimDriverInfo info = receiver->getDriverInfo();
    return DriverRecord{info.tableNumber, std::string(info.nameText())};
}

}  // namespace groundlink

namespace groundlink::receivers {

bool hasDataReceiver() {
    return SimData::instance() != nullptr;
}

void dataPeriodicCheck() {
    // The pointer is loaded once, so the object tested for null is the one called, even if it is
    // withdrawn meanwhile.
    if (SimData* receiver = SimData::instance()) receiver->periodicCheck();
}

// On false the caller's array is left unchanged. The order is schedule, driver, train, limits.
bool dataStates(std::array<std::int32_t, 4>& states) {
    const SimData* receiver = SimData::instance();
    if (!receiver) return false;
    const SimDataStates s = receiver->getDataStates();
    states = {s.scheduleState, s.driverState, s.trainState, s.limitsState};
    return true;
}

// Without a published receiver this and the three test calls below do nothing.
void startDataTest() {
    if (SimData* receiver = SimData::instance()) receiver->startDataTest();
}

void stopDataTest() {
    if (SimData* receiver = SimData::instance()) receiver->stopDataTest();
}

void checkDataTest() {
    if (SimData* receiver = SimData::instance()) receiver->checkDataTest();
}

void finishDataTest() {
    if (SimData* receiver = SimData::instance()) receiver->finishDataTest();
}

}  // namespace groundlink::receivers
