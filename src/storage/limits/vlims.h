#pragma once
/// The speed limits in force on the current route and the speeds around them: the dynamic (temporary) limits entered
/// by the driver, the host and the cab-signal logic; the operating limit (the lower of the driver's and the safety
/// unit's) with the window of the track in which it applies; the configured maximum and yellow-aspect speeds; the
/// merge that rebuilds the route's full limit list after each change; and the listeners told of every change.
///
/// "Vlims" (storage::vlimsLock) guards the dynamic list and the speeds; it is taken after the integrator's lock, and
/// every function here that takes both takes them in that order. Listeners are called after both are released, in
/// the caller's thread. `getOperatingVLimAt` and `getMaxVLimUnlocked` take no lock and allocate nothing: the
/// integrator calls them in its inner loops while it holds its own lock.
#include <vector>

#include "facades/storage.h"
#include "storage/records/dyn_vel_lim.h"
#include "storage/records/vel_lim.h"

namespace storage {

/// Rebuilds the integrator's curves between two coordinates (m); 0.0 for either end takes the default window, from
/// 1000 m behind the train to 100 km ahead of it (on to the next stopping station when driving by the schedule).
void recalcIntegratorCurves(bool rebuildFirst, double from, double to);

namespace vlims {

/// A limit handed out by value.
struct elem {
    double begin = 0.0;  ///< m
    double end = 0.0;    ///< m
    int type = 0;
    double vel = 0.0;  ///< m/s
    bool found = false;
};

// Speeds, m/s.
double getMaxVLim();
double getMaxVLimUnlocked();
double getOperatingVLim();
double getYellowMaxV();
/// The operating limit strictly inside the window, the route's maximum velocity elsewhere.
double getOperatingVLimAt(double x);
void setOperatingVLim(double v);
/// The safety unit's limit; within 6 s of its last change a value from 5 km/h below to 10 km/h above is ignored.
void setEksKlubVLim(double v);
void updateOperatingVLim();
/// Moves the window to 70 s of travel at the present speed behind and ahead of the train.
void updateOperatingVLimWindow();
/// Accepted when 0 < v ≤ the route's maximum velocity; stored in the settings as km/h.
bool setMaxVLim(double v);
/// 75 km/h under distributed traction, else the route's maximum velocity.
bool resetMaxVLim();
bool setYellowMaxV(double v);

void notifyListeners();
/// Called by the coordinate correction around its removal of the limits of kinds 0 to 3; nothing to do here.
void correctionHook(bool done);

// The dynamic list; each change merges the limits again.
void setDynVlims(const std::vector<DinamicVelLimElem>& limits);
void addDynVlim(const DinamicVelLimElem& limit);
void addDynVlims(const std::vector<DinamicVelLimElem>& limits);
void removeDynVlimsKinds0to3();
void removeDynVlimsOfKind(int kind);
void removeDynVlimsOfKindAndSpeed(int kind, double v);
std::vector<DinamicVelLimElem> getDynVlims();
std::vector<DinamicVelLimElem> getDynVlimsFiltered();
std::vector<DinamicVelLimElem> getDynVlimsKinds0to3();
bool hasDynVlimsOfKinds0to3();
bool hasDynVlimsOfKind(int kind);
bool hasDynVlimsOfKind0();
bool hasDynVlimsOfKind1();

/// Rebuilds the current route's limits: permanent limits for the own train (from the track route's set when asked),
/// the recorder's copy, the main and full lists with the dynamic limits and the train's length.
void mergeVLims(bool takeTrackLimits);

// The current route's limits.
int size();
/// Record i of the full list (capped by the operating limit when asked); an index outside gives the first record.
elem byIndex(int i, bool capped);
/// The index of the first limit of the full list ending at or beyond x; 0 when none or without a route.
int findIndex(double x);
/// The limit holding x, capped; found false when none. Without a route: the zero record with found true.
elem findElem(double x);
/// The nearest limit lying wholly ahead of x.
elem findElemNextToCoord(double x, bool capped);
// As the cartridge records take them: the speeds at x and of the next limit, both capped by the operating limit.
double findElemSpeed(double x);
NextLimit findElemNextToCoord(double x);
/// Records from findIndex(x1) to findIndex(x2); all when x2 is 0.
std::vector<elem> findElemsInRange(double x1, double x2, bool capped);
std::vector<elem> getPermanentList();
std::vector<elem> getMainListInRange(double x1, double x2);
std::vector<elem> getFullListCapped();
std::vector<elem> getRecorderList();
/// The dynamic limits of kinds other than 0 to 3, merged over the route with 200 km/h where none applies.
std::vector<elem> getDynListAsLimits(double x1, double x2);

}  // namespace vlims
}  // namespace storage
