#pragma once
/// What the motion model and the GPS manager ask of the trip recorder's route-object recording. The flag is read
/// without a lock; the handler runs in the GPS manager's thread.
namespace rwo {

/// The driver is recording route objects: the speed curves are not rebuilt and GPS fixes go to the recording.
bool isRecording();
/// Records the last GPS fix when it is valid and the train or the GPS reports a speed of at least 0.1 km/h.
void onGpsFix();

}  // namespace rwo
