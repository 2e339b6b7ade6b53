#pragma once
/// The registration log: while the setting "RegistrationLog" is on, every framed trip record is also appended to
/// "cartrig.img" in the program's directory, a plain run of 32-byte records that is only ever extended. Records are
/// buffered and written every 5 s in one write.
///
/// `append` runs in the registrator's thread, the writing step in the log's own thread; "RegLogMx" guards the buffer,
/// the event and the failure state, and is held while the file is written. A failed open or write keeps the records
/// for the next step (at most the last 60 s of them; the older ones are dropped and counted in the log) and cuts the
/// file back to its last whole record, so that a piece of a record never misaligns the ones after it. A stop request
/// ends the wait, and the records still buffered are written before the thread ends.
#include <deque>
#include <string>

#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "recorder/trip_records/trip_record.h"

namespace recorder {

class RegistrationLog final : public DiscrProcess {
public:
    static constexpr double kPeriod = 5.0;           ///< s
    static constexpr std::size_t kMaxRecords = 360;  ///< 60 s of records
    static constexpr double kStopSlice = 0.5;        ///< s, the longest wait before the stop request is looked at

    RegistrationLog();
    ~RegistrationLog() override;

    /// Keeps the record for the next write while the registration log is on; nothing otherwise.
    void append(const RegRecord& record);
    /// Records waiting to be written.
    std::size_t pending();
    /// Writes what is buffered now (the step's write).
    void flush();
    /// "cartrig.img" in the program's directory.
    static std::string path();
    /// Asks the thread to end: it leaves its wait for the next grid point or for records at once.
    void requestStop();

protected:
    /// The grid of `DiscrProcess`, whose wait for the next point a stop request also ends.
    void loop() override;
    void code() override;
    void onEnd() override;

private:
    os::CMutex _lock{"RegLogMx"};
    os::CEvent _hasData{false, "RegLogHasData"};
    os::CEvent _stopping{false, "RegLogStop"};
    std::deque<RegRecord> _buffer;  ///< guarded by _lock
    std::size_t _dropped = 0;       ///< guarded by _lock: records lost to a full buffer since the last write
};

}  // namespace recorder
