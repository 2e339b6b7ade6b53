#pragma once
/// The route survey: while it is on, the driver marks the objects the train passes and every GPS fix of a moving train
/// is written beside them, each as one 48-byte record appended to "uremdata.ur" in the working directory. A route
/// database is prepared from that file outside the system.
///
/// One recorder for the whole run (`instance`). The survey screens use it from the user-interface task; the GPS
/// manager's thread writes fixes through `writeGpsFix`. `_lock` guards the file; the registering flag and the start
/// and station coordinates are atomic, since the GPS thread reads them; the pending coordinate and value, the mark
/// counter and the trip name belong to the user-interface task.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/sync/mutex.h"
#include "platform/files.h"

namespace recorder {

/// The kind codes of the survey records (byte 8).
enum class RwoKind : std::uint8_t {
    KilometrePost = 0,
    Switch = 1,
    NeutralSection = 2,  ///< written at its end, with its length
    Uksps = 3,
    BrakeTestPlace = 4,
    Signal = 5,
    CurrentDivider = 6,
    Ponab = 7,
    LevelCrossing = 8,
    Bridge = 9,
    Station = 10,  ///< also the first object of every registration
    Mark = 11,
    SpeedLimit = 13,
    EntrySignal = 15,  ///< followed by the speed limit record of its limit
    GpsFix = 18,
    GpsFixSource3 = 19,
};

class CRWORecorder {
public:
    static constexpr std::size_t kRecordSize = 48;
    using Record = std::array<std::uint8_t, kRecordSize>;
    static constexpr std::string_view kFileName = "uremdata.ur";
    static constexpr std::string_view kHeaderText = "URem121 GEOC >>";
    static constexpr std::size_t kTripNameLength = 8;
    /// s: during a registration the file is closed and opened again after a record at most this often, which commits
    /// what was written to the disk.
    static constexpr double kReopenPeriod = 30.0;

    /// The recorder of the system, on "uremdata.ur" in the working directory.
    static CRWORecorder& instance();
    /// @param path  the survey file
    explicit CRWORecorder(std::string path);

    bool isRegistering() const { return _registering.load(); }
    /// On: switches automatic driving off, marks the station here and sets the flag. Off: clears the flag and asks for
    /// the speed curves that were refused during the survey. The file is not touched.
    void setRegistration(bool on);

    /// Begins a registration: the flag, the file, its header and the first station record. When the file cannot be
    /// opened the flag is taken back, the driver is told "Файл не открыт!" and false is returned.
    bool startRegistration();
    /// Ends a registration: the flag goes and the file is closed.
    void stopRegistration();

    /// @return false when the file is already open or cannot be opened
    bool open();
    void close();
    /// Commits the file by closing and opening it again. @return whether it is open again
    bool reopen();
    /// Closes the file (ending a running registration, with its curve rebuild) and deletes it.
    /// @return false when the file does not exist or cannot be deleted
    bool deleteFile();
    bool isOpen() const;

    void markStart();    ///< the start coordinate is here
    void markStation();  ///< the station coordinate is here
    /// m from the last station mark to here.
    double distanceFromStation() const;

    /// The coordinate of the next object record, m.
    void setCoordinate(double x) { _pendingCoordinate = x; }
    /// The value of the next object record; it returns to 0 after each record.
    void setValue(std::uint16_t value) { _pendingValue = value; }
    std::uint16_t getValue() const { return _pendingValue; }
    /// The mark counter, which is then incremented (wrapping); it runs for the whole run of the system.
    std::uint16_t nextMarkNumber() { return _markCounter++; }
    std::uint16_t markCount() const { return _markCounter; }

    /// Writes an object record at the pending coordinate; with no file open (and none to be opened) nothing, and the
    /// pending value stays.
    void writeObject(RwoKind kind);
    /// Writes an object record here.
    void writeObjectHere(RwoKind kind);
    /// Writes the last GPS fix when it is valid and the train or the GPS moves (the GPS manager's thread).
    void writeGpsFix();
    /// Writes the header record; a trip name shorter than 8 characters is padded with spaces, in the name itself.
    void writeHeader();

    std::string getTripName() const { return _tripName; }
    void setTripName(std::string_view name) { _tripName = name; }

private:
    /// Appends one record and runs the periodic reopen when asked. Called with `_lock` held.
    void _append(const Record& record, bool periodicReopen);
    bool _ensureOpen();
    bool _openLocked();
    void _closeLocked();
    void _runPeriodicReopen();
    void _writeGpsFixLocked();
    void _writeHeaderLocked();
    /// Logs the first failure of a registration and marks it for the driver. Called with `_lock` held.
    void _reportFailure(std::string_view what);
    /// Shows the driver a marked failure; called without `_lock`.
    void _showFailure();

    const std::string _path;
    mutable os::CMutex _lock;
    platform::fs::File _file;
    std::optional<double> _lastReopen;  ///< program time, s
    bool _failureReported = false;
    std::atomic<bool> _failureToShow{false};

    std::atomic<bool> _registering{false};
    std::atomic<double> _startCoordinate{0.0};    ///< m
    std::atomic<double> _stationCoordinate{0.0};  ///< m

    double _pendingCoordinate = 0.0;  ///< m
    std::uint16_t _pendingValue = 0;
    std::uint16_t _markCounter = 0;
    std::string _tripName;
};

}  // namespace recorder
