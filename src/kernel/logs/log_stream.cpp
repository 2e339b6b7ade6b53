#include "kernel/logs/log_stream.h"

#include <locale>
#include <memory>
#include <sstream>

#include "kernel/logs/log_registry.h"
#include "platform/thread_local.h"

namespace logs {
namespace {

/// The message a thread is building in one category.
struct Message {
    Message() { text.imbue(std::locale::classic()); }

    /// Empties the text and gives the next message the stream's default number format.
    void clear() {
        text.str(std::string());
        text.clear();
        text.flags(std::ios_base::dec | std::ios_base::skipws);
        text.precision(6);
        text.width(0);
        text.fill(' ');
        started = false;
    }

    std::ostringstream text;
    int headerLevel = kDefaultLevel;  ///< the level of its first value, which chooses the line header
    bool started = false;             ///< a value has been written
};

/// What one thread holds of the log: the current level and the message in progress of every category. The message
/// objects are made on the first value that passes, so a thread that writes only below the thresholds allocates none.
struct ThreadLog {
    ThreadLog() noexcept { level.fill(kDefaultLevel); }

    Message& message(int category) {
        auto& m = messages[static_cast<std::size_t>(category)];
        if (!m) m = std::make_unique<Message>();
        return *m;
    }

    std::array<int, kCategoryCount> level{};
    std::array<std::unique_ptr<Message>, kCategoryCount> messages;
};

// Lines written while a thread is being torn down (when its values are gone) are dropped.
platform::ThreadLocal<ThreadLog> tThreadLog;

ThreadLog* threadLog() {
    return tThreadLog.get();
}

bool isCategory(int category) {
    return category >= 0 && category < kCategoryCount;
}

using StreamManipulator = std::ostream& (*)(std::ostream&);
const StreamManipulator kEndl = std::endl<char, std::char_traits<char>>;

}  // namespace

CLogStream::CLogStream(int category)
    : _category(category), _threshold(isCategory(category) ? kDefaultThreshold : Off + 1) {}

CLogStream& CLogStream::setLevel(int level) {
    if (ThreadLog* t = isCategory(_category) ? threadLog() : nullptr)
        t->level[static_cast<std::size_t>(_category)] = level;
    return *this;
}

std::ostream* CLogStream::_valueTarget() {
    if (!isCategory(_category)) return nullptr;
    ThreadLog* t = threadLog();
    if (t == nullptr) return nullptr;
    const int level = t->level[static_cast<std::size_t>(_category)];
    if (level < getThreshold()) return nullptr;
    Message& m = t->message(_category);
    if (!m.started) {
        m.headerLevel = level;
        m.started = true;
    }
    return &m.text;
}

CLogStream& CLogStream::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    if (!isCategory(_category)) return *this;
    ThreadLog* t = threadLog();
    if (t == nullptr) return *this;
    int& level = t->level[static_cast<std::size_t>(_category)];
    const int remembered = level;
    const bool passes = remembered >= getThreshold();
    if (manipulator != kEndl) {
        if (passes) manipulator(t->message(_category).text);
        return *this;
    }
    level = kDefaultLevel;
    auto& slot = t->messages[static_cast<std::size_t>(_category)];
    if (!slot) {
        if (passes) CLogRegistry::instance().emit(name(), remembered, remembered, {});
        return *this;
    }
    // Text that passed when it was written goes out even when the level or the threshold changed since.
    const std::string_view text = slot->text.view();
    if (!text.empty() || passes)
        CLogRegistry::instance().emit(name(), slot->started ? slot->headerLevel : remembered, remembered, text);
    slot->clear();
    return *this;
}

CLogStream& CLogStream::operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    if (!isCategory(_category)) return *this;
    ThreadLog* t = threadLog();
    if (t != nullptr && t->level[static_cast<std::size_t>(_category)] >= getThreshold())
        manipulator(t->message(_category).text);
    return *this;
}

CLogStream& get(int category) {
    return CLogRegistry::instance().stream(category);
}

bool isEnabled(int category, int level) {
    return get(category).isEnabled(level);
}

}  // namespace logs
