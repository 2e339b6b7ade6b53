#include "recorder/trip_records/registration_log.h"

#include <vector>

#include "controller/settings/controller_settings.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/files.h"

namespace recorder {

namespace {

constexpr int kPriority = -15;
constexpr std::uint32_t kStackSize = 65536;
constexpr unsigned kProgramDirectory = 7;
constexpr std::string_view kFileName = "cartrig.img";
constexpr std::uint64_t kRecordSize = std::tuple_size_v<RegRecord>;

/// Appends the records to the file after its last whole record. @return false when the file could not be opened
/// or written; the file then holds whole records only
bool appendRecords(const std::string& path, const std::deque<RegRecord>& records) {
    platform::fs::File file;
    if (!file.open(path, platform::fs::File::Mode::ReadWrite) && !file.open(path, platform::fs::File::Mode::Append))
        return false;
    const std::optional<std::uint64_t> size = file.size();
    if (!size) return false;
    const std::uint64_t whole = *size - *size % kRecordSize;
    if (whole != *size && !file.truncate(whole)) return false;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(records.size() * kRecordSize);
    for (const RegRecord& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    if (!file.seek(static_cast<std::int64_t>(whole)) || !file.write(bytes.data(), bytes.size())) {
        file.truncate(whole);
        return false;
    }
    return file.close();
}

}  // namespace

RegistrationLog::RegistrationLog() : DiscrProcess(kPriority, "registrator::log", kPeriod, kStackSize) {}

RegistrationLog::~RegistrationLog() {
    requestStop();
    join(-1.0);
}

void RegistrationLog::requestStop() {
    stop();
    _stopping.set();
}

void RegistrationLog::loop() {
    double t = os::time();
    for (;;) {
        t += period();
        const double now = os::time();
        while (t < now) t += period();  // missed points are skipped
        if (_stopping.waitFor(t - now) || isStopRequested()) return;
        code();
        if (isStopRequested()) return;
    }
}

std::string RegistrationLog::path() {
    return kernel::getPath(kProgramDirectory) + std::string(kFileName);
}

void RegistrationLog::append(const RegRecord& record) {
    if (!controller::isRegistrationLog()) return;
    bool firstDropped = false;
    {
        os::Lock lock(_lock);
        if (_buffer.size() >= kMaxRecords) {
            _buffer.pop_front();
            firstDropped = _dropped++ == 0;
        }
        _buffer.push_back(record);
        _hasData.set();
    }
    if (firstDropped)
        logs::get(logs::App) << logs::Error << "[registrat] " << path() << " not written for " << kMaxRecords
                             << " records: the oldest are dropped" << std::endl;
}

std::size_t RegistrationLog::pending() {
    os::Lock lock(_lock);
    return _buffer.size();
}

void RegistrationLog::flush() {
    os::Lock lock(_lock);
    if (_buffer.empty()) return;
    const std::string file = path();
    // A failed write keeps the records for the next step and is reported as every kept file's is: a journal line at
    // the episode's start and end, and the file on the driver's screen while it lasts.
    const bool written = appendRecords(file, _buffer);
    kernel::noteWrite(file, written);
    if (!written) return;
    if (_dropped > 0)
        logs::get(logs::App) << logs::Warn << "[registrat] " << _dropped << " records were dropped before " << file
                             << " was written again" << std::endl;
    _dropped = 0;
    _buffer.clear();
    _hasData.reset();
}

void RegistrationLog::code() {
    while (!_hasData.waitFor(kStopSlice))
        if (_stopping.test()) return;
    flush();
}

void RegistrationLog::onEnd() {
    flush();
}

}  // namespace recorder
