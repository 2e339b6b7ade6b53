#pragma once
/// What the lower subsystems ask of the trip recorder: the route-object recording, and the records they ask it to
/// write at its next step. The recording flag is read without a lock; the requests take the registrator's lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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
/// Asks for the records of the timetable just received from the ground.
void requestScheduleRecord();
/// Asks for a record of the driver data just received from the ground.
void requestGroundDataRecord();
/// Asks for the records of the coach loading just received from the ground and saved.
void requestGroundCoachesRecord();
/// A distributed-traction command id as it travels: byte 0 the code, bytes 1-3 its parameters.
using RtCommandId = std::array<std::uint8_t, 4>;
/// Records a distributed-traction command sent to the partner (the empty command and synchronisation ids are left
/// out).
void addSentRtCommand(const RtCommandId& id);
/// Records a command received from the partner. @param channel2  it came on RT channel 2
void addRecvRtCommand(const RtCommandId& id, bool channel2);

}  // namespace recorder

// What the system process and the host interface ask of the registrator and the cartridge unit.
namespace recorder {
void subscribeDriverMessages();
void subscribeTrainChanges();
/// Starts the registrator process.
void start();
void setActive(bool on);
bool isActive();
/// The registration-log setting changed; the registrator takes it over at its next record.
void setLogChanged();
/// Stops the registrator process and waits for it.
void stop();
}  // namespace recorder

namespace cu200 {
/// Sends a 32-byte block to the cartridge unit; nothing while it is not connected.
void writeBlock(const std::array<std::uint8_t, 32>& block);

/// The records of the open-system process that the cartridge unit passes on.
enum class OpenSystemRecord : int {
    State = 0,     ///< 8 bytes
    A = 1,         ///< 44 bytes: version and train
    B = 2,         ///< 100 bytes: position, speed and limits
    C = 3,         ///< 10 bytes: traction and brake state
    D = 4,         ///< 24 bytes: pressures, currents, voltage
    Command = 5,   ///< 2 bytes
    DynVlims = 6,  ///< 24 bytes per dynamic speed limit
    Coaches = 7,   ///< 24 bytes per coach
};
/// Hands one record (or, for the lists, `count` records of 24 bytes) to the cartridge unit.
void sendOpenSystemRecord(OpenSystemRecord kind, const std::uint8_t* bytes, std::size_t size, std::size_t count);
/// Hands the status text record (two texts) to the cartridge unit.
void sendOpenSystemText(std::string_view first, std::string_view second);
}  // namespace cu200
