#pragma once
/// The log stream of one category: messages are written by insertion, like to a standard output stream,
///
///     logs::get(logs::Stor) << logs::Warn << "[dbldr] no file " << name << std::endl;
///
/// A message is a level, a run of values and `std::endl`. Each thread builds its own message, so that messages of two
/// threads never mix and one thread's level never applies to another's values; at `std::endl` the whole line goes to
/// every sink at once. The thresholds are atomic: a value below the threshold costs one comparison and is never
/// formatted.
#include <atomic>
#include <ios>
#include <ostream>
#include <string_view>

#include "kernel/logs/levels.h"

namespace logs {

class CLogStream {
public:
    /// @param category  0..25; any other number makes a stream that writes nothing
    explicit CLogStream(int category);
    CLogStream(const CLogStream&) = delete;
    CLogStream& operator=(const CLogStream&) = delete;

    int category() const { return _category; }
    std::string_view name() const { return categoryName(_category); }

    int getThreshold() const { return _threshold.load(std::memory_order_relaxed); }
    void setThreshold(int level) { _threshold.store(level, std::memory_order_relaxed); }
    bool isEnabled(int level) const { return level >= getThreshold(); }

    /// Sets the level of the calling thread's current message.
    CLogStream& setLevel(int level);
    CLogStream& operator<<(Level level) { return setLevel(level); }

    /// Appends a value in the standard text form of its type, when the message's level passes the threshold.
    template <class T>
    CLogStream& operator<<(const T& value) {
        if (std::ostream* text = _valueTarget()) *text << value;
        return *this;
    }
    /// `std::endl` ends the message: the line goes to the sinks and the level returns to the default, also when the
    /// message was below the threshold. Other manipulators apply to the rest of the message.
    CLogStream& operator<<(std::ostream& (*manipulator)(std::ostream&));
    CLogStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&));

private:
    /// The calling thread's message text when the current level passes, else null.
    std::ostream* _valueTarget();

    int _category;
    std::atomic<int> _threshold;
};

/// The stream of a category 0..25. A number outside that range gives a stream that writes nothing.
CLogStream& get(int category);
/// Whether a message of the level would pass in the category; for skipping costly messages.
bool isEnabled(int category, int level);

}  // namespace logs
