#include "drivers/layer/driver_ini.h"

#include <charconv>

#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "platform/files.h"

namespace driver {
namespace {

os::CMutex& nameLock() {
    static os::CMutex lock("driver.ini name");
    return lock;
}
std::string& fileName() {
    static std::string name = "driver.ini";
    return name;
}

constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

void setIniFileName(std::string name) {
    os::Lock lock(nameLock());
    fileName() = std::move(name);
}

std::string iniValueIn(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A file written on the peers' side ends its lines with CR LF; the CR is no part of a value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t blank = line.find_first_of(" \t");
        if (blank == std::string_view::npos || line.substr(0, blank) != key) continue;
        std::size_t start = blank;
        while (start < line.size() && isBlank(line[start])) ++start;
        return std::string(line.substr(start));
    }
    return {};
}

std::string readIniValue(std::string_view key) {
    std::string name;
    {
        os::Lock lock(nameLock());
        name = fileName();
    }
    const auto text = platform::fs::readFile(kernel::getPath(kernel::kPathSettings) + name);
    return text ? iniValueIn(*text, key) : std::string{};
}

bool leadingNumber(std::string_view value, long& number) {
    long parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (error != std::errc{} || end == value.data()) return false;
    number = parsed;
    return true;
}

}  // namespace driver
