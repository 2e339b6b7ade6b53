/*
 * Measures the train's motion, voltage and brake pressures on a time-critical thread and leaves
 * the disk work to an idle-priority one. A sampling pass reads the sensors, formats one line and
 * queues it in memory. A writing pass takes the whole queue at once and writes it with the lock
 * released, so a slow disk does not hold up sampling. The writer starts before the sampler and is
 * stopped after it, because the sampler appends to it.
 */
#include "system/state_log.h"

#include <algorithm>

#include "facades/drivers.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"

namespace {

constexpr int kSamplerPriority = 15;  // time-critical
constexpr int kWriterPriority = -15;  // idle
constexpr std::uint32_t kStackSize = 65536;
constexpr std::size_t kLineRoom = 200;
constexpr double kPaPerAtm = 100000.0;

// Zero-padded so that the columns keep their width: 7 h 5 min 9 s 40 ms gives "07:05:09,040".
std::string clockText(const platform::LocalTime& t) {
    return util::format("%.2u:%.2u:%.2u,%.3u", static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
                        static_cast<unsigned>(t.second), static_cast<unsigned>(t.millisecond));
}

std::string logPath() {
    return kernel::getPath(kernel::kPathLogs) + "log.csv";
}

}  // namespace

StateLogWr::StateLogWr() : LoopProcess(kWriterPriority, "StateLogWr", kStackSize, 0) {
    _pending.reserve(kBufferRoom);
}

void StateLogWr::open() {
    const bool opened = _file.open(logPath(), platform::fs::File::Mode::Append);
    // The header is tried only when the file opened; a failure of either step is reported as one
    // failed write.
    kernel::noteLogWrite(logPath(), opened && _file.write(StateLog::kHeader));
}

void StateLogWr::append(const std::string& line) {
    os::Lock lock(_lock);
    _pending += line;
}

void StateLogWr::code() {
    os::delay(kWritePeriod);
    std::string text;
    // The swap below hands this reserved buffer to the sampler, so appends within its room need no
    // allocation under the lock.
    text.reserve(kBufferRoom);
    {
        os::Lock lock(_lock);
        if (_pending.empty()) return;
        _pending.swap(text);
    }
    // Deleted while open (the service menu's log deletion): the log goes on in a file begun anew, under its header,
    // rather than into a file that no one can open.
    if (_file.isRemoved()) {
        open();
        _lost.fileBegunAnew();
    }
    // Lines refused by a full disk are lost, never the log: the first block written again says how many went.
    if (_file.isOpen()) logs::appendLogText(_file, logPath(), text, _lost, true);
}

StateLog::StateLog() : LoopProcess(kSamplerPriority, "StateLog", kStackSize, 0) {}

StateLog& theStateLog() {
    static StateLog log;
    return log;
}

void StateLog::startLog() {
    _writer.open();
    _writer.start();
    // The sampler is paced by the node's SYNC: without a node it would wait for ever.
    if (!driver::hasCanNode()) {
        logs::get(logs::App) << logs::Warn << "[StateLog] no CAN node: nothing is sampled" << std::endl;
        // The writer already runs here, so the file gets its header but no data lines.
        return;
    }
    start();
}

void StateLog::stopLog() {
    // The sampler ends first, so that no line is appended once the writer has been told to stop.
    stop();
    join(-1.0);
    _writer.stop();
    _writer.join(-1.0);
}

std::string StateLog::formatLine(const platform::LocalTime& syncTime, const platform::LocalTime& sampleTime, double x,
                                 const std::string& kmPk, double v, double ucat, double pers, double plin, double pcyl,
                                 double sampleMs) {
    std::string line;
    line.reserve(kLineRoom);
    line += clockText(syncTime) + ";";
    line += clockText(sampleTime) + ";";
    line += util::format("%.0f", x) + ";";
    line += kmPk + " " + std::string("км"_cp) + ";";
    line += util::speedToString(v, 4, 1, false) + ";";
    line += util::floatToString(ucat, 4, 0, false) + ";";
    line += util::floatToString(pers / kPaPerAtm, 4, 2, false) + ";";
    line += util::floatToString(plin / kPaPerAtm, 4, 2, false) + ";";
    line += util::floatToString(pcyl / kPaPerAtm, 4, 2, false) + ";";
    line += util::floatToString(sampleMs, 2, 1, false) + "\n";
    // Works on the finished line, so points inside the kilometre/picket text become commas too;
    // 250000 Pa, formatted as 2.50, ends as "2,50".
    std::replace(line.begin(), line.end(), '.', ',');
    return line;
}

void StateLog::code() {
    // A wait that ends without a SYNC only leads to a look at the stop request; on a stop the pass
    // ends without a line.
    while (!driver::waitSync(kSyncSlice))
        if (isStopRequested()) return;
    const platform::LocalTime syncTime = os::getLocalTime();
    os::delay(kSampleDelay);
    const platform::LocalTime sampleTime = os::getLocalTime();
    // Taken after the delay, so the duration covers only the sensor reads and the picket lookup:
    // 0.0032 s gives 3.2 ms.
    const double start = os::time();
    const double x = sensors::dps::x();
    const std::string kmPk = storage::formatKmPiket(storage::FindKmPiketByCoord(x));
    const double v = sensors::dps::v();
    const double ucat = sensors::voltage::Ucat();
    const double pers = sensors::pressure::Pers();
    const double plin = sensors::pressure::Plin(consts::OwnSection);
    const double pcyl = sensors::pressure::Pcyl(consts::OwnSection);
    const double sampleMs = (os::time() - start) / 0.001;
    _writer.append(formatLine(syncTime, sampleTime, x, kmPk, v, ucat, pers, plin, pcyl, sampleMs));
}
