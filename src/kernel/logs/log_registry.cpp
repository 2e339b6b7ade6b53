#include "kernel/logs/log_registry.h"

#include <algorithm>

#include "kernel/sync/lock.h"

namespace logs {

void CLogSink::writeMessage(std::string_view category, int headerLevel, int endLevel, std::string_view text) {
    if (!text.empty()) {
        _beginColour(headerLevel);
        _writeTag(category);
        _writePrefix(headerLevel);
        _target << text;
    }
    _endColour(endLevel);
    _target << '\n';
    _target.flush();
}

void CLogSink::_beginColour(int level) {
    if (_colour) _target << levelColour(level);
}

void CLogSink::_writeTag(std::string_view category) {
    if (!category.empty()) _target << '[' << category << "] ";
}

void CLogSink::_writePrefix(int level) {
    _target << levelPrefix(level);
}

void CLogSink::_endColour(int level) {
    if (_colour && level != Info) _target << kColourReset;
}

CLogRegistry& CLogRegistry::instance() {
    // Never destroyed: threads may log until the program ends.
    static auto* registry = new CLogRegistry;
    return *registry;
}

CLogRegistry::CLogRegistry() {
    for (int c = 0; c < kCategoryCount; ++c) _streams[static_cast<std::size_t>(c)] = std::make_unique<CLogStream>(c);
}

CLogStream& CLogRegistry::stream(int category) {
    if (category < 0 || category >= kCategoryCount) return _nowhere;
    return *_streams[static_cast<std::size_t>(category)];
}

void CLogRegistry::addSink(std::ostream& target, bool colour) {
    os::Lock lock(_lock);
    const bool attached =
        std::any_of(_sinks.begin(), _sinks.end(), [&](const auto& s) { return &s->target() == &target; });
    if (!attached) _sinks.push_back(std::make_unique<CLogSink>(target, colour));
}

void CLogRegistry::removeSink(std::ostream& target) {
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
