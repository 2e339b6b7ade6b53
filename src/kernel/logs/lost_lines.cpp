#include "kernel/logs/lost_lines.h"

#include <algorithm>
#include <fmt/format.h>

#include "kernel/files/file_faults.h"

namespace logs {

std::string lostLinesText(std::size_t count) {
    return fmt::format("{} {} lost while the log could not be written", count, count == 1 ? "line" : "lines");
}

bool appendLogText(platform::fs::File& file, std::string_view path, std::string_view text, LostLines& lost,
                   bool toDisk) {
    const auto put = [&](std::string_view part) {
        const bool written = file.write(part) && (!toDisk || file.sync());
        kernel::noteLogWrite(path, written);
        return written;
    };
    return lost.write(
        text, put, [](std::size_t count) { return lostLinesText(count) + "\n"; }, lineCount(text));
}

std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

}  // namespace logs
