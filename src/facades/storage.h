#pragma once
/// What the kernel asks of the route database when the train's coordinate jumps. Both take the route database's own
/// locks; any thread may call.
namespace storage {

/// m/s, the route's maximum velocity; 25 m/s until a route sets it. Read without a lock.
double getMaxVelocity();

namespace vlims {
/// Moves the operating speed-limit window to 70 s of travel at the present speed behind and ahead of the train.
void updateOperatingVLimWindow();
}  // namespace vlims

/// Marks the railway objects entered, passed or given back by a coordinate jump. @param xOld, xNew  whole metres
void updateRailwayObjects(int xOld, int xNew);

}  // namespace storage
