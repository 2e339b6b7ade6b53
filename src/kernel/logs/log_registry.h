#pragma once
/// The log sinks and the registry of category streams and sinks.
///
/// A sink writes finished messages to one output stream (the console, the serial port, "log.log"). The registry holds
/// the 26 category streams for the whole run and the sinks in the order of attachment, at most one per output stream.
/// Its lock guards the sink list and is held while one message goes to every sink, so lines never interleave and a
/// sink can be attached or detached from the service screen while other threads write.
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/logs/log_stream.h"
#include "kernel/logs/lost_lines.h"
#include "platform/sync.h"

namespace logs {

/// The warning of "app" with which a log output says how many lines it lost, as a line with its end.
std::string lostLinesWarning(std::size_t count, bool colour = false);

class CLogSink {
public:
    CLogSink(std::ostream& target, bool colour) : _target(target), _colour(colour) {}

    std::ostream& target() const { return _target; }
    bool hasColour() const { return _colour; }

    /// Writes one message: the header (colour of the level of its first value, "[category] ", level prefix), the
    /// text, the colour reset unless the level at its end is info, the line end; then flushes. An empty message (a
    /// bare `std::endl`) gets no header. A message that the target refuses is counted, and the first that goes
    /// through again is preceded by a warning of "app" that says how many were lost.
    void writeMessage(std::string_view category, int headerLevel, int endLevel, std::string_view text);

private:
    /// Writes a line to the target, whatever became of the writes before.
    Written _put(std::string_view line);

    std::ostream& _target;
    bool _colour;
    LostLines _lost;
};

class CLogRegistry {
public:
    static CLogRegistry& instance();

    CLogStream& stream(int category);

    /// Attaches an output stream as a sink of every category; a stream already attached stays as it is.
    void addSink(std::ostream& target, bool colour);
    /// Detaches the sink of an output stream; nothing when it has none.
    void removeSink(std::ostream& target);
    bool hasSink(const std::ostream& target) const;

    /// Sends one finished message to every sink, in the order of attachment.
    void emit(std::string_view category, int headerLevel, int endLevel, std::string_view text);

private:
    CLogRegistry();

    mutable platform::Mutex _lock{"logs"};
    std::vector<std::unique_ptr<CLogSink>> _sinks;
    std::array<std::unique_ptr<CLogStream>, kCategoryCount> _streams;
    CLogStream _nowhere{-1};
};

}  // namespace logs
