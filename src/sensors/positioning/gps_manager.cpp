/*
 * Hands satellite fixes from the threads that deliver them to one worker thread. putData() stores
 * the fix and raises the event; code() wakes on it, clears it and lets _handleNewData() pass the
 * news on. Readers take copies through getData(), and sensors::gps offers the same to callers that
 * need only validity and position.
 */
#include "sensors/positioning/gps_manager.h"

#include "facades/groundlink.h"
#include "facades/recorder.h"
#include "facades/sensors.h"
#include "kernel/sync/lock.h"
#include "sensors/positioning/gps_correction.h"

namespace sensors {

namespace {
constexpr int kPriority = -1;  // one step below normal
constexpr std::uint32_t kStackSize = 8192;
constexpr double kWait = 1.0;  // s: the thread wakes at least this often
}  // namespace

double GPSData::getSpeed() {
    return groundlink::gpsSpeed();
}

GPSManager::GPSManager() : LoopProcess(kPriority, "GPSManager", kStackSize, 0), _newData(false, "evNewGPSData") {}

// An idle code() returns within kWait, 1.0 s, so the join limit of 2.0 leaves room for it;
// terminate() is for a handling that takes longer.
GPSManager::~GPSManager() {
    stop();
    if (!join(2.0)) terminate();
}

GPSManager& GPSManager::instance() {
    // Built once whatever the number of threads asking first; started right after its construction.
    static GPSManager& manager = []() -> GPSManager& {
        static GPSManager built;
        built.startTask();
        return built;
    }();
    return manager;
}

void GPSManager::putData(const GPSData& fix) {
    GPSManager& m = instance();
    os::Lock lock(m._lock);
    m._last = fix;
    m._newData.set();
}

GPSData* GPSManager::getData(GPSData& out) {
    GPSManager& m = instance();
    os::Lock lock(m._lock);
    out = m._last;
    return &out;
}

void GPSManager::setCorrectionOn(bool on) {
    instance()._correctionOn = on;
    gpscorr::setOn(on);
}

bool GPSManager::isCorrectionOn() {
    return instance()._correctionOn;
}

void GPSManager::code() {
    if (!_newData.waitFor(kWait)) return;
    // Cleared before the handling: a fix that arrives meanwhile raises the event again and gets
    // its own pass. Clearing afterwards would lose it.
    _newData.reset();
    _handleNewData();
}

void GPSManager::_handleNewData() {
    if (rwo::isRecording()) {
        rwo::onGpsFix();
    } else if (_correctionOn) {
        // Works on a copy, so _lock is free during the correction and putData() need not wait for
        // it.
        GPSData fix;
        getData(fix);
        gps_correction(fix);
    }
}

}  // namespace sensors

namespace sensors::gps {

// Before the first putData() this gives an invalid fix at 0.0, 0.0.
Fix data() {
    GPSData fix;
    GPSManager::getData(fix);
    return {fix.isValid(), fix.getLatitude(), fix.getLongitude()};
}

void setCorrectionOn(bool on) {
    GPSManager::setCorrectionOn(on);
}

}  // namespace sensors::gps
