#pragma once
/// Which section of the two-section locomotive the system works from, as the cartridge unit reports it: 1, 2, or -1
/// while undefined (any other reported value is kept as it comes and counts as no section). The unit drivers take
/// only the records of the section in use.
///
/// Written by the cartridge unit's thread, read by any; each value has a lock of its own, held for one access.
#include <cstdint>
#include <limits>

#include "kernel/sync/mutex.h"

namespace driver {

/// A listener of the cartridge unit's section reports.
class ISectionListener {
public:
    virtual ~ISectionListener() = default;
    /// @param section  1, 2, or -1 when no cartridge is seen
    virtual void setSection(int section) = 0;
};

class SectionState final : public ISectionListener {
public:
    static constexpr int kUndefined = -1;

    static SectionState& instance();

    /// Stores the report; a change from one defined section to the other raises `SectionChanged`, also when
    /// undefined reports lie between.
    void setSection(int section) override;
    int getSection() const;
    bool isSection(int section) const { return getSection() == section; }
    /// Program time of the last change of the section, s; minus infinity before any.
    double getChangeTime() const;

private:
    mutable os::CMutex _sectionLock{"SectionState::section"};
    mutable os::CMutex _lastLock{"SectionState::lastDefined"};
    mutable os::CMutex _timeLock{"SectionState::changeTime"};
    int _section = kUndefined;
    int _lastDefined = kUndefined;
    double _changeTime = -std::numeric_limits<double>::infinity();
};

/// The section queries with the train emulator's substitutes: defined, section 1, no change time while it runs.
bool isSectionDefined();
double getSectionChangeTime();

}  // namespace driver
