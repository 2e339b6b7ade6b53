#pragma once
/// The simulation-data log: the timetable, train-data and train-composition exchanges of the ground link, the route
/// database, the train model, the controller and the driver interface, recorded as text. `write` hands each line to
/// the log category "eos" at once and collects it; the idle-priority process "LogSimWriter" appends what was
/// collected every 4 s to a numbered file "Rasp0000.log" .. "Rasp9999.log" in getPath(7), moving to the next number
/// when a file passes 100000 bytes and keeping at most five files.
///
/// Callers (communication threads among them) only append to a string under `_lock`; the file is written by the
/// process alone, after it has taken the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/logs/lost_lines.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

class LogSimWriter : public LoopProcess {
public:
    static LogSimWriter& instance();
    /// Collects a line (as given: its own line end, if any, included) for the file and writes it to "eos".
    static void write(std::string_view line);

    static constexpr double kInterval = 4.0;              // s
    static constexpr std::uint64_t kRotateSize = 100000;  // bytes
    static constexpr std::size_t kMaxFiles = 5;

    LogSimWriter();

    void collect(std::string_view line);
    /// Writes what was collected; nothing (and no file touched) when nothing was. One thread at a time: the process.
    void writeCollected();
    /// The file the next text goes to, in getPath(7). With `sizeCheck`, a current file above 100000 bytes moves the
    /// name to the next number, deleting the oldest file first when five exist.
    static std::string chooseFileName(bool sizeCheck);

protected:
    void code() override;

private:
    os::CMutex _lock{"LogSimWriter::mxSynchro"};
    std::string _pending;
    logs::LostLines _lost;  ///< the process's alone, as the file is; it goes with the log from file to file
};
