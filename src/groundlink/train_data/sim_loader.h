#pragma once
/// Decides when the train composition received from the ground goes into the train model: taken over at once when it
/// matches the train and automatic loading is on, only announced to the driver for confirmation otherwise, refused on a
/// slave whose part does not match. It also applies a newly received timetable when the modem input asks for it.
///
/// The loader has no thread: it acts on events of the event server in the raiser's thread (the CANopen receive thread
/// for a new composition, the modem input for the restore check and the timetable, the user-interface task for the
/// driver's menus). `_lock` ("CSimLoader::mxSynchro", recursive) is held by each load step from its first look at the
/// shared store to its last change of the train model, so two steps never interleave; the store's and the train's
/// locks are taken inside it. Popups and the rebuild of limits and curves run after it is released.
#include <atomic>

#include "facades/groundlink.h"
#include "kernel/sync/mutex.h"

namespace groundlink {

class CSimLoader final : public ISimEventListener {
public:
    /// The one loader, built on first use; never null.
    static CSimLoader* instance();

    /// Stays registered until program exit once subscribed.
    CSimLoader() = default;
    CSimLoader(const CSimLoader&) = delete;
    CSimLoader& operator=(const CSimLoader&) = delete;

    /// true registers the loader with the event server (once), false unregisters it.
    void subscribe(bool on);
    /// Handles events 20 and 22 to 28; every other code is ignored.
    void onSimEvent(int event) override;

private:
    void onScheduleAutoUpdate();
    bool checkConditionsLoadTrain();
    bool noteCoachesReceived();
    bool noteInfoReceived();
    void tryLoadCoaches();
    void loadCoaches();
    void checkRestoreTrainSim(bool restore);
    void tryLoadCoachesOrGeneralParam();
    bool loadIntoTrain();
    void messageAboutAutoLoad();
    void loadForSlave();

    mutable os::CMutex _lock{"CSimLoader::mxSynchro"};
    /// The driver is in the confirmation menu of the train parameters (between events 26 and 27). Written by the
    /// user-interface task, read by the CANopen receive thread.
    std::atomic<bool> _inConfirmMenu{false};
};

}  // namespace groundlink
