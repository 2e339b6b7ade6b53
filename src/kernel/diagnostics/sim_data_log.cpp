#include "kernel/diagnostics/sim_data_log.h"

#include <algorithm>
#include <fmt/format.h>
#include <vector>

#include "kernel/logs/log_stream.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/files.h"

namespace {

constexpr int kPriority = -15;  // the platform's idle priority
constexpr std::uint32_t kStackSize = 5120;
constexpr int kLastNumber = 9999;

std::string fileName(int number) {
    return fmt::format("Rasp{:04}.log", number);
}

/// The number in a file name: the digits among the four characters after "Rasp"; 0 when there are none.
int fileNumber(std::string_view name) {
    int number = 0;
    for (char c : name.substr(4, 4)) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
    }
    return number;
}

int nextNumber(int number) {
    return number >= kLastNumber ? 0 : number + 1;
}

/// In five files numbered 0 .. 9999 that have wrapped around (0 and 9999 both present), the length of the run
/// 0, 1, 2, 3 at the start of the sorted numbers, less one: its last member is the newest file.
std::size_t wrappedRunEnd(const std::vector<int>& sorted) {
    std::size_t i = 0;
    while (i + 1 < 4 && sorted[i + 1] == static_cast<int>(i + 1)) ++i;
    return i;
}

}  // namespace

LogSimWriter& LogSimWriter::instance() {
    static auto* writer = new LogSimWriter;
    return *writer;
}

void LogSimWriter::write(std::string_view line) {
    instance().collect(line);
}

LogSimWriter::LogSimWriter() : LoopProcess(kPriority, "LogSimWriter", kStackSize, 0) {}

void LogSimWriter::collect(std::string_view line) {
    os::Lock lock(_lock);
    _pending.append(line);
    logs::get(logs::Eos) << line << std::endl;
}

void LogSimWriter::code() {
    os::delay(kInterval);
    writeCollected();
}

void LogSimWriter::writeCollected() {
    std::string text;
    {
        os::Lock lock(_lock);
        text.swap(_pending);
    }
    if (text.empty()) return;
    // A file that cannot be written loses this text; the log says so once, in whichever of its files comes next.
    logs::appendToLog(chooseFileName(true), text, _lost);
}

std::string LogSimWriter::chooseFileName(bool sizeCheck) {
    const std::string directory = kernel::getPath(kernel::kPathLogs);
    const std::vector<std::string> names = platform::fs::list(directory, "Rasp*.log");
    if (names.empty()) return directory + fileName(0);

    std::vector<int> numbers;
    for (const std::string& name : names) numbers.push_back(fileNumber(name));
    std::sort(numbers.begin(), numbers.end());
    const bool wrapped = numbers.size() == kMaxFiles && numbers.front() == 0 && numbers.back() == kLastNumber;
    const std::size_t runEnd = wrapped ? wrappedRunEnd(numbers) : 0;
    const int last = wrapped ? numbers[runEnd] : numbers.back();
    const std::string current = directory + (names.size() == 1 ? names.front() : fileName(last));
    if (!sizeCheck || platform::fs::fileSize(current).value_or(0) <= kRotateSize) return current;

    if (numbers.size() >= kMaxFiles) {
        const int oldest = wrapped ? numbers[runEnd + 1] : numbers.front();
        platform::fs::removeFile(directory + fileName(oldest));
    }
    return directory + fileName(nextNumber(last));
}
