#include "kernel/journal/journal.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "facades/condevs.h"
#include "kernel/files/file_faults.h"
#include "kernel/journal/journal_writer.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"

namespace jou {
namespace {

constexpr int kPriority = -15;  // the platform's idle priority
constexpr std::uint32_t kStackSize = 8192;
constexpr std::uint32_t kDefaultBudget = 536870912;   // bytes: 512 MiB
constexpr std::int64_t kRenameNumberMask = 0x7FFFFF;  // the low 23 bits of the milliseconds
constexpr std::size_t kIndent = 23;

enum State : int { kOff = -1, kStarting = 0, kOn = 1 };

std::atomic<int> gState{kOff};
std::atomic<bool> gSwitch{false};
std::atomic<std::uint32_t> gBudget{kDefaultBudget};
std::atomic<JouWriter*> gWriter{nullptr};

std::string journalPath() {
    return kernel::getPath(kernel::kPathLogs) + "jou.txt";
}
std::string secondJournalPath() {
    return kernel::getPath(kernel::kPathLogs) + "jou2.txt";
}

/// "dd-mm hh:mm:ss.mmm  text": the day and the hour blank-padded, so that the stamp is always 18 characters wide.
std::string stampedLine(const platform::LocalTime& t, std::string_view text) {
    return fmt::format("{:2}-{:02} {:2}:{:02}:{:02}.{:03}  {}\r\n", t.day, t.month, t.hour, t.minute, t.second,
                       t.millisecond, text);
}

/// The journal's own file operations are journaled when the traction regulator asks for it.
bool journalsFileOperations() {
    return (condevs::traction::regulatorLogFlags() & 1) != 0;
}

}  // namespace

std::optional<std::uint16_t> Ring::put(std::uint16_t index) {
    os::Lock lock(_lock);
    std::optional<std::uint16_t> dropped;
    if (_count == kCapacity) {
        dropped = _items[_read];
        _read = (_read + 1) % kCapacity;
        --_count;
        ++_overflows;
    }
    _items[(_read + _count) % kCapacity] = index;
    ++_count;
    _highest = std::max(_highest, _count);
    return dropped;
}

std::size_t Ring::take(std::uint16_t* out, std::size_t max) {
    os::Lock lock(_lock);
    std::size_t n = 0;
    for (; n < max && _count > 0; ++n) {
        out[n] = _items[_read];
        _read = (_read + 1) % kCapacity;
        --_count;
    }
    return n;
}

std::size_t Ring::highest() const {
    os::Lock lock(_lock);
    return _highest;
}

std::uint32_t Ring::overflows() const {
    os::Lock lock(_lock);
    return _overflows;
}

JouWriter::JouWriter(std::uint32_t startSize)
    : LoopProcess(kPriority, "JouWriter", kStackSize, 0), _size(startSize), _reached(os::getLocalTime()) {
    start();
}

bool JouWriter::accept(std::string_view text, std::uint32_t format) {
    std::size_t index = kPoolSize;
    {
        os::Lock lock(_poolLock);
        for (std::size_t i = 0; i < kPoolSize; ++i) {
            if ((_pool[i].flags & Packet::kInUse) == 0) {
                index = i;
                break;
            }
        }
        if (index == kPoolSize) {
            ++_refused;
            return false;
        }
        // The flags are set under the lock only: other writers read them while they look for a free slot.
        _pool[index].flags = Packet::kInUse | format;
        _highestInUse = std::max(_highestInUse, ++_inUse);
    }
    Packet& packet = _pool[index];
    packet.stamp = os::getLocalTime();
    if (text.size() >= Packet::kTextSize) {
        text = text.substr(0, Packet::kTextSize - 1);
        ++_cut;
    }
    std::memcpy(packet.text.data(), text.data(), text.size());
    packet.text[text.size()] = '\0';
    ++_accepted;
    if (const auto dropped = _ring.put(static_cast<std::uint16_t>(index))) _free(*dropped);
    return true;
}

void JouWriter::_free(std::uint16_t index) {
    os::Lock lock(_poolLock);
    _pool[index].flags = 0;
    --_inUse;
}

void JouWriter::code() {
    os::delay(1.0);
    for (;;) {
        _handleRequests();
        std::array<std::uint16_t, kBatch> batch{};
        const std::size_t count = _ring.take(batch.data(), batch.size());
        if (count == 0) break;
        if (!_openFile()) {
            for (std::size_t i = 0; i < count; ++i) _free(batch[i]);
            _lost.lose(count);
            break;
        }
        _writeBatch(batch.data(), count);
    }
    if (++_steps >= kStatisticsSteps) {
        _writeStatistics();
        _steps = 0;
    }
    _file.close();
    if (platform::fs::fileSize(journalPath()).value_or(0) >= kRotateSize && _renameRequest.load() == 0) requestRename();
}

void JouWriter::_handleRequests() {
    if (_deleteRequest.exchange(false)) {
        _file.close();
        if (platform::fs::removeFile(journalPath())) {
            _size = 0;
            if (journalsFileOperations()) write("JOU: DELETE FILE OK");
        }
    }
    if (const int request = _renameRequest.load(); request > 0) {
        _file.close();
        const auto ms = util::toInt<std::int64_t>(os::time() * 1000.0);
        const std::string target = kernel::getPath(kernel::kPathLogs) + fmt::format("j{}.txt", ms & kRenameNumberMask);
        if (platform::fs::moveFile(journalPath(), target)) {
            _renameRequest = 0;
            if (journalsFileOperations()) write("JOU: RENAME FILE OK");
        } else {
            if (journalsFileOperations()) write("JOU: RENAME FILE ERR");
            _renameRequest = request >= kRenameAttempts ? 0 : request + 1;
        }
    }
}

bool JouWriter::_openFile() {
    if (_file.isOpen()) return true;
    if (!_file.open(journalPath(), platform::fs::File::Mode::Append)) {
        kernel::noteLogWrite(journalPath(), false);
        return false;
    }
    // An earlier run may have left the journal's last line open: this run's lines begin on a line of their own.
    _lost.lookAt(journalPath());
    // A notice or a line end is due: an empty file (deleted or moved aside since) has no line left open for it to end.
    if ((_lost.count() > 0 || _lost.lineEndDue()) && _file.size() == std::uint64_t{0}) _lost.fileBegunAnew();
    return true;
}

void JouWriter::_writeBatch(const std::uint16_t* indices, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Packet& p = _pool[indices[i]];
        _reached = p.stamp;
        const std::string_view text(p.text.data());
        std::string line;
        if ((p.flags & kNoStamp) == 0) {
            line = stampedLine(p.stamp, text);
        } else if ((p.flags & kIndented) == 0) {
            line = fmt::format("{}\r\n", text);
        } else {
            line = fmt::format("{:{}}{}\r\n", "", kIndent, text);
        }
        _free(indices[i]);
        _writeLine(line);
    }
}

