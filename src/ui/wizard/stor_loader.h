#pragma once
/// The route loader: reads the route that the driver chose (in the start-up wizard, in a menu, or the master's route
/// on a slave) on a thread of its own, so that the user-interface task stays responsive while the route database is
/// read. Two events tell the waiters how the last load ended: "evStorageLoadingFinished" (loaded, failed or refused;
/// the start sequence goes on) and "evStorageLoadingCanceled" (the driver may choose again).
///
/// `load` comes from the user-interface task, the step runs on the loader's thread; `_lock` guards the item, the
/// record flag and the busy flag, the events synchronise themselves.
#include <atomic>

#include "facades/storage.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace ui {

class StorLoader : public Process {
public:
    static constexpr int kPriority = -2;
    static constexpr std::uint32_t kStackSize = 0x28000;  // bytes

    /// The one loader, built on first use.
    static StorLoader& instance();
    ~StorLoader() override;

    /// Starts loading a route. Ignored while a load is under way, so that the route being recorded is always the
    /// one being loaded. @param record  write the route into the restart record  @return whether the load was started
    bool load(const storage::RouteListItem& item, bool record);
    bool isBusy() const { return _busy.load(); }
    /// Waits without limit until a load has finished.
    void waitFinished() { _finished.wait(); }
    bool isFinished() { return _finished.test(); }
    bool isCanceled() { return _canceled.test(); }
    /// The last load that finished read its route (it was neither refused nor failed).
    bool succeeded() const { return _succeeded.load(); }
    /// Whether `load` has ever started the loader.
    bool wasStarted() const { return _started.load(); }

    os::CEvent& finishedEvent() { return _finished; }
    os::CEvent& canceledEvent() { return _canceled; }

protected:
    void code() override;

private:
    StorLoader();
    /// Steps 2-7 of a load. @return false when the load was refused
    bool _load(const storage::RouteListItem& item, bool record);

    os::CMutex _lock{"StorLoader"};
    storage::RouteListItem _item;
    bool _record = false;
    std::atomic<bool> _busy{false};
    std::atomic<bool> _started{false};
    std::atomic<bool> _succeeded{false};
    os::CEvent _finished{false, "evStorageLoadingFinished"};
    os::CEvent _canceled{false, "evStorageLoadingCanceled"};
};

}  // namespace ui
