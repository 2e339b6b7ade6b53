#pragma once
/// What the construction of a route needs of the speed-limit state: the dynamic list and the merge on a route that is
/// not yet current. Both expect the caller to hold the integrator's lock and then "Vlims".
#include <vector>

#include "storage/records/dyn_vel_lim.h"
#include "storage/route/work_devision.h"

namespace storage::vlims::detail {

std::vector<DinamicVelLimElem>& dynamicListLocked();
/// Rebuilds the limits of `current` (permanent limits for the own train, recorder copy from `source`, main and full
/// lists) and, when the train's category changed, the railway-object table. With `trackLimits` the all-permanent set
/// is first replaced by that one.
void mergeLocked(CWorkDevision& current, CWorkDevision& source, const CVelLimArray* trackLimits);
/// Tells the change listeners; call with no lock held.
void notifyMerged();

}  // namespace storage::vlims::detail

namespace storage::vlims::detail {
/// The dynamic list becomes `read`, followed by the limits of kinds 0 to 3 it held (those stay with the train).
void replaceDynamicKeepingKinds0to3(const std::vector<DinamicVelLimElem>& read);
}  // namespace storage::vlims::detail
