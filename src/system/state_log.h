#pragma once
/// The state log: with the switch file "StateLog.ini", one ";"-separated line per SYNC of the driver layer's CANopen
/// node goes to "log.csv" (appended, a header line at each start): the wall-clock times of the SYNC and of the
/// sample, the coordinate and its kilometre/picket, the speed, the contact-line voltage, three brake pressures and
/// the sampling time, with decimal commas.
///
/// The sampler "StateLog" waits for each SYNC, builds the line and appends it to the writer's pending text; the
/// writer "StateLogWr" moves the pending text into the file once a second. The writer's lock guards the pending text
/// and is held only to append a line or to exchange the buffer.
#include <string>

#include "kernel/logs/lost_lines.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "platform/clock.h"
#include "platform/files.h"

class StateLogWr final : public LoopProcess {
public:
    static constexpr double kWritePeriod = 1.0;  // s
    static constexpr std::size_t kBufferRoom = 4096;

    StateLogWr();
    /// Opens "log.csv" for appending and writes the header line. A file that does not open drops every line; one
    /// deleted while open is opened so again before the next lines.
    void open();
    /// Appends a finished line to the pending text.
    void append(const std::string& line);

protected:
    void code() override;

private:
    os::CMutex _lock{""};
    std::string _pending;      ///< guarded by _lock
    platform::fs::File _file;  ///< writer thread only
    logs::LostLines _lost;     ///< writer thread only
};

class StateLog final : public LoopProcess {
public:
    /// Columns, in the order of the data fields.
    static constexpr std::string_view kHeader = "SYNC tm;Sample tm;Coord;KmPk;Speed;Ucat;Pers;Plin;Pcyl;SampleTm\n";
    /// s of program time between the SYNC and the sample.
    static constexpr double kSampleDelay = 0.02;
    /// s: the longest single wait for a SYNC before the stop request is looked at again.
    static constexpr double kSyncSlice = 1.0;

    StateLog();
    /// Opens the file and starts the writer, then the sampler when the driver layer has a CANopen node.
    void startLog();
    /// Stops and joins both processes.
    void stopLog();

    /// One data line from its values. @param x m  @param v m/s  @param ucat V  @param pers, plin, pcyl Pa
    /// @param sampleMs ms of program time
    static std::string formatLine(const platform::LocalTime& syncTime, const platform::LocalTime& sampleTime, double x,
                                  const std::string& kmPk, double v, double ucat, double pers, double plin, double pcyl,
                                  double sampleMs);

protected:
    void code() override;

private:
    StateLogWr _writer;
};

StateLog& theStateLog();
