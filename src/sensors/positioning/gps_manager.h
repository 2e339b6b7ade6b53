#pragma once
/// Keeps the last satellite fix of the units for everybody who asks, and hands each new fix, on its own thread
/// "GPSManager", to the route-object recording while it records, otherwise to the GPS coordinate correction while
/// that is switched on. Holds the correction's switch.
///
/// The units' threads put fixes; any thread reads them. `_lock` guards the last fix, which is only copied whole;
/// the switch is atomic. The new-fix event is a flag: fixes that come while the thread is busy overwrite each
/// other and only the latest is handled.
#include <atomic>

#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "sensors/positioning/gps_data.h"

namespace sensors {

class GPSManager : public LoopProcess {
public:
    /// The one manager, built and started on first use.
    static GPSManager& instance();

    static void putData(const GPSData& fix);
    /// Copies the last fix into out. @return &out
    static GPSData* getData(GPSData& out);
    /// Stores the switch and the "GpsCorrOn" setting.
    static void setCorrectionOn(bool on);
    static bool isCorrectionOn();

    ~GPSManager() override;

protected:
    GPSManager();
    void code() override;

private:
    void _handleNewData();

    os::CMutex _lock{"mutexAccessGPSData"};
    os::CEvent _newData;
    std::atomic<bool> _correctionOn{false};
    GPSData _last;
};

}  // namespace sensors
