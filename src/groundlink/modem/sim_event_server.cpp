#include "groundlink/modem/sim_event_server.h"

#include <algorithm>
#include <exception>

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "platform/thread.h"

namespace groundlink {

SimListRecord SimListRecord::fromPayload(const Payload& bytes) {
    SimListRecord record;
    record.number = bytes[0];
    std::copy(bytes.begin() + 1, bytes.end(), record.data.begin());
    return record;
}

Payload SimListRecord::toPayload() const {
    Payload bytes{};
    bytes[0] = number;
    std::copy(data.begin(), data.end(), bytes.begin() + 1);
    return bytes;
}

CSimEventServer* CSimEventServer::instance() {
    static CSimEventServer server;
    return &server;
}

void CSimEventServer::addListener(ISimEventListener* listener) {
    _listeners.add(listener);
}

void CSimEventServer::removeListener(ISimEventListener* listener) {
    _listeners.remove(listener);
}

void CSimEventServer::_informListeners(int event) {
    constexpr const char* kCatch = "!! Exception: CSimEventServer::_informListeners catch: ";
    try {
        _listeners.notify([event](ISimEventListener& listener) { listener.onSimEvent(event); });
    } catch (const char* text) {
        logs::get(logs::Sim) << kCatch << text << std::endl;
    } catch (const std::exception& e) {
        platform::rethrowIfCancelled();
        logs::get(logs::Sim) << kCatch << e.what() << std::endl;
    } catch (...) {
        platform::rethrowIfCancelled();
        logs::get(logs::Sim) << kCatch << "unknown" << std::endl;
    }
}

// Each store operation holds the lock only while it copies.
template <class T>
static T copyUnder(os::CMutex& lock, const T& value) {
    os::Lock guard(lock);
    return value;
}

void CSimEventServer::setSchedule(std::vector<SchedStation> schedule) {
    os::Lock guard(_lock);
    _lastSchedule = std::move(schedule);
}
std::vector<SchedStation> CSimEventServer::getSchedule() const {
    return copyUnder(_lock, _lastSchedule);
}
void CSimEventServer::setModemVersion(std::string version) {
    os::Lock guard(_lock);
    _modemVersion = std::move(version);
}
std::string CSimEventServer::getModemVersion() const {
    return copyUnder(_lock, _modemVersion);
}
void CSimEventServer::setArrivalFrame(const SchedFrame& frame) {
    os::Lock guard(_lock);
    _lastArrivalFrame = frame;
}
SchedFrame CSimEventServer::getArrivalFrame() const {
    return copyUnder(_lock, _lastArrivalFrame);
}
void CSimEventServer::setDepartureFrame(const SchedFrame& frame) {
    os::Lock guard(_lock);
    _lastDepartureFrame = frame;
}
SchedFrame CSimEventServer::getDepartureFrame() const {
    return copyUnder(_lock, _lastDepartureFrame);
}
void CSimEventServer::setDriverRecord(const SimListRecord& record) {
    os::Lock guard(_lock);
    _lastDriverRecord = record;
}
SimListRecord CSimEventServer::getDriverRecord() const {
    return copyUnder(_lock, _lastDriverRecord);
}
void CSimEventServer::setCoachRecord(const SimListRecord& record) {
    os::Lock guard(_lock);
    _lastCoachRecord = record;
}
SimListRecord CSimEventServer::getCoachRecord() const {
    return copyUnder(_lock, _lastCoachRecord);
}
void CSimEventServer::setLimitsRecord(const SimListRecord& record) {
    os::Lock guard(_lock);
    _lastLimitsRecord = record;
}
SimListRecord CSimEventServer::getLimitsRecord() const {
    return copyUnder(_lock, _lastLimitsRecord);
}
void CSimEventServer::setTrainInfo1(const Payload& message) {
    os::Lock guard(_lock);
    _lastTrainInfo1 = message;
}
Payload CSimEventServer::getTrainInfo1() const {
    return copyUnder(_lock, _lastTrainInfo1);
}
void CSimEventServer::setTrainInfo2(const Payload& message) {
    os::Lock guard(_lock);
    _lastTrainInfo2 = message;
}
Payload CSimEventServer::getTrainInfo2() const {
    return copyUnder(_lock, _lastTrainInfo2);
}
void CSimEventServer::setSvltrLoc(const Payload& message) {
    os::Lock guard(_lock);
    std::copy_n(message.begin(), _lastSvltrLoc.size(), _lastSvltrLoc.begin());
}
CSimEventServer::SvltrLoc CSimEventServer::getSvltrLoc() const {
    return copyUnder(_lock, _lastSvltrLoc);
}
void CSimEventServer::setDataStates(const Payload& message) {
    os::Lock guard(_lock);
    _dataStates = {message[1], message[2], message[5], message[3]};
}
SimDataStates CSimEventServer::getDataStates() const {
    return copyUnder(_lock, _dataStates);
}

// The event server as the lower subsystems reach it.
void informListeners(int event) {
    CSimEventServer::instance()->_informListeners(event);
}
void addListener(ISimEventListener* listener) {
    CSimEventServer::instance()->addListener(listener);
}
void removeListener(ISimEventListener* listener) {
    CSimEventServer::instance()->removeListener(listener);
}

}  // namespace groundlink
