#pragma once
/// The kernel's own settings: the driver's table number, the train number, the locomotive's number, section and
/// type, each held under its own lock and mirrored into the main settings file (sections "Trail" and "Loco"); the
/// EKS-controller flag; the setting of the clock's time of day at start-up; and `setCoord`, the one entry that moves
/// the train coordinate and keeps the route database, the emulator and the controller in step with a jump.
#include "kernel/sync/event.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"

namespace kernel {

/// A value with its own lock, read and written whole.
template <class T>
class LockedValue {
public:
    explicit LockedValue(T initial = T{}) : _value(initial) {}
    T get() const {
        os::Lock lock(_lock);
        return _value;
    }
    void set(T value) {
        os::Lock lock(_lock);
        _value = value;
    }

private:
    mutable os::CMutex _lock;
    T _value;
};

int getTableNumber();
int getTrainNumber();
int getLocoNumber();
int getSectNumber();
int getLocoType();

/// Each setter stores a changed value and writes it into the main settings table (in memory; saving the file is
/// the caller's `saveSettingsDelayed`). Setting the value it already has does nothing.
void setTableNumber(int value);
void setTrainNumber(int value);
void setLocoNumber(int value);
void setSectNumber(int value);
void setLocoType(int value);

/// Set while the table number (the train number) last came from the equipment; the entry screens then refuse the
/// driver's number. The driver layer sets and clears them.
LockedValue<bool>& tableNumberFromKlub();
LockedValue<bool>& trainNumberFromKlub();

/// The EKS controller is enabled (key "eks" of section "controller").
void setEksController(bool on);
bool isEksController();

/// Reads the five numbers and the EKS-controller flag from the main settings, without writing them back.
void loadSettings();

/// Sets the clock's time of day (12:00:00 with the EKS controller, else the computer's local time) and starts the
/// program clock.
void initBortTimer();
/// Sets the clock's time of day again, as `initBortTimer` does, while the clock runs on.
void syncDayTime();

/// Moves the train coordinate to x, m: the speed sensor first, then `onCoordChanged`.
/// @param inform  passed to the speed sensor, which tells its listeners
void setCoord(double x, bool inform);
/// The reactions to a coordinate change from xOld to x, m: the operating speed-limit window, the railway objects
/// between the two, the emulator and the controller.
void onCoordChanged(double x, double xOld);

}  // namespace kernel
