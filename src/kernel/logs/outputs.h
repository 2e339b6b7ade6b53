#pragma once
/// The log outputs and the thresholds kept in the settings.
///
/// The system process sets them up first of all: the console, then the thresholds of section "Logs", then the serial
/// port and the file "log.log" as the controller's settings and the "DEBUG.ini" switch say; the log-output service
/// screen switches them at run time. Each output is attached at most once.
namespace logs {

/// Attaches the standard output, without colours. From then on a failed write of the standard output or error (a
/// full disk) costs the text, never the stream: what follows is written, after the count of the lines lost.
void attachConsole();
/// On: opens serial port 3 at 115200 baud (the other port settings at their defaults) and attaches it, with colour
/// codes when `colour` is set; nothing changes while it is open. Off: detaches it and closes the port. A port that
/// does not open leaves the output off.
void setComOutput(bool on, bool colour);
/// On: opens "log.log" in getPath(7) for appending (kept, never truncated) and attaches it. Off: detaches and closes
/// it. A file that does not open leaves the output off.
void setFileOutput(bool on);
bool isComOutputOn();
bool isFileOutputOn();

/// Sets each category's threshold from the key of its name in section "Logs" of the main settings, when the value is
/// a level name in lower or upper case; other values and absent keys leave it as it is.
void readLevels();
/// Writes each category's threshold, by its lower-case name, to section "Logs" of the main settings (in memory).
void writeLevels();

}  // namespace logs
