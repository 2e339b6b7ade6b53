#pragma once
/// Reads what the record kinds carry from the parts of the system, each value through its owner's locked getter. The
/// registrator's thread; the motion record's reader holds the regime map's lock while it reads.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "recorder/trip_records/coupling_records.h"
#include "recorder/trip_records/identity_records.h"
#include "recorder/trip_records/motion_record.h"
#include "recorder/trip_records/series_records.h"
#include "recorder/trip_records/text_records.h"
#include "recorder/trip_records/unit_records.h"

namespace recorder::sources {

IdentityValues identity();
storage::LoadedRouteId routeId();
std::string routeName();
/// @param coordinateSet  the registrator's flag, read and cleared
MotionValues motion(std::atomic<bool>& coordinateSet);
StationValues stationBehind();
double firstDeparture();
PositionValues position();
std::optional<DriverValues> driver();
std::optional<KlubValues> klub();
GroundLinkValues groundLink();
int scheduleRequestNumber();
std::array<int, 4> version();
std::string softwareIdentifier();

/// The tail unit is in use: distributed traction off, braking with the unit switched on and a unit current.
bool isTailUnitInUse();
/// Fills the unit's fields of a tail-unit record; nothing without a unit.
void fillTailUnit(std::span<std::uint8_t> payload);
int collectRouteObjects(std::uint8_t* bytes);

std::vector<CoachEntry> coaches();
int coachCount();
std::vector<LimitEntry> dynamicLimits();
std::vector<ScheduleStation> receivedSchedule();
std::vector<GroundCoach> receivedCoaches();

/// The distributed-traction and virtual-coupling values, without the command block and the counts that the
/// registrator adds from its queues.
int syncroState();
DistributedTractionValues distributedTraction(int syncro);
CouplingStateValues couplingState(int syncro);
RadioLinkValues radioLink();

}  // namespace recorder::sources
