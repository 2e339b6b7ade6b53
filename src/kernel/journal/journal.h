#pragma once
/// The trace journal: short text messages with a local time stamp to the millisecond, written mostly by the traction
/// and brake regulators and the GPS correction, kept in "jou.txt" in getPath(7). It is off after every start, is
/// switched on from the service menus, and runs only while the switch file "DEBUG.ini" is present.
///
/// Writing costs the caller a copy into a slot of a fixed pool of 400 and never touches the disk: the idle-priority
/// process "JouWriter" drains the slots into the file once a second, rotates the file at 5 MiB to "j<n>.txt", and
/// stops writing when this run's size budget is used up.
#include <cstdint>
#include <string_view>

namespace jou {

/// Format codes of `write`, or-ed.
enum Format : std::uint32_t {
    kStamped = 0,   ///< "dd-mm hh:mm:ss.mmm  text"
    kNoStamp = 2,   ///< the text alone
    kIndented = 4,  ///< with kNoStamp: 23 blanks, then the text
};

/// Puts a message into the journal without waiting. Nothing happens while the journal is off, for an empty text, or
/// before the writer exists. @return false when every slot is taken (the message is counted as refused)
bool write(std::string_view text, std::uint32_t format = kStamped);

/// Switches the journal on when the menu switch is on and "DEBUG.ini" is present. @return 1 when the writer was
/// created now, 0 when it existed, -1 when the journal stays off
int start();
/// Refuses new messages; the writer goes on writing what is queued.
void stop();
/// The menu switch: on sets it and calls `start`, off clears it and calls `stop`. It stays on also when the journal
/// did not start.
void setSwitch(bool on);
bool isSwitchOn();
bool isOn();

/// The size budget of this run, bytes (512 MiB at start; not stored).
void setFreeSpace(std::uint32_t bytes);
std::uint32_t getFreeSpace();
/// The bytes counted for the journal in this run (with the start sizes of "jou.txt" and "jou2.txt"); 0 before the
/// writer exists.
std::uint32_t getSize();
/// Asks the writer to delete, respectively rotate, "jou.txt" in its next step.
void requestDelete();
void requestRename();
/// Whether the writer exists. It then owns "jou.txt": it may hold the file open, and only its own delete
/// (`requestDelete`) starts this run's count anew, so others leave the file to it.
bool hasWriter();

/// A hook at the entry of braking functions; does nothing. @return 0
int tracePoint(int point);

}  // namespace jou
