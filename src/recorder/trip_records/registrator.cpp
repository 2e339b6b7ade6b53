#include "recorder/trip_records/registrator.h"

#include "controller/functions.h"
#include "drivers/layer/driver_facade.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "integrator/train/train.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"
#include "recorder/trip_records/record_sources.h"
#include "rt/connection/connection.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/export/railway_objects.h"

namespace recorder {

namespace {

constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 32768;
/// The command codes that the logs leave out, as ranges: the empty command and the synchronisation commands.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 4> kUnrecordedCodes{
    {{0x00, 0x00}, {0x90, 0x93}, {0xD4, 0xD9}, {0xE1, 0xE3}}};

}  // namespace

RM& RM::instance() {
    static RM registrator;
    return registrator;
}

RM::RM() : DiscrProcess(kPriority, "registrator", kPeriod, kStackSize) {}

// The shut-down has stopped it and removed the listeners; at the end of the program only the threads are joined.
RM::~RM() {
    stop();
    join(-1.0);
}

void RM::subscribeDriverMessages() {
    driver::registerListener(this);
}

void RM::subscribeTrainChanges() {
    integrator::train::main().addListener(this);
    if (rt::isMaster()) integrator::train::single().addListener(this);
    if (!rt::isOff() || virtrt::virtrtmode()) rt::CRTConnection::instance().addSyncObject(this);
}

void RM::startAll() {
    startTask();
    _log.startTask();
}

void RM::setActive(bool on) {
    if (on) {
        _on.set();
        sensors::dps::addListener(this);
    } else {
        _on.reset();
        sensors::dps::removeListener(this);
    }
}

bool RM::isActive() {
    return _on.test();
}

void RM::stopAll() {
    stop();
    join(-1.0);
    _log.requestStop();
    _log.join(-1.0);
    sensors::dps::removeListener(this);
    driver::removeListener(this);
}

void RM::resetCounters() {
    os::Lock lock(_synchro);
    _coaches.rewind();
    _limits.rewind();
}

void RM::requestTailUnitRecord() {
    os::Lock lock(_synchro);
    _tailUnitRequest = true;
}

bool RM::isRecordedRtCommand(const RtCommandId& id) {
    for (const auto& [first, last] : kUnrecordedCodes)
        if (id[0] >= first && id[0] <= last) return false;
    return true;
}

void RM::_logRtCommand(std::deque<RtCmdEntry>& log, std::int32_t& count, const RtCmdEntry& entry) {
    if (!isRecordedRtCommand(entry.id)) return;
    os::Lock lock(_rtLock);
    log.push_back(entry);
    if (log.size() > kRtCommandLog) log.pop_front();
    ++count;
}

void RM::onRtCommandSent(const RtCommandId& id) {
    _logRtCommand(_sent, _sentCount, {id, 0});
}

void RM::onRtCommandReceived(const RtCommandId& id, bool channel2) {
    _logRtCommand(_received, _receivedCount, {id, static_cast<std::uint8_t>(channel2 ? 1 : 0)});
}

std::vector<RtCmdEntry> RM::sentRtCommands() {
    os::Lock lock(_rtLock);
    return {_sent.begin(), _sent.end()};
}
std::vector<RtCmdEntry> RM::receivedRtCommands() {
    os::Lock lock(_rtLock);
    return {_received.begin(), _received.end()};
}
std::int32_t RM::sentRtCount() {
    os::Lock lock(_rtLock);
    return _sentCount;
}
std::int32_t RM::receivedRtCount() {
    os::Lock lock(_rtLock);
    return _receivedCount;
}

// The chooser's questions.
bool RM::precondition() {
    return storage::isConstructed() && controller::isStarted();
}
bool RM::isRtOff() {
    return rt::isOff();
}
bool RM::isVirtualCoupling() {
    return virtrt::virtrtmode();
}
bool RM::takeTailUnitRequest() {
    os::Lock lock(_synchro);
    return std::exchange(_tailUnitRequest, false);
}
void RM::restartCoachSeries() {
    const int n = sources::coachCount();
    os::Lock lock(_synchro);
    _coaches.restart(n);
}
void RM::restartLimitSeries() {
    const int n = static_cast<int>(storage::vlims::getDynVlims().size());
    os::Lock lock(_synchro);
    _limits.restart(n);
}
bool RM::hasRecordsLeft(RegState series) {
    os::Lock lock(_synchro);
    switch (series) {
        case Coaches:
            return _coaches.hasRecordsLeft();
        case DynamicLimits:
            return _limits.hasRecordsLeft();
        case GroundSchedule:
            return _schedule.hasRecordsLeft();
        case GroundCoaches:
            return _groundCoaches.hasRecordsLeft();
        default:
            return false;
    }
}
os::CEvent* RM::_requestEvent(RegState kind) {
    switch (kind) {
        case GroundSchedule:
            return &_scheduleRequest;
        case StationPassage:
            return &_stationRequest;
        case Driver:
            return &_driverRequest;
        case GroundCoaches:
            return &_groundCoachesRequest;
        default:
            return nullptr;
    }
}
bool RM::isRequested(RegState kind) {
    os::CEvent* event = _requestEvent(kind);
    return event != nullptr && event->test();
}
void RM::clearRequest(RegState kind) {
    if (os::CEvent* event = _requestEvent(kind)) event->reset();
}
bool RM::hasUnrecordedObjects() {
    storage::markPassedObjects(0.0);
    return storage::hasUnrecordedObjects();
}

