#pragma once
/// The output side of the ground-link modem: what the system reports to the ground server and the operations that
/// change it. It keeps the requests open towards the server (data-reception test, limits, train data, driver data,
/// timetable), the answer codes that the receivers of each kind set, the ids of the last received data, the timetable
/// load information and the values that the outgoing messages carry. It sends nothing itself: the output process
/// derives from it, implements the abstract operations and packs these fields into its messages.
///
/// Threads: the screens, the controller, the route database and the receivers in the modem's input thread call the
/// operations; the output process reads the fields. `_lock` ("OutDevice::mxSynchro", re-entrant) guards every field;
/// the table and train numbers as last sent are atomic.
#include <array>
#include <atomic>
#include <cstdint>

#include "kernel/sync/mutex.h"

namespace groundlink {

/// The bit of each request kind; the same bits form byte 0 of "RES_A".
enum RequestBit : std::uint8_t {
    kRequestTest = 0x80,
    kRequestLimits = 0x40,
    kRequestTrain = 0x20,
    kRequestDriver = 0x10,
    kRequestSchedule = 0x08,
};

/// The answer codes that the request operations set.
enum RequestAnswer : std::uint8_t {
    kAnswerTimedOut = 4,
    kAnswerCancelled = 97,  ///< the letter "a"
    kAnswerStarted = 98,    ///< the letter "b"
    kAnswerLimitsStarted = 198,
    kAnswerLimitsCancelled = 199,
};

/// The kinds of `setRequestId`.
enum class RequestIdKind : int { Schedule = 1, Driver = 2, TrainInfo = 3, Train = 4, Limits = 5 };

class OutDevice {
public:
    OutDevice();
    OutDevice(const OutDevice&) = delete;
    OutDevice& operator=(const OutDevice&) = delete;
    virtual ~OutDevice() = default;

    /// Binds the transmit PDOs.
    virtual void init() = 0;
    /// Starts the output process.
    virtual void start() = 0;
    /// Sends the energy block with a reason code.
    virtual void sendEnergy(int reason) = 0;
    /// Builds the energy block. @return its length, bytes
    virtual int getEnergySEPPT(int reason) = 0;

    /// The OR of the request bytes: nonzero while any request is open.
    std::uint8_t hasRequest();
    bool isTestRequested();
    bool isScheduleRequested();
    void getAnswers(std::int32_t& schedule, std::int32_t& driver, std::int32_t& train, std::int32_t& limits);
    /// @param answer  receives the schedule answer  @return the number of the last received timetable
    std::uint8_t getSchedAnswer(std::uint8_t& answer);
    /// Closes every open request, each with its kind's cancellation answer.
    void cancelAllRequests();
    /// Opens the train-data, timetable and driver-data requests.
    void requestAll();
    void setTestRequest(bool on);
    void querySchedule(bool on, bool keep);
    void queryDriver(bool on);
    void queryTrain(bool on, bool keep);
    void queryLimits(bool on);
    /// The request time-outs; the output process has them.
    virtual void checkRequestTimeouts() {}
    /// The data-reception test; the output process runs it.
    virtual void runDataTest() {}
    bool isSchedApplied();
    bool getReadyFlag();
    std::uint8_t getLimitsNumber();
    void setDriverAnswer(std::uint8_t answer);
    void setTrainAnswer(std::uint8_t answer);
    void setLimitsAnswer(std::uint8_t answer);
    void setLimitsAnswerAndNumber(std::uint8_t answer, std::uint8_t number);
    void setSchedAnswer(std::uint8_t answer);
    void setLastReceivedSched(std::uint8_t number);
    void setShownSched(std::uint8_t number);
    void setScheduleLoadInfo(std::uint8_t source, std::uint8_t scheduleNumber, std::uint8_t routeNumber);
    void setSchedApplied(std::uint8_t applied);
    /// Stores the id of the last received data of a kind (1 to 5); logs "<name>=<value>" to "sim".
    void setRequestId(int kind, int value);
    std::uint8_t getSchedRequestId();
    void getRequestIds(std::array<std::uint8_t, 5>& ids);
    /// The train number as "TRAIN_A" last sent it.
    std::uint32_t getTrainNumber() const { return _sentTrainNumber.load(); }
    /// The ESR code of the last "ARRVL_A"; 0 before any.
    std::uint32_t getLastArrivalEsr();
    void setReadyFlag(bool ready);
    /// The table number as "TRAIN_A" last sent it.
    std::uint32_t getTableNumber() const { return _sentTableNumber.load(); }
    /// Reports a passed station to the ground; the output process sends "ARRVL_A".
    virtual void sendArrival(std::uint8_t, std::uint32_t) {}

protected:
    /// The request bytes, one per kind.
    enum RequestSlot { kSlotTest, kSlotLimits, kSlotTrain, kSlotDriver, kSlotSchedule, kRequestSlots };
    /// The READY bytes; byte 7 of the message comes from `_ready7` instead.
    enum ReadyByte {
        kReadyStatus,
        kReadyLastSched,
        kReadySchedAnswer,
        kReadyDriverAnswer,
        kReadyTrainAnswer,
        kReadyLimitsNumber,
        kReadyLimitsAnswer,
    };
    /// The request ids, in the order of `RequestIdKind`.
    enum IdSlot { kIdSchedule, kIdDriver, kIdTrainInfo, kIdTrain, kIdLimits, kIdSlots };

    mutable os::CMutex _lock{"OutDevice::mxSynchro"};
    std::uint8_t _schedApplied = 0;
    // The time-outs' first looks and start times (program s).
    bool _limitsTimerMark = false;
    bool _trainTimerMark = false;
    bool _scheduleTimerMark = false;
    double _limitsStart = 0.0;
    double _trainStart = 0.0;
    double _scheduleStart = 0.0;
    double _dataTestStart = 0.0;
    bool _dataTestRunning = false;
    double _minuteTick = 0.0;
    double _twentyMinuteTick = 0.0;
    std::array<std::uint8_t, 8> _ready{1, 0, 1, 1, 1, 0, 1, 0};
    std::array<std::uint8_t, 8> _lastArrival{};
    std::uint8_t _scheduleSource = 1;
    std::uint8_t _scheduleNumber = 0;
    std::uint8_t _routeNumber = 0;
    std::int32_t _readyFlag = 1;
    std::array<std::uint8_t, kRequestSlots> _requests{};
    std::atomic<std::uint32_t> _sentTableNumber{0};
    std::atomic<std::uint32_t> _sentTrainNumber{0};
    std::array<std::uint8_t, kIdSlots> _ids{};
    std::uint8_t _shownSched = 0;
    /// Copied from the ground-data receiver: timetable, driver data, train data, limits.
    std::array<std::int32_t, 4> _dataStates{};
    std::int32_t _ready7 = 0;
    std::array<std::uint8_t, 255> _energy{};
    std::int32_t _lastModeCode = 1;
    std::int32_t _motionCode = 5;
    std::int32_t _startEnergyReports = 0;
};

}  // namespace groundlink
