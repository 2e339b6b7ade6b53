#include "system/antizavison.h"

#include <charconv>
#include <cmath>

#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/process/process.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/event.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "kernel/util/number_text.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace antizavison {

namespace {

constexpr std::string_view kFileName = "antizavis";
constexpr std::uint32_t kCrcBytes = 12;  // the CRC covers the fields, bytes 0-11
constexpr double kWritePeriod = 1.0;     // s
// What may follow the record's numbers in its file where it is rewritten in place: never in the text of a record,
// and the reader stops after the numbers anyway.
constexpr char kFilePadding = ' ';

// Flag bits of byte 11.
constexpr std::uint8_t kCopyMask = 0x03;
constexpr std::uint8_t kRouteChangedBit = 0x04;
constexpr std::uint8_t kAutoDriveBit = 0x08;
constexpr std::uint8_t kShuntingBit = 0x10;

// The overlay shown while the route is restored: column, row, and the text (21 characters).
constexpr int kOverlayColumn = 1;
constexpr int kOverlayRow = 3;
constexpr std::string_view kOverlayText = " Восстановление...   "_cp;

std::string filePath() {
    return kernel::getPath(kernel::kPathRestartRecord) + std::string(kFileName);
}

logs::CLogStream& log() {
    return logs::get(logs::App);
}

std::uint32_t roundedField(double value) {
    return static_cast<std::uint32_t>(util::round(value));
}

class AntizavisonProcess final : public DiscrProcess {
public:
    static constexpr int kPriority = 0;
    static constexpr std::uint32_t kStackSize = 0x4000;
    static constexpr std::int32_t kProcessId = 4;

    AntizavisonProcess() : DiscrProcess(kPriority, "antizavison", kWritePeriod, kStackSize, kProcessId) {}

    void enable() { _enabled.set(); }

    /// Ends a wait for the enabling: the step sees the stop request and writes nothing.
    void requestStop() {
        stop();
        _enabled.set();
    }

    void setRouteId(std::uint32_t rid, std::uint32_t wid) {
        os::Lock lock(_routeLock);
        _rid = rid;
        _wid = wid;
    }

    void writeReset() {
        Record record;
        record.copyNumber = static_cast<std::uint8_t>(kernel::mainSettings().getCopy());
        record.routeChanged = true;
        record.shunting = true;
        os::Lock lock(_recordLock);
        _image = pack(record);
        _enabled.reset();
        // The reset must be on the disk when the call returns: a power cut soon after a reboot from the menu must not
        // leave the record before it, from which the next start would resume. The periodic writes leave the rename to
        // the file system's next commit; this one waits for it.
        _file.release();
        kernel::noteWrite(filePath(), platform::fs::writeFileAtomic(filePath(), toFileText(_image)));
    }

    /// Names the settings' current copy in the record when a save after its last write moved it.
    void keepSettingsCopy() {
        const auto copy = static_cast<std::uint8_t>(kernel::mainSettings().getCopy());
        os::Lock lock(_recordLock);
        const auto text = platform::fs::readFile(filePath());
        const auto image = text ? fromFileText(*text) : std::nullopt;
        Record record = (image ? unpack(*image) : std::nullopt).value_or(Record{});
        if ((record.copyNumber == 0 ? 1 : record.copyNumber) == copy) return;  // no record reads as copy 1
        record.copyNumber = copy;
        _image = pack(record);
        _writeFile();
    }

    /// A writer killed between writing its temporary file and renaming it leaves the file behind; only this
    /// process writes the record, so before it starts every such file is a left one.
    void removeLeftTemporaries() {
        os::Lock lock(_recordLock);
        _file.release();
        platform::fs::removeLeftTemporaries(filePath());
    }

    /// After the process has stopped: what the writes keep open goes, so that a stopped system leaves the record
    /// alone beside its files.
    void releaseFile() {
        os::Lock lock(_recordLock);
        _file.release();
    }

