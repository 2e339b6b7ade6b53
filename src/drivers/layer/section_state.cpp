/*
 * Takes the section reports through `setSection` and answers the layer's queries from the stored
 * values, or with fixed answers while the train emulator runs. A report updates the current
 * section, then the last defined one, then the change time, each under its own lock. A reader can
 * therefore see the new section together with the old time.
 */
#include "drivers/layer/section_state.h"

#include <limits>

#include "drivers/layer/event_hub.h"
#include "facades/drivers.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace driver {
namespace {
constexpr double kNever = -std::numeric_limits<double>::infinity();

bool isDefinedSection(int section) {
    return section == 1 || section == 2;
}
}  // namespace

SectionState& SectionState::instance() {
    static SectionState state;
    return state;
}

void SectionState::setSection(int section) {
    int old;
    {
        os::Lock lock(_sectionLock);
        old = _section;
        _section = section;
    }
    if (isDefinedSection(section)) {
        bool changed;
        {
            os::Lock lock(_lastLock);
            // The reports 1, -1, 2 give a change, because -1 leaves `_lastDefined` at 1; the first
            // defined report gives none.
            changed = _lastDefined != kUndefined && _lastDefined != section;
            _lastDefined = section;
        }
        // Raised with no lock held, so the handling of the event may query the section.
        if (changed) raiseCriticalError(DriverEvent::SectionChanged, {});
    }
    // Unlike the event, the time also follows changes to and from undefined; a repeated report
    // keeps it.
    if (section != old) {
        os::Lock lock(_timeLock);
        _changeTime = os::time();
    }
}

int SectionState::getSection() const {
    os::Lock lock(_sectionLock);
    return _section;
}

double SectionState::getChangeTime() const {
    os::Lock lock(_timeLock);
    return _changeTime;
}

bool isSectionDefined() {
    return TrainEmu::isActive() || SectionState::instance().getSection() != SectionState::kUndefined;
}

int getActiveSection() {
    if (TrainEmu::isActive()) return 1;
    const int section = SectionState::instance().getSection();
    // 0 stands both for undefined and for a reported value other than 1 or 2.
    return isDefinedSection(section) ? section : 0;
}

double getSectionChangeTime() {
    return TrainEmu::isActive() ? kNever : SectionState::instance().getChangeTime();
}

}  // namespace driver
