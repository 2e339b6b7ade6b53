#pragma once
/// The event lines of a faulted run to the campaign (host/fault_trip.h), each written in one write as it happens, so
/// that a power cut loses none of it. Used by the run's thread, the process's first.
#include <array>
#include <string>

#include "host/screen_text.h"

namespace host::faults {

class Report {
public:
    /// @param fd      the descriptor of the event lines
    /// @param prefix  what opens each line: the system's name and ": " of two systems, else nothing
    Report(int fd, std::string prefix) : _fd(fd), _prefix(std::move(prefix)) {}
    /// The text, each of its lines opened by the prefix.
    void line(const std::string& text) const;
    /// The screen's rows, "screen |ROW|" each.
    void screen(const std::array<std::string, kScreenRows>& rows) const;

private:
    int _fd;
    std::string _prefix;
};

}  // namespace host::faults
