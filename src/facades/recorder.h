#pragma once
/// What the lower subsystems ask of the trip recorder: the route-object recording, and the records they ask it to
/// write at its next step. The recording flag is read without a lock; the requests take the registrator's lock.
#include <array>
#include <cstdint>

namespace rwo {

/// The driver is recording route objects: the speed curves are not rebuilt and GPS fixes go to the recording.
bool isRecording();
/// Records the last GPS fix when it is valid and the train or the GPS reports a speed of at least 0.1 km/h.
void onGpsFix();

}  // namespace rwo

namespace recorder {

/// Clears the registrator's counters (the start key).
void resetCounters();
/// Asks the registrator to write a controller record at its next step.
void requestControllerRecord();
/// Asks the registrator to write a tail-unit record at its next step.
void requestBhvRecord();
/// A distributed-traction command id as it travels: byte 0 the code, bytes 1-3 its parameters.
using RtCommandId = std::array<std::uint8_t, 4>;
/// Records a distributed-traction command sent to the partner (the empty command and synchronisation ids are left
/// out).
void addSentRtCommand(const RtCommandId& id);
/// Records a command received from the partner. @param channel2  it came on RT channel 2
void addRecvRtCommand(const RtCommandId& id, bool channel2);

}  // namespace recorder
