#pragma once
/// The files that bring the route database back to its state after a restart or a route change: the cache of the
/// dynamic (temporary) speed limits of each route, written by the delayed writer 5 s after the last change and read
/// at each construction, and the route cache in which routes received from the other locomotive are kept in their
/// binary form.
///
/// Both are written whole to a temporary file that replaces the old one only when complete, so a failed write never
/// leaves a short or empty file behind. A damaged limit cache yields the complete limits before the damage.
/// The limit cache is written and read under the integrator's lock and "Vlims"; the route cache has no lock (the
/// route transfer's thread alone uses it).
#include <iosfwd>
#include <string>
#include <vector>

#include "facades/storage.h"
#include "storage/records/dyn_vel_lim.h"
#include "storage/route/loaded_route_id.h"
#include "storage/route/work_devision.h"

namespace storage {

namespace vlims {

/// The cache file of the current route: "_dvld.swp" (types 0 and 3, no route), "_dvl<route>.swp" (type 1), "_dvls"
/// + the route name made safe for a file name + ".swp" (type 2), in the data directory. "Invalid route database
/// type" for another type.
std::string getDynVlimsCacheName();
std::string getDynVlimsCacheName(const LoadedRouteId& id, const std::string& routeName);

/// Writes the cache of the current route now; a failure is noted as every kept file's is. @return false when the
/// file could not be written
bool saveDynVlimsNow();
/// Writes a queued save now, under the route that is current at the call; nothing when none is pending. One the disk
/// refuses is owed: the list as it stood, written to that route's file once the disk takes it.
void flushPendingDynVlimsSave();
/// Removes the driver's limits (every kind but 0 to 3) and merges, leaving the file with what the driver had: a save
/// still queued for his last change is written first, and none is left to write the emptied list. One the disk
/// refuses stays owed, the list as it stood before the removal, and is tried again until it is written. Until the
/// next change the file brings them all back. @return false when the disk refused what is owed to this route's file
bool removeDriversDynVlims();
/// Replaces the dynamic list by the current route's cache as kept (keeping kinds 0 to 3) and merges. @return false
/// when the file does not open and nothing is owed for it
bool loadDynVlimsCache();
/// Reads a cache file's complete limits into `out`. @return false when the file does not open
bool readDynVlimsCache(const std::string& fileName, std::vector<DinamicVelLimElem>& out);
/// As `readDynVlimsCache`, but a list the disk refused and that is still owed to the file is read in its place: what
/// the file holds once the disk takes it, so that the limits in memory and on disk agree. The caller holds both limit
/// locks.
bool readDynVlimsAsKept(const std::string& fileName, std::vector<DinamicVelLimElem>& out);

/// The text form: begin km, end km, begin (m), end (m), begin picket, end picket, speed (km/h), each followed by a
/// tab; the three reals with six significant digits and a three-digit exponent from 1e6 up.
void writeDynVlim(std::ostream& os, const DinamicVelLimElem& limit);
/// The count, a line end, then one line per limit.
void writeDynVlims(std::ostream& os, const std::vector<DinamicVelLimElem>& limits);
/// @return false, with `limit` unchanged, when the seven fields cannot all be read
bool readDynVlim(std::istream& is, DinamicVelLimElem& limit);
/// The count and the limits after it, up to the first that cannot be read whole; nothing is reserved from the count.
std::vector<DinamicVelLimElem> readDynVlims(std::istream& is);

}  // namespace vlims

/// Stores a route received from the other locomotive under its key; nothing for keys without a file name or with
/// less than 512 KiB free. "length!" when the route needs more than 128 KiB in binary form (the file stays as it was).
void saveRouteToCache(LoadedRouteId key, const CWorkDevision& route);
/// Reads a cached route into `route`. @return false (and `route` emptied) when there is none or it cannot be read
bool loadRouteFromCache(LoadedRouteId key, CWorkDevision& route);

}  // namespace storage
