#pragma once
/// Counters that the communication parts keep about their traffic and that the service screens show and reset.
/// Any thread may count while the screens read: every operation runs whole under the table's own lock.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/sync/critical_section.h"

/// A named table of counter groups, each shown in the user-interface modes of its mask, in its display order.
class CStatistics {
public:
    struct Group {
        std::uint8_t modes = 0;  ///< shown when this and the interface's mode have a bit in common
        std::int32_t order = 0;  ///< ascending on the screen
        std::map<std::string, std::int32_t> counters;
    };

    explicit CStatistics(std::string_view name);

    /// Creates the group if needed and sets its order and modes. An order already in use passes to this group; a
    /// group added again under a new order keeps its old order entry too.
    void addGroup(std::string_view group, std::int32_t order, std::uint8_t modes);
    /// The counter's value; 0 for a counter that does not exist (it is not created).
    std::int32_t get(std::string_view group, std::string_view counter) const;
    void set(std::string_view group, std::string_view counter, std::int32_t value);
    /// Adds the step, creating the counter at 0 first.
    void count(std::string_view group, std::string_view counter, std::int32_t step = 1);
    /// Removes every counter of every group; the groups stay.
    void reset();
    std::string getName() const;
    void setName(std::string_view name);

    /// The group names in display order (each order entry once), for the screens.
    std::vector<std::string> groupsInOrder() const;
    /// A copy of one group. Unknown groups throw as `get` does.
    Group group(std::string_view group) const;

private:
    /// Throws kernel::Error "Invalid statistic group name" for a group that is not registered.
    Group& _group(std::string_view name);
    const Group& _group(std::string_view name) const;

    std::string _name;
    std::map<std::string, Group, std::less<>> _groups;
    std::map<std::int32_t, std::string> _order;
    mutable os::CCriticalSection _lock;
};

/// A titled set of named counters, with names that may be redirected to read another counter.
class CCounters {
public:
    explicit CCounters(std::string_view title = {});

    /// Sets the counter of that very name (redirections are not followed), creating it.
    void set(std::string_view name, std::int32_t value);
    /// Through the name's redirection, if any; 0 for a counter that does not exist (it is not created).
    std::int32_t get(std::string_view name) const;
    /// Stores get(name) + step under the name itself, as one step.
    void add(std::string_view name, std::int32_t step = 1);
    void redirect(std::string_view name, std::string_view target);
    /// Every counter back to 0; the counters stay.
    void reset();
    /// "name: value" and a line feed for every counter in name order, flushed after each line.
    void print(std::ostream& out) const;
    std::string getTitle() const;
    void setTitle(std::string_view title);

private:
    std::int32_t _get(std::string_view name) const;

    std::map<std::string, std::int32_t, std::less<>> _counters;
    std::map<std::string, std::string, std::less<>> _redirections;
    mutable os::CCriticalSection _lock;
    std::string _title;
};

std::ostream& operator<<(std::ostream& out, const CCounters& counters);