    std::optional<Record> read() {
        os::Lock lock(_recordLock);
        const auto text = platform::fs::readFile(filePath());
        const auto image = text ? fromFileText(*text) : std::nullopt;
        if (!image) return std::nullopt;
        _image = *image;
        return unpack(_image);
    }

protected:
    void code() override {
        _enabled.wait();
        if (isStopRequested()) return;

        Record record;
        record.x = sensors::dps::x();
        record.v = sensors::dps::v();
        {
            os::Lock lock(_routeLock);
            record.rid = _rid;
            record.wid = _wid;
        }
        record.t = os::dayTime();
        record.copyNumber = static_cast<std::uint8_t>(kernel::mainSettings().getCopy());
        record.autoDrive = controller::isAuto();
        record.shunting = controller::isShuntingMode();

        os::Lock lock(_recordLock);
        // A reset record written since the wait ended must stay: the next start must not resume.
        if (!_enabled.test() || isStopRequested()) return;
        _image = pack(record);
        _writeFile();  // a failed write is reported; the next second tries again
    }

private:
    void _writeFile() { kernel::noteWrite(filePath(), _file.write(filePath(), toFileText(_image))); }

    os::CMutex _recordLock{"AntizavisonProcess"};
    Image _image{};
    platform::fs::RewrittenFile _file{kFilePadding};
    os::CEvent _enabled;
    os::CMutex _routeLock{"AntizavisRoute"};
    std::uint32_t _rid = 0;
    std::uint32_t _wid = 0;
};

AntizavisonProcess& theProcess() {
    static AntizavisonProcess process;
    return process;
}

}  // namespace

Image pack(const Record& record) {
    Image image{};
    util::bitstream bs{image.data(), kImageSize, 0};
    const auto field = [&bs](std::uint32_t value, std::uint32_t bits) { bs.write(&value, bits); };
    field(record.wid, 16);
    field(record.rid, 16);
    field(roundedField(record.v * 3.6), 8);
    field(roundedField(record.x), 24);
    field(roundedField(record.t), 24);
    std::uint32_t flags = record.copyNumber & kCopyMask;
    if (record.routeChanged) flags |= kRouteChangedBit;
    if (record.autoDrive) flags |= kAutoDriveBit;
    if (record.shunting) flags |= kShuntingBit;
    field(flags, 8);
    field(util::crc16(image.data(), kCrcBytes), 16);
    return image;
}

std::optional<Record> unpack(const Image& image) {
    Image copy = image;
    util::bitstream bs{copy.data(), kImageSize, 0};
    const auto field = [&bs](std::uint32_t bits) {
        std::uint32_t value = 0;
        bs.read(&value, bits);
        return value;
    };
    Record record;
    record.wid = field(16);
    record.rid = field(16);
    record.v = field(8) / 3.6;
    record.x = field(24);
    record.t = field(24);
    const std::uint32_t flags = field(8);
    const std::uint32_t crc = field(16);
    if (crc != (util::crc16(image.data(), kCrcBytes) & 0xFFFF)) return std::nullopt;
    record.copyNumber = static_cast<std::uint8_t>(flags & kCopyMask);
    record.routeChanged = flags & kRouteChangedBit;
    record.autoDrive = flags & kAutoDriveBit;
    record.shunting = flags & kShuntingBit;
    return record;
}

std::string toFileText(const Image& image) {
    std::string text;
    for (const std::uint8_t byte : image) text += std::to_string(byte) + "\n";
    return text;
}

std::optional<Image> fromFileText(std::string_view text) {
    Image image{};
    std::size_t filled = 0;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (filled < kImageSize) {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
        if (p == end) return std::nullopt;
        unsigned value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc{} || value > 0xFF) return std::nullopt;
        image[filled++] = static_cast<std::uint8_t>(value);
        p = next;
    }
    return image;
}

std::pair<std::uint32_t, std::uint32_t> routeNumbersOf(const storage::RouteListItem& item) {
    using Source = storage::RouteListItem;
    switch (item.source) {
        case Source::None:
            return {0, 0};
        case Source::Database:
            return {item.first, item.second};
        case Source::RouteFile:
            return {0, 0};
        case Source::Remote:
            return {kForeignRoute, 1};
        case Source::NotChosen:
            return {kForeignRoute, item.text.empty() ? 0u : 1u};
        default:
            throw "Invalid route database type";
    }
}

std::optional<storage::RouteListItem> routeToLoad(std::uint32_t rid, std::uint32_t wid) {
    storage::RouteListItem item;
    if (rid == 0 || wid == 0) return std::nullopt;
    if (rid != kForeignRoute) {
        item.source = storage::RouteListItem::Database;
        item.first = rid;
        item.second = wid;
        return item;
    }
    // The partner's or a file's route was kept in the swap copy.
    if (wid != 1) return std::nullopt;
    item.source = storage::RouteListItem::RouteFile;
    item.text = kernel::getPath(kernel::kPathData) + "wd.swp";
    return item;
}

