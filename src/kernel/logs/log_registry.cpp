/*
 * Turns finished messages into lines and hands them to the attached sinks. A category stream calls
 * `emit`, which under the registry's lock lets each sink build its own line, since colour differs
 * by sink, and write it through its lost-line counter. Sinks come and go under the same lock,
 * while the category streams are made once and stay.
 */
#include "kernel/logs/log_registry.h"

#include <algorithm>

#include "kernel/sync/lock.h"

namespace logs {

namespace {

// Without colour, category "stor", level Warn and text "x" give "[stor] [warn] x" and a line end;
// an empty text gives the line end alone.
std::string messageLine(bool colour, std::string_view category, int headerLevel, int endLevel, std::string_view text) {
    std::string line;
    if (!text.empty()) {
        if (colour) line += levelColour(headerLevel);
        if (!category.empty()) line.append("[").append(category).append("] ");
        line += levelPrefix(headerLevel);
        line += text;
    }
    if (colour && endLevel != Info) line += kColourReset;
    line += '\n';
    return line;
}

}  // namespace

std::string lostLinesWarning(std::size_t count, bool colour) {
    return messageLine(colour, categoryName(App), Warn, Warn, "[logs] " + lostLinesText(count));
}

void CLogSink::writeMessage(std::string_view category, int headerLevel, int endLevel, std::string_view text) {
    const std::string line = messageLine(_colour, category, headerLevel, endLevel, text);
    // The count covers line ends inside the text too: a refused "a\nb" adds two lost lines.
    _lost.write(
        line, [this](std::string_view part) { return _put(part); },
        [this](std::size_t lost) { return lostLinesWarning(lost, _colour); }, lineCount(line));
}

Written CLogSink::_put(std::string_view line) {
    // A write that failed once (a full disk) must not silence the output for the rest of the run.
    _target.clear();
    return putInto(_target, line);
}

CLogRegistry& CLogRegistry::instance() {
    // Never destroyed: threads may log until the program ends.
    static auto* registry = new CLogRegistry;
    return *registry;
}

CLogRegistry::CLogRegistry() {
    // Filled once and never replaced, so `stream` can return references without taking the lock.
    for (int c = 0; c < kCategoryCount; ++c) _streams[static_cast<std::size_t>(c)] = std::make_unique<CLogStream>(c);
}

CLogStream& CLogRegistry::stream(int category) {
    if (category < 0 || category >= kCategoryCount) return _nowhere;
    return *_streams[static_cast<std::size_t>(category)];
}

void CLogRegistry::addSink(std::ostream& target, bool colour) {
    os::Lock lock(_lock);
    // Sinks are told apart by the address of their stream; attaching one again with another colour
    // setting changes nothing.
    const bool attached =
        std::any_of(_sinks.begin(), _sinks.end(), [&](const auto& s) { return &s->target() == &target; });
    if (!attached) _sinks.push_back(std::make_unique<CLogSink>(target, colour));
}

void CLogRegistry::removeSink(std::ostream& target) {
    // Waits for a message in progress, so once this returns no sink refers to the target and its
    // owner may close it.
    os::Lock lock(_lock);
    std::erase_if(_sinks, [&](const auto& s) { return &s->target() == &target; });
}

bool CLogRegistry::hasSink(const std::ostream& target) const {
    os::Lock lock(_lock);
    return std::any_of(_sinks.begin(), _sinks.end(), [&](const auto& s) { return &s->target() == &target; });
}

void CLogRegistry::emit(std::string_view category, int headerLevel, int endLevel, std::string_view text) {
    os::Lock lock(_lock);
    for (const auto& sink : _sinks) sink->writeMessage(category, headerLevel, endLevel, text);
}

}  // namespace logs
