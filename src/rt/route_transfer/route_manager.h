#pragma once
/// The slave's remote route manager: it compares the own route with the master's and, when they differ and the route
/// names agree, brings the master's route onto this locomotive in the background (from the own on-board database
/// when it holds it, otherwise by the route-database transfer), waits for a safe moment and makes it current. When
/// the names differ it asks the driver to change the route. Its status text and two state words go to the partner
/// state texts, the route-load information and the recorder.
///
/// Threads: the step runs in the task "RtRouteMgr"; the progress reports come from the transfer in that same thread.
/// The route database and the route synchronisation wake it from their threads, the start-up wizard's loader waits
/// for "RRMIdle", the displays read the status under "RRMStatus" and the name under "RRMRouteName". No lock is held
/// while the step waits or a transfer runs.
#include <atomic>
#include <cstdint>
#include <string>

#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "rt/route_transfer/route_database.h"
#include "storage/route/loaded_route_id.h"

namespace storage {
struct RouteListItem;
}

namespace rt {

class CRtRouteMgr final : public LoopProcess, public IRTDbLoadProgress {
public:
    static constexpr double kWorkModePoll = 10.0;           ///< s between the looks at the work mode
    static constexpr double kSwitchPoll = 1.0;              ///< s between the checks while a switch is not allowed
    static constexpr double kSwitchConfirm = 60.0;          ///< s a switch must stay allowed after waiting
    static constexpr double kPopupRepeat = 30.0;            ///< s between the popups "Смените маршрут!"
    static constexpr double kMinRunningSpeed = 30.0 / 3.6;  ///< m/s: the lowest speed at which a switch may run
    static constexpr double kMaxRunningAccel = 0.04;        ///< m/s²
    static constexpr int kRouteIdParam = 176;

    /// State word 1 of the status, which the route-load information reports to the master; word 2 is the
    /// percentage while the partner's route is brought over, else 0.
    enum State : std::int32_t {
        kIdle = 0,            ///< nothing in progress
        kComparingNames = 1,  ///< the route names are being compared with the partner's
        kNamesDiffer = 2,     ///< the driver must change the route
        kBringingRoute = 3,   ///< the partner's route is being brought onto this locomotive
    };

    static CRtRouteMgr& instance();

    /// Starts the task (on a slave); nothing while it runs.
    void startTask() override;
    /// Asks the task to stop, wakes its waits and a running transfer, and joins it; nothing when it does not run.
    void shutdown();

    void onLocalRouteChanged() { _routeChanged.set(); }
    void onRemoteRouteChanged() { _routeChanged.set(); }
    /// The two state words (read without the lock).
    void getState(std::int32_t& state, std::int32_t& detail) const;
    std::string getStatusText();
    std::string getRemoteRouteName();
    /// Stores the partner's route name and writes it to "RT"/"RemoteRouteName" (saved later).
    void setRemoteRouteName(const std::string& name);
    /// Reads "RT"/"RemoteRouteName"; once at start, before the task runs.
    void loadRemoteRouteName();
    /// Waits until the manager is idle. The wizard's loader calls it after marking itself busy: the manager's waits
    /// end at once and the step gives way to the driver's choice.
    void waitIdle();
    void setStatus(const std::string& text, std::int32_t state, std::int32_t detail);

    bool onLoadProgress(double fraction) override;
    /// Equal after every blank and tab is removed and the letters are lower-cased (Cyrillic included).
    static bool isSameRouteName(const std::string& a, const std::string& b);
    /// The pneumatic brake is running and the train stands, drives by hand, or runs steadily at 30 km/h or more.
    static bool canSwitchRoute();

protected:
    void code() override;

private:
    CRtRouteMgr();
    /// Waits, checking every 10 s, until the connection is in the work mode and the partner's route identity is no
    /// longer awaited. @return false when the wizard's loader became busy or the task is asked to stop
    bool _waitWorkMode();
    /// The step ends when the wizard's loader is busy (the driver chose a route) or the task is to stop.
    bool _mustQuit();
    /// `_mustQuit`, logged as the background load given up for the driver's route choice.
    bool _cancelledByRouteChoice();
    /// The step after the name check: the partner's route from the own database or from the partner.
    void _fromOwnDatabase(const storage::RouteListItem& item);
    void _fromPartner(const storage::LoadedRouteId& own);
    bool _waitForSwitch(const storage::LoadedRouteId& expected);
    /// The two checks while waiting for a switch. @return false (logged) when the switch must not happen
    bool _switchStillWanted(const storage::LoadedRouteId& expected);

    os::CEvent _routeChanged{false, "RRMRouteChanged"};
    os::CMutex _statusLock{"RRMStatus"};
    std::string _statusText;
    std::atomic<std::int32_t> _state{0};
    std::atomic<std::int32_t> _detail{0};
    os::CMutex _nameLock{"RRMRouteName"};
    std::string _remoteName;
    storage::LoadedRouteId _remoteId;  // the step's thread alone
    std::atomic<bool> _nameRequest{false};
    os::CEvent _idle{true, "RRMIdle"};
    os::CEvent _stopping{false, "RRMStop"};
    /// Ends the step's timed waits: set at the stop and when the wizard's loader waits for the manager; reset when
    /// a step begins.
    os::CEvent _interrupt{false, "RRMInterrupt"};
};

}  // namespace rt