void setRoute(const storage::RouteListItem& item) {
    const auto [rid, wid] = routeNumbersOf(item);
    theProcess().setRouteId(rid, wid);
}

void setRouteId(std::uint32_t rid, std::uint32_t wid) {
    theProcess().setRouteId(rid, wid);
}

void resetRecord() {
    theProcess().writeReset();
}

Record readRecord() {
    return theProcess().read().value_or(Record{});
}

std::uint8_t copyNumber() {
    const auto record = theProcess().read();
    // Read once at start: a record that is there but does not read whole restores nothing, and the driver is told.
    if (!record && platform::fs::exists(filePath()))
        kernel::noteDamagedFile(filePath(), "the restart record does not read whole: nothing can be restored",
                                "отвергнут"_cp);
    return record ? record->copyNumber : 0;
}

void start() {
    theProcess().removeLeftTemporaries();
    theProcess().start();
    theProcess().enable();
}

void stop() {
    theProcess().requestStop();
    theProcess().join(-1.0);
    theProcess().releaseFile();
}

void keepSettingsCopy() {
    theProcess().keepSettingsCopy();
}

namespace {

std::string timeText(double seconds) {
    return util::signedTimeToString(seconds, 0, false, true, false);
}

// Step 10 of the recovery: the modes, the route, the coordinate. A database route moves the coordinate by the time
// the loading took, and `tNow` becomes the time of day of that move. Throws what the restoring parts throw.
void restore(const Record& record, const storage::RouteListItem& route, double& tNow) {
    rt::restoreMode(rt::knownMode(kernel::mainSettings().getInt("RT", "Mode", 0)), true);
    if (kernel::isIniPresent("virtrt")) {
        const int mode = kernel::mainSettings().getInt("VirtRT", "Mode", 0);
        if (mode != 0) virtrt::restoreMode(mode);
    }
    storage::loadRoute(route);
    setRouteId(record.rid, record.wid);
    if (route.source == storage::RouteListItem::Database) {
        tNow = os::dayTime();
        kernel::setCoord(record.x + (tNow - record.t) * record.v, true);
    }
    sensors::dps::markRestored();
    if (kernel::isIniPresent("bhv")) driver::bhv::restoreLastType();
}

}  // namespace

bool loadAttempt() {
    log() << logs::Info << "[ANTIZAVISON] restoreSystem" << std::endl;
    const auto read = theProcess().read();
    if (!read) return false;
    const Record record = *read;
    if (record.routeChanged) {
        log() << logs::Info << "[ANTIZAVISON] change route" << std::endl;
        return false;
    }

    const int overlay = ui::addAdornment(kOverlayColumn, kOverlayRow, kOverlayText, true);
    ui::display::refresh();
    log() << logs::Info << "[ANTIZAVISON] success !" << std::endl;

    const double vNow = sensors::dps::v();
    double tNow = os::dayTime();
    log() << logs::Info << "[ANTIZAVISON] rid:" << record.rid << " , wid: " << record.wid << std::endl;
    log() << logs::Info << "[ANTIZAVISON] t:" << record.t << " , now: " << tNow << std::endl;
    log() << logs::Info << "[ANTIZAVISON] v:" << record.v << " , now: " << vNow << std::endl;
    log() << logs::Info << "[ANTIZAVISON] x:" << record.x << std::endl;

    const bool fresh = record.t - kFreshnessGap <= tNow && tNow <= record.t + kFreshnessGap;
    if (!fresh) {
        log() << logs::Info
              << "[ANTIZAVISON] too much time elapsed since last write ! :" << timeText(std::fabs(tNow - record.t))
              << std::endl;
        ui::removeAdornment(overlay);
        return false;
    }

    const auto route = routeToLoad(record.rid, record.wid);
    if (!route) {
        ui::removeAdornment(overlay);
        return false;
    }

    try {
        restore(record, *route, tNow);
        const double dt = tNow - record.t;
        log() << logs::Info << "[ANTIZAVISON] dt = " << timeText(dt) << std::endl;
        log() << logs::Info << "[ANTIZAVISON] dx = " << dt * (record.v + vNow) / 2 << std::endl;
        os::delay(1.0);
    } catch (...) {
        platform::rethrowIfCancelled();
        log() << logs::Fatal << "[ANTIZAVISON] load failure.  rid:" << record.rid << " , wid: " << record.wid
              << std::endl;
        resetRecord();
        ui::display::clearAdornments();
        return false;
    }
    ui::removeAdornment(overlay);
    return true;
}

}  // namespace antizavison