void JouWriter::_writeStatistics() {
    const std::uint32_t accepted = _accepted.load();
    if (accepted == _acceptedAtStatistics) return;
    _acceptedAtStatistics = accepted;
    if (!_openFile()) return;
    int highestInUse = 0;
    {
        os::Lock lock(_poolLock);
        highestInUse = _highestInUse;
    }
    const std::uint32_t refused = _refused.load();
    _writeLine(
        fmt::format("max_pack={} no_pack={} ovfl_pack={} msg_len={}\r\n", highestInUse, refused, refused, _cut.load()));
    _writeLine(fmt::format("ring: max={} ovfl={}\r\n", _ring.highest(), _ring.overflows()));
}

void JouWriter::_writeLine(std::string_view line) {
    if (std::int64_t{gBudget.load()} - std::int64_t{_size.load()} < kReserve) return;
    // A failed write (a full disk) loses its line only: the journal goes on, and says how much it lost.
    const auto put = [this](std::string_view text) {
        const logs::Written written = logs::writeTold(_file, text);
        kernel::noteLogWrite(journalPath(), written == logs::Written::All);
        if (written == logs::Written::All) _size += static_cast<std::uint32_t>(text.size());
        return written;
    };
    // The notice carries the time the journal has reached, not the moment of writing: the line after it was stamped
    // when it was queued, up to a step earlier, and the journal's times would run backwards at the notice.
    _lost.write(line, put,
                [this](std::size_t lost) { return stampedLine(_reached, "JOU: " + logs::lostLinesText(lost)); });
}

bool write(std::string_view text, std::uint32_t format) {
    JouWriter* writer = gWriter.load();
    if (gState.load() != kOn || text.empty() || writer == nullptr) return false;
    return writer->accept(text, format);
}

int start() {
    if (gState.load() < 0) {
        gState = kStarting;
        if (gSwitch.load() && kernel::isSwitchFilePresent(kernel::kDebugSwitch)) gState = kOn;
    }
    if (gState.load() != kOn) {
        gState = kOff;
        return -1;
    }
    if (gWriter.load() != nullptr) return 0;
    const auto sizeOf = [](const std::string& path) { return platform::fs::fileSize(path).value_or(0); };
    const auto startSize =
        util::toInt<std::uint32_t>(static_cast<double>(sizeOf(journalPath()) + sizeOf(secondJournalPath())));
    // Never destroyed: its thread runs until the program ends.
    gWriter = new JouWriter(startSize);
    return 1;
}

void stop() {
    if (gWriter.load() != nullptr) gState = kOff;
}

void setSwitch(bool on) {
    gSwitch = on;
    if (on)
        start();
    else
        stop();
}

bool isSwitchOn() {
    return gSwitch.load();
}
bool isOn() {
    return gState.load() == kOn;
}

void setFreeSpace(std::uint32_t bytes) {
    gBudget = bytes;
}
std::uint32_t getFreeSpace() {
    return gBudget.load();
}

std::uint32_t getSize() {
    JouWriter* writer = gWriter.load();
    return writer ? writer->size() : 0;
}

void requestDelete() {
    if (JouWriter* writer = gWriter.load()) writer->requestDelete();
}

void requestRename() {
    if (JouWriter* writer = gWriter.load()) writer->requestRename();
}

bool hasWriter() {
    return gWriter.load() != nullptr;
}

int tracePoint(int) {
    return 0;
}

}  // namespace jou
