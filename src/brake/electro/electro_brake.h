#pragma once
/// The process that runs the locomotive's electric brake under automatic driving. The brake director hands it a brake
/// command and later asks it to stop; while active, the process repeats one step of its regime at the regime's pace.
/// This class owns the thread, the activity, the copy of the command and the target speed `vst` that the electric
/// brake is to hold, with the forecasts that compute it; the regime (the recuperation controller) decides what is done
/// with the target on the locomotive.
///
/// It also answers the director and the pneumatic logic: may the electric brake take a command (`isApplicable`), is
/// it alone enough to stay under the braking curve (`isEnoughForBraking`), will coasting alone bring the train under
/// the target (`prohodimPodVxNaVybege`), and does the brake hold the train clearly below its target (`isBelowTarget`).
///
/// Threads: its own runs the steps, `calcVst` and `isRelaxable`; the director's calls `operate`, `resume`, `stop` and
/// the questions; screens and the recorder read `isActive`, `shownVst`, `stateText`, `stateCode`. `_lock`
/// (re-entrant) guards the command, the stop request, the setting and resetting of the activity and `vst`.
#include <atomic>
#include <string>

#include "brake/director/brake_inputs.h"
#include "facades/brake.h"
#include "kernel/process/process.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"

namespace brake {

class ElectroBrake : public LoopProcess {
public:
    explicit ElectroBrake(BrakeInputs& in);
    ~ElectroBrake() override;

    /// Starts or refreshes the regime with a command, only while the traction device is free. @return true
    virtual bool operate(const command& cmd);
    virtual std::string stateText() = 0;
    virtual std::string name() = 0;
    /// The regime still waits for or assembles its scheme.
    virtual bool isAssembling() = 0;
    virtual int stateCode() = 0;
    /// s between two steps of the regime.
    virtual double period() = 0;

    /// Activates the regime again while the traction device is free.
    void resume();
    /// @param now  true ends the regime at once; false asks the thread to end it through `finish`
    void stop(bool now);
    bool isActive();

    /// The electric brake may take the command.
    bool isApplicable(const command& cmd);
    /// The electric brake alone keeps the train under the braking curve from a point up to xDest, m.
    bool isEnoughForBraking(Point from, double xDest);
    /// Coasting alone brings the train under the command's target, so no electric braking is needed.
    bool prohodimPodVxNaVybege(const command& cmd);
    /// Computes, stores and returns the target speed, m/s.
    double calcVst();
    /// The target may follow the limit instead of the command.
    bool isRelaxable();
    /// The target shown to the driver, m/s.
    double shownVst();
    /// The train runs clearly below the target of the running braking: the brake holds it back harder than the
    /// grade pushes it, even at the force it gives now.
    bool isBelowTarget();
    /// A popup with the regime's state text as caption.
    void popup(const std::string& text);

    /// Stops the thread and joins it.
    void stopThread();

    std::atomic<double> ptTime{0.0};      ///< s, the look-ahead of the pre-braking, set by the regime
    std::atomic<bool> finishSeen{false};  ///< the last finish test held
    std::atomic<bool> relaxed{false};     ///< set by the regime; shown target follows the command

protected:
    using LoopProcess::onStart;
    void code() override;
    /// Hook at each `operate`. @return true
    virtual bool onStart(const command& cmd);
    /// One step of the regime's ending. @return true when the regime has ended
    virtual bool finish() = 0;
    /// One step of the regime while active.
    virtual void step() = 0;
    virtual bool isPermitted() { return true; }
    /// One step of the active process. @return whether the regime goes on
    virtual bool iterate();
    /// Called when the regime becomes active after being inactive, before the first step.
    virtual void onActivation() {}

    bool isFinished();
    command currentCommand();
    double dV();  ///< m/s, "REOSTAT_deltaSpeed"
    /// The time of day that begins every log line, hours, minutes and seconds.
    std::string _timeOfDay();

    BrakeInputs& _in;

private:
    /// Sets the activity; from inactive the regime starts afresh.
    void _activate();
    double _holdSpeed(Point p, double vt, double tol);
    double _vStabil(Point p, double vt);
    double _limitBySignals(Point p, double vt);
    double _limitAfterRelease(Point p, double vt);
    double _limitBeforeNeutralSection(Point p, double vt);
    bool _isNearLimit();
    void _logTrue(const char* marker, const char* condition);

    os::CEvent _activeEvent{false, "ElectroBrake:active"};
    os::CEvent _wake{false, "ElectroBrake:wake"};  ///< paces the steps; set to stop the thread
    os::CCriticalSection _lock;
    bool _stopRequest = false;
    double _vst;
    bool _holding = false;
    double _heldV = 0.0;  ///< m/s, the target while `_holding`: just under the speed at which the hold began
    command _command;
};

}  // namespace brake
