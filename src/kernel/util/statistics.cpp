#include "kernel/util/statistics.h"

#include <ostream>

#include "kernel/error.h"
#include "kernel/sync/lock.h"

CStatistics::CStatistics(std::string_view name) : _name(name) {}

CStatistics::Group& CStatistics::_group(std::string_view name) {
    const auto it = _groups.find(name);
    if (it == _groups.end()) throw kernel::Error("Invalid statistic group name");
    return it->second;
}

const CStatistics::Group& CStatistics::_group(std::string_view name) const {
    return const_cast<CStatistics*>(this)->_group(name);
}

void CStatistics::addGroup(std::string_view name, std::int32_t order, std::uint8_t modes) {
    os::Lock lock(_lock);
    auto& g = _groups[std::string(name)];
    g.order = order;
    g.modes = modes;
    _order[order] = std::string(name);
}

std::int32_t CStatistics::get(std::string_view group, std::string_view counter) const {
    os::Lock lock(_lock);
    const auto& counters = _group(group).counters;
    const auto it = counters.find(std::string(counter));
    return it == counters.end() ? 0 : it->second;
}

void CStatistics::set(std::string_view group, std::string_view counter, std::int32_t value) {
    os::Lock lock(_lock);
    _group(group).counters[std::string(counter)] = value;
}

void CStatistics::count(std::string_view group, std::string_view counter, std::int32_t step) {
    os::Lock lock(_lock);
    auto& value = _group(group).counters[std::string(counter)];
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(step));  // wraps
}

void CStatistics::reset() {
    os::Lock lock(_lock);
    for (auto& [name, g] : _groups) g.counters.clear();
}

std::string CStatistics::getName() const {
    os::Lock lock(_lock);
    return _name;
}

void CStatistics::setName(std::string_view name) {
    os::Lock lock(_lock);
    _name = name;
}

std::vector<std::string> CStatistics::groupsInOrder() const {
    os::Lock lock(_lock);
    std::vector<std::string> names;
    for (const auto& [order, name] : _order) names.push_back(name);
    return names;
}

CStatistics::Group CStatistics::group(std::string_view name) const {
    os::Lock lock(_lock);
    return _group(name);
}

CCounters::CCounters(std::string_view title) : _title(title) {}

void CCounters::set(std::string_view name, std::int32_t value) {
    os::Lock lock(_lock);
    _counters[std::string(name)] = value;
}

std::int32_t CCounters::_get(std::string_view name) const {
    std::string_view target = name;
    if (const auto r = _redirections.find(name); r != _redirections.end()) target = r->second;
    const auto it = _counters.find(target);
    return it == _counters.end() ? 0 : it->second;
}

std::int32_t CCounters::get(std::string_view name) const {
    os::Lock lock(_lock);
    return _get(name);
}

void CCounters::add(std::string_view name, std::int32_t step) {
    os::Lock lock(_lock);
    const auto sum = static_cast<std::uint32_t>(_get(name)) + static_cast<std::uint32_t>(step);  // wraps
    _counters[std::string(name)] = static_cast<std::int32_t>(sum);
}

void CCounters::redirect(std::string_view name, std::string_view target) {
    os::Lock lock(_lock);
    _redirections[std::string(name)] = std::string(target);
}

void CCounters::reset() {
    os::Lock lock(_lock);
    for (auto& [name, value] : _counters) value = 0;
}

void CCounters::print(std::ostream& out) const {
    os::Lock lock(_lock);
    for (const auto& [name, value] : _counters) out << name << ": " << value << '\n' << std::flush;
}

std::string CCounters::getTitle() const {
    os::Lock lock(_lock);
    return _title;
}

void CCounters::setTitle(std::string_view title) {
    os::Lock lock(_lock);
    _title = title;
}

std::ostream& operator<<(std::ostream& out, const CCounters& counters) {
    counters.print(out);
    return out;
}
