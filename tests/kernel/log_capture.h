#pragma once
// Captures what the log writes: an output stream attached as a sink for the life of the object.
#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/logs/log_registry.h"

namespace kelvo::test {

class LogCapture {
public:
    explicit LogCapture(bool colour = false) { logs::CLogRegistry::instance().addSink(_out, colour); }
    ~LogCapture() { logs::CLogRegistry::instance().removeSink(_out); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return _out.str(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(_out.str());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    /// How many lines hold `text`.
    long linesWith(std::string_view text) const {
        const auto all = lines();
        return std::ranges::count_if(all, [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

private:
    std::ostringstream _out;
};

}  // namespace kelvo::test
