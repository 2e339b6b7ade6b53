#pragma once
/// The system broken on purpose, for the campaign's own tests (`Breakage`): each breakage makes one invariant break,
/// `kBreakAfter` s into the driving, or takes from the driver what the system would tell him, so that a judge that
/// could never fail shows as such. Runs in the faulted run's thread.
#include "host/faults/trip_state.h"
#include "host/trace.h"

namespace host::faults {

class Breakages {
public:
    explicit Breakages(TripState& trip) : _trip(trip) {}
    /// At each step, before anything else of it.
    void everyStep(const TraceSample& s);
    /// The restored train, standing at the driving screen's start request, moved away from the recorded metre.
    void moveTheRestoredTrain(const TraceSample& s);
    /// Just before a power cut: the restart record half written in place.
    void atThePowerCut();

private:
    /// The train itself: over the limit, held, its speed no number, or under virtual coupling put into the rear of
    /// the train ahead.
    void _breakTheTrain(const TraceSample& s);
    /// The system: its commands, its process, its memory.
    void _breakTheSystem();
    /// The breakages of the storage's reports and their popups.
    void _breakTheReports();
    /// The popup of failed writes shown again, once each time it comes, for its whole life of old.
    void _holdWriteFailurePopup();
    /// Closes the popup on the screen when its caption is the one given.
    void _closePopup(std::string_view caption);

    TripState& _trip;
    bool _moveDone = false;          ///< the restored train has been moved
    double _lastBreak = 0.0;         ///< program s, of the coupling's
    int _sink = 0;                   ///< what the sanitizers' breakage read
    bool _writeFailureHeld = false;  ///< the popup of failed writes on the screen was shown again
};

}  // namespace host::faults
