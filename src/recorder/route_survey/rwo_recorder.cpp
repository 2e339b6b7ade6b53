/*
 * Appends fixed 48-byte records to the survey file: a header, objects at the pending coordinate,
 * and GPS fixes. A write takes `_lock`, gets the file through `_ensureOpen`, fills a zeroed record
 * and passes it to `_append`, which may also close and reopen the file to commit it. Failures are
 * noted under the lock by `_reportFailure` and shown by `_showFailure` once it is released. The
 * registering flag decides whether a closed file may be opened again for a record, so ending a
 * registration clears it before closing the file.
 */
#include "recorder/route_survey/rwo_recorder.h"

#include <bit>

#include "facades/controller.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "recorder/trip_records/trip_record.h"
#include "sensors/positioning/gps_manager.h"
#include "storage/limits/vlims.h"

namespace recorder {

namespace {

// At this scale half a turn, 3.14159265 rad, becomes 314159265, which fits the 4-byte fields.
constexpr double kGpsCoordinateScale = 100000000.0;  // the file's latitude and longitude unit: 1e-8 rad
/// A standing train writes no GPS records: both speeds below 0.1 km/h.
constexpr double kStandstill = 0.1 / kKmhPerMs;  // m/s
constexpr std::uint32_t kGpsSourceWithOwnKind = 3;
constexpr std::uint16_t kFixValid = 1;
constexpr int kPopupLife = 3;  // paints

/// Little-endian fields of a survey record.
class RecordWriter {
public:
    explicit RecordWriter(CRWORecorder::Record& record) : _record(record) {}
    void put(std::size_t at, std::size_t bytes, std::uint64_t value) {
        // The lowest byte goes first: 0x1234 in 2 bytes at 12 puts 0x34 in byte 12 and 0x12 in
        // byte 13. Bits above the given width are dropped.
        for (std::size_t i = 0; i < bytes; ++i, value >>= 8) _record.at(at + i) = static_cast<std::uint8_t>(value);
    }
    void putDouble(std::size_t at, double value) { put(at, 8, std::bit_cast<std::uint64_t>(value)); }

private:
    CRWORecorder::Record& _record;
};

/// The body shared by object and GPS records: two distances, the kind, the value, the time and two coordinates.
CRWORecorder::Record bodyRecord(std::uint64_t first, std::uint64_t second, std::uint8_t kind, std::uint16_t value,
                                double fromStart, double fromStation) {
    // Starts as zeros, so the gaps at bytes 9-11 and 46-47, which no field covers, are written as
    // 0.
    CRWORecorder::Record record{};
    RecordWriter w(record);
    w.put(0, 4, first);
    w.put(4, 4, second);
    w.put(8, 1, kind);
    w.put(12, 2, value);
    w.putDouble(14, os::time());
    w.putDouble(22, 0.0);
    w.putDouble(30, fromStart);
    w.putDouble(38, fromStation);
    return record;
}

/// Today as ddmmyy.
std::string todaysTripName() {
    int year = 0, month = 0, day = 0;
    os::dayNumberToDate(datetime::todayJulianDay(), year, month, day);
    // Six characters, such as 050324 for 5 March 2024; `_writeHeaderLocked` pads them to eight.
    return util::format("%02d%02d%02d", day, month, year % 2000);
}

}  // namespace

CRWORecorder& CRWORecorder::instance() {
    static CRWORecorder recorder(kernel::getPath(kernel::kPathModem) + std::string(kFileName));
    return recorder;
}

CRWORecorder::CRWORecorder(std::string path) : _path(std::move(path)), _tripName(todaysTripName()) {}

void CRWORecorder::setRegistration(bool on) {
    if (on) {
        if (controller::isAuto()) controller::switchOff(false);
        // The station is marked before the flag goes up, so a GPS record that the flag lets in
        // measures its station distance from here.
        markStation();
        _registering = true;
    } else {
        _registering = false;
        storage::recalcIntegratorCurves(false, 0.0, 0.0);
    }
}

bool CRWORecorder::startRegistration() {
    setRegistration(true);
    bool opened = false;
    {
        os::Lock lock(_lock);
        // One report per registration: a new one may log and show its first failure again.
        _failureReported = false;
        opened = _openLocked();
        if (!opened) _reportFailure("cannot open");
    }
    if (!opened) {
        setRegistration(false);
        _showFailure();
        return false;
    }
    writeHeader();
    markStart();
    markStation();
    writeObjectHere(RwoKind::Station);
    return true;
}

void CRWORecorder::stopRegistration() {
    // The flag goes before the file: otherwise a GPS fix arriving after `close` would find it set,
    // and `_ensureOpen` would open the file again.
    setRegistration(false);
    close();
}

bool CRWORecorder::open() {
    os::Lock lock(_lock);
    return _openLocked();
}

bool CRWORecorder::_openLocked() {
    if (_file.isOpen()) return false;
    return _file.open(_path, platform::fs::File::Mode::Append);
}

void CRWORecorder::close() {
    {
        os::Lock lock(_lock);
        _closeLocked();
    }
    _showFailure();
}

void CRWORecorder::_closeLocked() {
    if (!_file.isOpen()) return;
    // A failed sync does not skip the close; either failure leads to the same report.
    const bool synced = _file.sync();
    if (!_file.close() || !synced) _reportFailure("cannot close");
}

bool CRWORecorder::reopen() {
    bool opened = false;
    {
        // Both steps run under one lock, so no record from another thread falls between them.
        os::Lock lock(_lock);
        _closeLocked();
        opened = _openLocked();
        if (!opened) _reportFailure("cannot open");
    }
    _showFailure();
    return opened;
}

bool CRWORecorder::isOpen() const {
    os::Lock lock(_lock);
    return _file.isOpen();
}

bool CRWORecorder::deleteFile() {
    bool endsRegistration = false;
    {
        os::Lock lock(_lock);
        if (_file.isOpen()) {
            // `exchange` tells whether a registration was running, and with the flag cleared a GPS
            // fix cannot open the file again between the close and the removal.
            endsRegistration = _registering.exchange(false);
            _closeLocked();
        }
    }
    _showFailure();
    // The survey refused every curve rebuild: ask for the one that ending it owes.
    if (endsRegistration) storage::recalcIntegratorCurves(false, 0.0, 0.0);
    return platform::fs::removeFile(_path);
}

void CRWORecorder::markStart() {
    _startCoordinate = sensors::dps::x();
}

void CRWORecorder::markStation() {
    _stationCoordinate = sensors::dps::x();
}

double CRWORecorder::distanceFromStation() const {
    return sensors::dps::x() - _stationCoordinate.load();
}

void CRWORecorder::writeObject(RwoKind kind) {
    {
        os::Lock lock(_lock);
        if (_ensureOpen()) {
            // Both distances are stored twice, rounded in the integer fields and in full as
            // doubles.
            const double fromStart = _pendingCoordinate - _startCoordinate.load();
            const double fromStation = _pendingCoordinate - _stationCoordinate.load();
            _append(bodyRecord(rounded(fromStart), rounded(fromStation), static_cast<std::uint8_t>(kind), _pendingValue,
                               fromStart, fromStation),
                    true);
            _pendingValue = 0;
        }
    }
    _showFailure();
}

void CRWORecorder::writeObjectHere(RwoKind kind) {
    setCoordinate(sensors::dps::x());
    writeObject(kind);
}

void CRWORecorder::writeGpsFix() {
    {
        os::Lock lock(_lock);
        _writeGpsFixLocked();
    }
    _showFailure();
}

void CRWORecorder::_writeGpsFixLocked() {
    if (!_ensureOpen()) return;
    sensors::GPSData fix;
    sensors::GPSManager::getData(fix);
    if (!fix.isValid()) return;
    // Both speeds must be low for the fix to be skipped, so a moving train is recorded even when
    // one of the two sources reads zero.
    if (sensors::dps::v() < kStandstill && sensors::GPSData::getSpeed() < kStandstill) return;
    const auto kind = fix.getSource() == kGpsSourceWithOwnKind ? RwoKind::GpsFixSource3 : RwoKind::GpsFix;
    const double x = sensors::dps::x();
    // Latitude and longitude take the place of the two rounded distances; the exact distances
    // follow as in an object record.
    _append(bodyRecord(rounded(fix.getLatitude() * kGpsCoordinateScale),
                       rounded(fix.getLongitude() * kGpsCoordinateScale), static_cast<std::uint8_t>(kind), kFixValid,
                       x - _startCoordinate.load(), x - _stationCoordinate.load()),
            true);
}

void CRWORecorder::writeHeader() {
    {
        os::Lock lock(_lock);
        _writeHeaderLocked();
    }
    _showFailure();
}

void CRWORecorder::_writeHeaderLocked() {
    if (!_ensureOpen()) return;
    // `copy_n` below reads eight characters whatever the name's length; a longer name is cut in
    // the record only.
    if (_tripName.size() < kTripNameLength) _tripName.resize(kTripNameLength, ' ');
    Record record{};
    RecordWriter w(record);
    // Texts carry their length in front: byte 0 holds 15 and the text fills 1-15, byte 16 holds 8
    // and the name fills 17-24.
    w.put(0, 1, kHeaderText.size());
    std::copy(kHeaderText.begin(), kHeaderText.end(), record.begin() + 1);
    w.put(16, 1, kTripNameLength);
    std::copy_n(_tripName.begin(), kTripNameLength, record.begin() + 17);
    w.put(25, 2, rounded(sensors::dps::rim() * 1000.0));
    w.put(27, 2, static_cast<std::uint64_t>(sensors::dps::cogs()));
    _append(record, false);
}

bool CRWORecorder::_ensureOpen() {
    if (_file.isOpen()) return true;
    // A registration whose file went (a failed open or reopen) tries again before each record.
    if (!_registering.load()) return false;
    if (_openLocked()) return true;
    _reportFailure("cannot open");
    return false;
}

void CRWORecorder::_append(const Record& record, bool periodicReopen) {
    // Taken before the write, since a partial write would hide where the last whole record ended.
    const std::optional<std::uint64_t> size = _file.size();
    if (!_file.write(record.data(), record.size())) {
        // A piece of a record would shift every later one: cut the file back to its last whole record.
        if (size) _file.truncate(*size);
        _reportFailure("cannot write");
    }
    if (periodicReopen) _runPeriodicReopen();
}

void CRWORecorder::_runPeriodicReopen() {
    const double now = os::time();
    // The first record, and each one outside a registration, only restarts the period. With the
    // period started at 100 s, a record at 130 s leaves the file open and one at 131 s closes and
    // reopens it.
    if (!_lastReopen || !_registering.load()) {
        _lastReopen = now;
        return;
    }
    if (now - *_lastReopen <= kReopenPeriod) return;
    _closeLocked();
    if (!_openLocked()) _reportFailure("cannot open");
    _lastReopen = now;
}

void CRWORecorder::_reportFailure(std::string_view what) {
    if (_failureReported) return;
    _failureReported = true;
    // Atomic, because `_showFailure` takes it without the lock; the `exchange` there lets a single
    // caller show the box.
    _failureToShow = true;
    logs::get(logs::App) << logs::Error << "[rwo] " << what << " " << _path << std::endl;
}

void CRWORecorder::_showFailure() {
    // Outside `_lock`: the user interface takes its own lock, and its task calls in here holding it.
    if (_failureToShow.exchange(false)) ui::messageBox("Ошибка"_cp, "Файл не открыт!"_cp, kPopupLife, 0, 0, 0);
}

}  // namespace recorder

namespace rwo {

bool isRecording() {
    return recorder::CRWORecorder::instance().isRegistering();
}

void onGpsFix() {
    recorder::CRWORecorder::instance().writeGpsFix();
}

}  // namespace rwo