// The listeners.
void RM::onSensorEvent(int code) {
    if (code == static_cast<int>(sensors::SensorEvent::CoordinateSet)) _coordinateSet.store(true);
}
void RM::onTrainChanged(double) {
    restartCoachSeries();
}
void RM::reset(const rt::SRTPartner&) {
    _couplingRequest.store(true);
}

void RM::_buildSchedule(RegRecord& record) {
    const bool restart = _scheduleRequest.test();
    std::vector<ScheduleStation> fresh;
    if (restart) fresh = sources::receivedSchedule();
    const int requestNumber = sources::scheduleRequestNumber();
    os::Lock lock(_synchro);
    if (restart) {
        _scheduleList = std::move(fresh);
        _schedule.restart(static_cast<int>(_scheduleList.size()));
        _scheduleRequest.reset();
    }
    buildSchedule(record, _schedule, _scheduleList, requestNumber);
}

void RM::_buildGroundCoaches(RegRecord& record) {
    const bool restart = _groundCoachesRequest.test();
    std::vector<GroundCoach> fresh;
    if (restart) fresh = sources::receivedCoaches();
    os::Lock lock(_synchro);
    if (restart) {
        _groundCoachList = std::move(fresh);
        _groundCoaches.restart(static_cast<int>(_groundCoachList.size()));
        _groundCoachesRequest.reset();
    }
    buildGroundCoaches(record, _groundCoaches, _groundCoachList);
}

RtCmdEntry RM::_take(std::deque<RtCmdEntry>& log) {
    if (log.empty()) return {};
    const RtCmdEntry entry = log.front();
    log.pop_front();
    return entry;
}

void RM::_buildDistributedTraction(RegRecord& record) {
    const int syncro = sources::syncroState();
    DistributedTractionValues v = sources::distributedTraction(syncro);
    {
        os::Lock lock(_rtLock);
        // The master's commands go out, a slave's come in.
        std::deque<RtCmdEntry>& masterLog = v.master ? _sent : _received;
        std::deque<RtCmdEntry>& slaveLog = v.master ? _received : _sent;
        if (!isLocoBlock(syncro)) {
            v.masterCommands = {_take(masterLog), _take(masterLog)};
            v.slaveCommand = _take(slaveLog);
        }
        v.masterQueueLeft = !masterLog.empty();
        v.slaveQueueLeft = !slaveLog.empty();
        v.sentCount = _sentCount;
        v.receivedCount = _receivedCount;
    }
    buildDistributedTraction(record, v);
}

void RM::_buildCouplingState(RegRecord& record) {
    const int syncro = sources::syncroState();
    CouplingStateValues v = sources::couplingState(syncro);
    {
        os::Lock lock(_rtLock);
        if (!isLocoBlock(syncro)) {
            v.sent = _take(_sent);
            v.received = _take(_received);
        }
        v.sentQueueLeft = !_sent.empty();
        v.receivedQueueLeft = !_received.empty();
        v.sentCount = _sentCount;
        v.receivedCount = _receivedCount;
    }
    buildCouplingState(record, v);
}

bool RM::build(RegState kind, RegRecord& record) {
    switch (kind) {
        case Identity:
            buildIdentity(record, sources::identity());
            return true;
        case Motion:
            buildMotion(record, sources::motion(_coordinateSet));
            return true;
        case TailUnit:
            buildTailUnit(record, sources::isTailUnitInUse(), sources::fillTailUnit);
            return true;
        case Coaches: {
            const std::vector<CoachEntry> list = sources::coaches();
            os::Lock lock(_synchro);
            buildCoaches(record, _coaches, list);
            return true;
        }
        case DynamicLimits: {
            const std::vector<LimitEntry> list = sources::dynamicLimits();
            os::Lock lock(_synchro);
            buildLimits(record, _limits, list);
            return true;
        }
        case GroundSchedule:
            _buildSchedule(record);
            return true;
        case GroundLink:
            buildGroundLink(record, sources::groundLink());
            return true;
        case RouteObjects:
            buildRouteObjects(record, sources::collectRouteObjects);
            return true;
        case StationName:
            buildStationName(record, sources::stationBehind());
            return true;
        case StationPassage:
            buildStationPassage(record, sources::stationBehind(), sources::firstDeparture());
            return true;
        case RouteName:
            buildRouteName(record, sources::routeId(), sources::routeName());
            return true;
        case Position:
            buildPosition(record, sources::position());
            return true;
        case Version:
            buildVersion(record, sources::version(), sources::softwareIdentifier());
            return true;
        case Driver:
            buildDriver(record, sources::driver());
            return true;
        case GroundCoaches:
            _buildGroundCoaches(record);
            return true;
        case Klub:
            buildKlub(record, sources::klub());
            return true;
        case DistributedTraction:
            _buildDistributedTraction(record);
            return true;
        case CouplingRecord:
            buildRadioLink(record, sources::radioLink());
            return true;
        case CouplingState:
            _buildCouplingState(record);
            return true;
        default:
            return false;
    }
}

bool RM::registrateOnce(RegRecord& record) {
    record.fill(0);
    const RegState kind = _chooser.next(os::time(), *this);
    if (kind == NoRecord || !build(kind, record)) return false;
    frame(record, kindCode(kind).type);
    return true;
}

void RM::code() {
    while (!_on.waitFor(kStopSlice))
        if (isStopRequested()) return;
    try {
        if (!registrateOnce(_record)) return;
        _log.append(_record);
        driver::avtoSendTripRecord(_record);
    } catch (...) {
        platform::rethrowIfCancelled();
        // Only this step's record is lost; the next step starts afresh.
        logs::get(logs::App) << logs::Error
                             << "[registrat] record dropped: " << kernel::currentExceptionText("unknown exception")
                             << std::endl;
    }
}

}  // namespace recorder
