#pragma once
/// The running system through the host interface: keys, screen, clock, the emulated train and the values of the
/// status line. Any host thread; the library locks its own objects.
#include <optional>
#include <string>

#include "host/cab.h"
#include "host/timetable.h"
#include "host/trace.h"
#include "kelvo/kelvo.h"

namespace host {

class LibraryCab : public Cab {
public:
    virtual ~LibraryCab() = default;
    void postKey(ui::Key key) override;
    void advance(double seconds) override;
    double time() override;
    double x() override;
    double v() override;
    double traction() override;
    std::optional<double> stationAhead(double x) override;
    std::array<std::string, kScreenRows> screen() override;
    /// The library's exports do not tell the sounds: none.
    std::vector<std::uint16_t> sounds() override { return {}; }
    void connectDevices(bool on) override;

    /// Both planes of the screen image (characters and attributes).
    driver::CabScreen screenImage();
    /// The train's state now as the host functions give it: time, coordinate, speed and forces.
    TraceSample sample();
    /// The nearest station of the route at or ahead of x, with its timetable; none without one. Its name is the
    /// system's record of it, without blanks.
    virtual std::optional<StationAhead> stationInfoAhead(double x);
    /// The name of the main controller's state, UTF-8.
    std::string controllerState();
    /// The traction process's last command as the driver sees it, UTF-8.
    std::string tractionText();
    /// The braking director's state as its text gives it ("отпуск 36!"), UTF-8.
    std::string brakesText();
    /// The newest message of the cab unit's message frame; none before the first.
    std::optional<CabMessage> latestMessage();
    /// The own train's mass, coaches and length.
    TrainSummary train();
    double trainMass() override { return train().mass; }
};

/// The cab of a host on the simulated-time archive, which also hears the sound messages: the simulated speaker
/// records every sound file played. Needs the library's internal symbols, as `tripSample` does.
class TailUnitRig;

class SimulatedCab : public LibraryCab {
public:
    std::vector<std::uint16_t> sounds() override;
    /// The train's tail unit (kelvo-sim's rig), or none; not owned, outlives the cab's use of it.
    void setTailUnit(TailUnitRig* tail) { _tail = tail; }
    std::optional<std::string> setTailUnitAnswering(bool on) override;
    std::optional<int> tailUnitValve() override;
    std::optional<double> stopLimitAhead(double x) override;
    bool automatic() override;
    std::optional<double> gradeAt(double x) override;
    /// The station named as the route has it, blanks and all.
    std::optional<StationAhead> stationInfoAhead(double x) override;
    /// The menu tree of the user interface, read while its task waits for its next key (on simulated time no other
    /// task runs meanwhile).
    std::optional<std::vector<MenuLine>> menuLines() override;
    std::string menuTitle() override;
    std::vector<std::pair<int, MenuLine>> keyScreens(bool function) override;
    void pointAt(std::size_t line) override;
    std::uintptr_t shownScreen() override;
    bool showScreen(std::uintptr_t screen) override;

private:
    TailUnitRig* _tail = nullptr;
};

/// The train's state now with what the subsystems' own queries add (automatic driving on, the limit in force, the
/// gradient).
/// Needs the library's internal symbols: a host on the simulated-time archive only.
TraceSample tripSample(LibraryCab& cab);
/// A sample of time, coordinate, speed and forces with the rest added. The same restriction.
TraceSample onTheRoute(TraceSample sample);
/// Per mille, positive uphill: the route's gradient at x m as the route gives it; none without a route or beyond
/// its profile. The same restriction.
std::optional<double> tripGradeAt(double x);
/// m/s, the limit in force now at x m, as a sample has it; none without a route or beyond its limits. The same
/// restriction.
std::optional<double> tripLimitAt(double x);
/// m that the system's own forecast of a service braking from (x m, v m/s) needs to come down to vEnd m/s (or
/// runs in the longest braking it forecasts). The same restriction.
double tripBrakingDistance(double x, double v, double vEnd);
/// s of the day of the program clock. The same restriction.
double tripDayTime();
/// Where the system took the own train from. The same restriction.
TrainSummary::Source tripTrainSource();
/// Why the system refused the own train's file, if it did. The same restriction.
std::optional<TrainSummary::Refusal> tripTrainRefusal();
/// Whether the route's timetable has its start, the departure from the first station: the controller sets it when
/// the train leaves by the timetable, a slave never does. The same restriction.
bool tripTimetableStarted();
/// Whether this locomotive is the slave of a distributed-traction train. The same restriction.
bool tripOnASlave();

/// Starts the system in the calling process (`newObject`, the screen lock, `start`) and shuts it down again with
/// `destroy_kelvo` and `stop`, in that order, when it goes: `stop` alone would wait for ever. The working directory
/// must already be the installation's program folder.
class RunningSystem {
public:
    RunningSystem();
    ~RunningSystem();
    RunningSystem(const RunningSystem&) = delete;
    RunningSystem& operator=(const RunningSystem&) = delete;

private:
    kelvo::IKelvo* _system;
};

}  // namespace host
