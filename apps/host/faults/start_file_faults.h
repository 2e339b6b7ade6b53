#pragma once
/// The faults of the files that the start reads: one cut short or overwritten just before a power cut, or one that
/// cannot be read at the start after a power cut (the campaign makes it the next run's, `RunPlan`). Watches the
/// start: the settings' copy it read, and whether the start screen named the file in fault. Runs in the faulted
/// run's thread (fault_kind.h).
#include <optional>
#include <string>

#include "host/faults/fault_kind.h"
#include "host/faults/storage_faults.h"

namespace host::faults {

class StartFileFaults : public FaultKind {
public:
    StartFileFaults(TripState& trip, StorageFaults& storage) : _trip(trip), _storage(storage) {}
    bool takes(const Fault& fault) const override;
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    /// Before automatic driving starts: the copy of the settings the start read, and the start screen's naming of the
    /// damaged start file.
    void watch(const TraceSample& s) override;

    /// The start file damaged before this run's start, or unreadable at it.
    std::optional<std::string> fileInFault() const;
    /// "damaged" or "unreadable"
    const char* how() const { return _trip.plan.damagedFile ? "damaged" : "unreadable"; }
    /// The start screen named the file in fault.
    bool damageTold() const { return _damageTold; }
    /// The settings' current copy when the start screen showed.
    std::optional<int> copyAtStart() const { return _copyAtStart; }
    /// A start file in fault without which the driver cannot go on, and what told him: without its route database
    /// the system drives nothing, and a language table that gives no texts leaves screens that he cannot read. He
    /// was told where the start screen named the file, or where the start stopped on the system's own error.
    /// @return "FILE damaged, the driver told: ..." when so; none otherwise
    std::optional<std::string> endedByTheFault() const;

private:
    void _damage(const Fault& f);

    TripState& _trip;
    StorageFaults& _storage;
    bool _damageTold = false;
    std::optional<int> _copyAtStart;
};

}  // namespace host::faults
