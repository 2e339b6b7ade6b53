#include "host/faults/storage_faults.h"

#include <fmt/format.h>

#include "kernel/files/file_faults.h"

namespace host::faults {
namespace {

/// Program s after the last storage fault ended by which each refused file has been written again: the restart
/// record is written each second, the settings are saved again 5 s after a save that failed.
constexpr double kWrittenAgain = 15.0;

}  // namespace

bool StorageFaults::takes(const Fault& fault) const {
    return fault.kind == Kind::DiskFull || fault.kind == Kind::FileWriteFails;
}

void StorageFaults::inject(const Fault& f, const TraceSample& /*s*/, double now) {
    _underWay.push_back({now, now + f.duration, f, platform::sim::fileFaultCounts()});
    _overAt.reset();
    _lay();
}

void StorageFaults::_lay() {
    platform::sim::FileFault laid;
    for (const auto& w : _underWay) {
        if (w.fault.kind == Kind::DiskFull) laid.diskFull = true;
        if (w.fault.kind == Kind::FileWriteFails) laid.failWrites = w.fault.file;
    }
    if (_trip.plan.unreadableFile && !_startRead) laid.failReads = *_trip.plan.unreadableFile;
    platform::sim::setFileFault(laid);
}

void StorageFaults::startHasRead() {
    _startRead = true;
    _lay();
}

/// Each fault ends at its time and is judged.
void StorageFaults::watch(const TraceSample& s) {
    const double t = s.t;
    _writes.readTheNotice(t);
    bool ended = false;
    for (auto it = _underWay.begin(); it != _underWay.end();) {
        if (t < it->end) {
            ++it;
            continue;
        }
        _writes.judge(*it, t, _underWay, _ended);
        _ended.push_back(*it);
        it = _underWay.erase(it);
        ended = true;
    }
    if (ended) _lay();
    if (ended && _underWay.empty()) _overAt = t;
    _watchWrittenAgain(t);
}

/// `kWrittenAgain` after the last storage fault ended, each file whose writes the system still notes as failing:
/// what it holds is only in memory, and a power cut loses it.
void StorageFaults::_watchWrittenAgain(double t) {
    if (!_overAt || t - *_overAt < kWrittenAgain) return;
    _overAt.reset();
    for (const auto& w : kernel::failingWrites())
        _trip.report.line(fmt::format("seen {} still unwritten {:.0f} s after the storage faults ended",
                                      w.file.substr(w.file.find_last_of("\\/") + 1), kWrittenAgain));
}

void StorageFaults::atThePowerCut() {
    const double t = _trip.cab.time();
    for (const auto& w : _underWay) {
        const WritesTold told = _writes.told(w, t, _underWay, _ended);
        _trip.report.line(fmt::format("seen {} until the power cut: {} writes refused, the driver {}{}",
                                      describe(w.fault), told.writes, told.told ? "told" : "not told",
                                      logWritesText(told)));
    }
}

}  // namespace host::faults
