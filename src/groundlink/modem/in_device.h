#pragma once
/// The input side of the ground-link modem: what the modem input has learned (the modem's state bytes, the train
/// number, the position of an occupied section ahead, the clock note), two queues of received timetable frames, and
/// the texts that turn the modem's state into words for the driver. The modem input process derives from it, feeds
/// it from the received PDOs, implements its abstract operations and drives the two queues from its own thread.
/// Received frames and records leave through the event server: each is stored there, then its event is raised.
///
/// Threads: the `put…` operations run on the CAN receive thread, `process` and `processDeparture` on the modem input
/// thread, the getters on any. The queues lock themselves. `_lock` ("InDevice::mxSynchro", re-entrant) guards the
/// state bytes, the train number, the ahead-busy position, the note text, the request mark, the link-loss record and
/// the stand tests; it is taken before the modem input's own lock, never after it.
#include <array>
#include <cstdint>
#include <string>

#include "facades/storage.h"
#include "groundlink/modem/sched_records.h"
#include "groundlink/modem/sim_event_server.h"
#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/calendar.h"

namespace groundlink {

/// A GPS position as the modem reports it, in its own units.
struct GpsPosition {
    double latitude = 0.0;
    double longitude = 0.0;
};

class InDevice {
public:
    /// Frames each queue holds: a whole list, since a frame's position is one byte.
    static constexpr std::uint32_t kQueueCapacity = 255;
    /// s that the input thread waits for a frame while both queues are empty.
    static constexpr double kFrameWait = 1.0;

    InDevice();
    InDevice(const InDevice&) = delete;
    InDevice& operator=(const InDevice&) = delete;
    virtual ~InDevice() = default;

    /// Binds and subscribes the receive PDOs.
    virtual void init() = 0;
    /// Starts the input process.
    virtual void start() = 0;
    /// One step of the arrival side, and of the stand tests when no arrival frame came.
    virtual void process();
    /// One step of the departure side.
    virtual void processDeparture();
    std::string title() const;
    /// Modem data came in lately.
    virtual bool isOnline() const = 0;
    std::uint8_t scheduleStatus();
    /// What the modem says of the timetable search, for the driver; empty for a status without a text.
    std::string scheduleText();
    /// @param position  receives the position when given  @return the position is valid
    virtual bool getGpsPosition(GpsPosition* position) = 0;
    virtual void getGpsRaw(double& latitude, double& longitude) = 0;
    virtual void getGpsSpeed(double& speed) = 0;
    virtual std::uint32_t aheadBusyDistance() = 0;  ///< m
    virtual std::uint16_t aheadBusyWord() = 0;
    virtual std::uint8_t aheadBusyByte() = 0;
    /// Tests the data states by mask (see the modem input).
    virtual bool hasModemState(std::uint8_t) { return false; }
    virtual std::string versionText() = 0;
    virtual bool isOldVersion() = 0;
    virtual std::string versionWarningText() = 0;
    /// The long text of the modem's fault for the driver; empty while the link works.
    std::string modemStatusText();
    /// @param code  receives 1 to 15 for a fault, 0 while the link works  @return the link works
    virtual bool modemStatusCode(std::uint8_t& code) = 0;
    /// The GSM quality (0 to 100).
    virtual std::uint8_t gsmQuality() { return 0; }
    /// The screens' "обновл.дан" mark; this modem never sets it.
    bool isDataUpdated() const { return false; }
    std::string noteText();
    std::uint8_t modemState();
    bool isModemStateBit0();
    std::uint8_t scheduleStatusCode() { return scheduleStatus(); }
    /// The short text of a modem status code; empty for a code without one.
    static std::string shortStatusText(std::uint8_t code);

    // The stand tests: fixed data fed through the paths of received data.
    void startDriverTest();
    void startScheduleTestA();
    void startScheduleTestB();
    void startCoachesTest();
    void setTestCycle(bool on);
    void startTrainInfoTest();
    /// Asks for a deferred timetable load (ignored on a distributed-traction slave).
    void markRequest();
    void runScheduleTestA();
    void runScheduleTestB();
    void queueArrivalTestFrame(std::uint32_t esr, std::uint8_t schedNumber, std::uint8_t hours, std::uint8_t minutes,
                               std::uint8_t count, std::uint8_t index);
    void queueDepartureTestFrame(std::uint32_t esr, std::uint8_t schedNumber, std::uint8_t hours, std::uint8_t minutes,
                                 std::uint8_t count, std::uint8_t index);
    /// The driver-data test; the modem input runs it.
    virtual void runDriverTest() {}
    /// A short coaches test of 8 records, one per call.
    void runCoachesTestShort();
    void runCoachesTest();
    void runTrainInfoTest();

    // The received PDOs, from the modem input's receive handler.
    /// Queues a frame; a full queue drops it with a log line (its list then ends out of sequence).
    void putArrivalFrame(const Payload& frame);
    void putDepartureFrame(const Payload& frame);
    void putTrainInfo1(const Payload& record);
    void putTrainInfo2(const Payload& record);
    void putScheduleStates(const Payload& record);
    void putAheadBusy(const Payload& record);
    void putTrainCoach(const Payload& record);

    /// The ahead-busy position and the program time of its last update (s).
    storage::KmPiket aheadBusyPosition(double& updated);
    std::uint32_t trainNumber();

protected:
    /// The state bytes of "DISP_SCHED_COMM_STATES_A" as kept here.
    enum StateByte { kModemState, kScheduleStatus, kDriverState, kLimitsState, kTrainState, kState7, kGsmQuality };
    enum ModemStateBit : std::uint8_t {
        kServerLink = 0x01,
        kBaseStationLink = 0x02,
        kSimCard = 0x04,
        kNotRegistered = 0x08,
        kMemoryCardFault = 0x10,
    };

    void _queue(CBoundedQueue<SchedFrame>& queue, const Payload& frame, const char* kind);
    /// One station of a timetable stand test.
    void _sendTestStation(int station, std::uint8_t schedNumber, std::uint8_t hours, std::uint8_t minutes);
    void _advanceTestCycle();

    mutable os::CMutex _lock{"InDevice::mxSynchro"};
    CBoundedQueue<SchedFrame> _arrivals{kQueueCapacity};
    CBoundedQueue<SchedFrame> _departures{kQueueCapacity};
    /// Set by every queued frame, so that the input thread's wait ends with the first frame of either kind.
    os::CEvent _frameQueued{false, "InDevice::frameQueued"};
    bool _requestMark = false;
    double _requestMarkTime = 0.0;  ///< s
    std::array<std::uint8_t, 7> _states{};
    std::uint32_t _trainNumber = 0;
    storage::KmPiket _aheadBusy;
    double _aheadBusyTime = 0.0;  ///< s
    std::string _noteText;
    bool _versionWarningShown = false;
    bool _linkLost = false;
    datetime::STimeStamp _linkLossTime;

    // The stand tests.
    std::uint8_t _testSchedNumber = 1;
    std::uint8_t _testA = 0;
    std::uint8_t _testB = 0;
    std::uint8_t _driverTest = 0;
    int _coachesTest = 0;
    int _coachesTestShort = 0;
    std::uint8_t _trainInfoTest = 0;
    int _cycleCounter = 0;
    bool _cycle = false;
    bool _variant = false;
};

}  // namespace groundlink
