#pragma once
/// Every communicator's reaction to the partner's braking to a stop: the partner reports it in the main states of
/// its work-mode messages, and in its syncro messages (which the connection checks itself). This locomotive then
/// brakes to a stop too. Called from the communicator's task and from the link's reception path; the controller, the
/// traction device and the pneumatic brake controller lock what they change.
#include "rt/messages/state_records.h"

namespace rt {

/// The partner's main states from a work-mode message: its emcy or pst flag reaches `onRemoteExtrimBraking` (of
/// rt/connection/connection.h) unless this locomotive already brakes to a stop or stands secured.
void checkRemoteExtrimBraking(const CRTMainStates& partner);

}  // namespace rt
