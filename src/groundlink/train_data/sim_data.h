#pragma once
/// The receiver of the data that the ground server and the railway's train-information system send through the
/// modem: the driver record, the general train record, the per-coach loading, the list of speed limits and the
/// modem's data states. It listens to the event server, assembles the lists that span several messages, keeps the
/// last complete record of each kind, stores a new composition in a store of its own (which writes "TrainSim.dat"
/// for the shared store and the loader), acknowledges each kind towards the modem's output side, and judges the
/// data-reception test. Every 30 minutes it reminds the driver to update the composition while the controller asks
/// for one.
///
/// Threads: the readers run in the thread that raised the event (the CANopen receive thread, or the modem input's
/// thread in stand tests), `periodicCheck` in the modem input's thread, the test operations in the modem output's
/// thread, the getters in any. `_lock` ("SimData::mxSynchro", recursive) guards every field; the getters return
/// copies. Lock order: this lock, then the own store's, then the output side's; event 20 and event 25 are raised
/// with no lock held.
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "facades/groundlink.h"
#include "groundlink/modem/sim_event_server.h"
#include "groundlink/train_data/train_sim.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"

namespace groundlink {

/// The name that the ground server's data-reception test sends as the driver's name: 28 code page 1251 bytes.
inline constexpr std::string_view kTestDriverName = "ТЕСТОВЫЙ МАШИНИСТ ПРОВЕРКА 1"_cp;
static_assert(kTestDriverName.size() == 28);
/// The table number of the test's driver record.
inline constexpr std::uint32_t kTestDriverTable = 99;

/// The driver record received from the ground (all zero: none).
struct SimDriverInfo {
    static constexpr std::size_t kNameBytes = 53;  ///< at most 52 characters and the terminating zero

    std::uint32_t tableNumber = 0;  ///< 24 bits are received
    std::uint8_t id = 0;            ///< request identifier; 1 for every "ASOUP_DRIVER" record
    std::array<char, kNameBytes> name{};
    datetime::STimeStamp time;  ///< local time at which the record became current

    /// The name's bytes up to the terminating zero.
    std::string_view nameText() const;
};

/// One speed limit of the ground's limits list (all zero by default).
struct SimLimitEntry {
    std::uint16_t kmBegin = 0;
    std::uint8_t pkBegin = 0;  ///< picket, 4 bits received
    std::uint16_t kmEnd = 0;
    std::uint8_t pkEnd = 0;
    std::uint32_t trainKind = 0;  ///< 0 loaded wagons, 1 empty wagons, 2 empty tank cars
    std::uint8_t speed = 0;       ///< km/h
    friend bool operator==(const SimLimitEntry&, const SimLimitEntry&) = default;
};

/// A numbered list of speed limits. Only the entries below `count` belong to the list.
struct SimLimits {
    static constexpr int kCapacity = 127;

    std::array<SimLimitEntry, kCapacity> entries{};
    std::uint32_t number = 0;  ///< as the server sent it, 0 to 255
    std::int32_t count = 0;    ///< 0 to 126

    SimLimits() = default;
    /// Copies the entries below the source's `count`, then `number` and `count`; the target's other entries keep
    /// what they held.
    SimLimits(const SimLimits& other);
    SimLimits& operator=(const SimLimits& other);
    /// All entries zero; `number` and `count` unchanged.
    void clearEntries();
};

class SimData final : public ISimEventListener {
public:
    /// Test states.
    enum TestState : std::int32_t {
        TS_NONE = 0,     ///< no test since start
        TS_FAILED = 2,   ///< test not passed
        TS_PASSED = 5,   ///< test passed
        TS_RUNNING = 8,  ///< test data awaited
    };
    /// Test answers, one per kind.
    enum TestAnswer : std::int32_t {
        TA_STARTED = 248,    ///< test started, nothing received yet
        TA_NONE = 250,       ///< no test since start
        TA_RECEIVING = 251,  ///< the kind's test data are being received
        TA_DIFFERENT = 252,  ///< complete, and not the test record
        TA_STOPPED = 253,    ///< the test was stopped (driver data and coaches)
        TA_EQUAL = 254,      ///< complete, and equal to the test record
    };
    /// The coach list's status, which becomes the train answer of the output side.
    enum CoachStatus : std::int32_t {
        CS_TAKEN = 0,
        CS_NOTHING = 1,      ///< nothing received since start
        CS_STARTED = 2,      ///< a record 0 was received
        CS_TOO_MANY = 3,     ///< record 0 announced 255 coaches
        CS_OUT_OF_TURN = 6,  ///< a message with an unexpected record number
        CS_ZERO_ID = 10,     ///< record 0 carried the id 0
        CS_COUNT_MISMATCH = 18,
        CS_WRITE_FAILED = 19,  ///< "TrainSim.dat" could not be written
        CS_ZERO_LENGTH = 20,   ///< one coach of length 0
    };

    /// Fields as at start; subscribes to the event server.
    SimData();
    ~SimData() override;
    SimData(const SimData&) = delete;
    SimData& operator=(const SimData&) = delete;

    /// The published receiver; null before `setInstance`.
    static SimData* instance();
    /// Publishes a receiver (null withdraws it).
    static void setInstance(SimData* receiver);

    /// true registers with the event server, false unregisters.
    void subscribe(bool on);
    /// Reads the record of a message event from the event server; other events are ignored.
    void onSimEvent(int event) override;
    /// The modem input's periodic step: the restore check once, then the composition reminder.
    void periodicCheck();

    // The data-reception test, run by the modem output process.
    void startDataTest();
    /// The time-out: the driver and coach answers become 253.
    void stopDataTest();
    /// Judges the answers once both the driver's and the coaches' are final; in any state but 8 logs the result.
    void checkDataTest();
    /// The test request was found closed: judged once more, a test still waiting counts as not passed.
    void finishDataTest();
    /// The answers for the driver data, the coaches and the limits.
    std::array<std::int32_t, 3> getTestAnswers() const;
    std::int32_t getDataTestState() const;

    // Getters; each returns a copy.
    /// The current driver record; its time is zero.
    SimDriverInfo getDriverInfo() const;
    datetime::STimeStamp getDriverTime() const;
    /// The general record of the own store.
    TrainSimInfo getInfo() const;
    datetime::STimeStamp getInfoTime() const;
    /// TrainN of the own store's general record (0 or -1: none).
    std::int32_t getTrainNumber() const;
    /// That number in decimal; a single blank when it is 0 or -1.
    std::string getTrainNumberText() const;
    /// The coach list of the own store.
    TrainSimCoaches getCoaches() const;
    /// The last coach list taken over announced no coach. Such a list is acknowledged but not stored, so the own
    /// store holds no list for it: the wagon view tells this from a composition never sent.
    bool isEmptyCompositionReported() const;
    datetime::STimeStamp getCoachesTime() const;
    /// The current limits list.
    SimLimits getLimits() const;
    /// LocN and `Loc_ser` of the general record being assembled.
    void getLocoNumbers(std::int32_t& locN, std::int32_t& locSeries) const;
    /// "Лок.N<number> тип:<series>" and the section on a second line.
    std::string getLocoInfoText() const;
    /// The four data states that the modem reports: schedule, driver data, train data, limits.
    SimDataStates getDataStates() const;

private:
    /// What a reader leaves to be done once the lock is released.
    struct Followups {
        bool driverRecord = false;    ///< ask the trip recorder for a driver record
        bool coachesRecord = false;   ///< ask it for a coach-loading record
        bool coachesChanged = false;  ///< raise event 20
    };

    // The readers run under the lock.
    void readDriverFrame(const SimListRecord& record, bool withId, Followups& after);
    bool appendNameBytes(const std::uint8_t* begin, const std::uint8_t* end);
    void completeDriver(Followups& after);
    std::int32_t judgeDriver() const;

    void readTrainInfo1(const Payload& message);
    void readTrainInfo2(const Payload& message);
    void readLocoInfo(const CSimEventServer::SvltrLoc& message);
    void saveTrainInfo();

    void readCoachFrame(const SimListRecord& record, Followups& after);
    void readFirstCoachFrame(const SimListRecord& record, std::ostringstream& text, Followups& after);
    void readLaterCoachFrame(const SimListRecord& record, std::ostringstream& text, Followups& after);
    void appendCoach(const std::array<std::uint8_t, 5>& bytes, bool inRecordZero, std::ostringstream& text);
    void completeCoaches(bool inRecordZero, std::ostringstream& text, Followups& after);
    void saveTrainCoachesData(Followups& after);
    std::int32_t judgeCoaches() const;

    void readLimitsFrame(const SimListRecord& record);
    void abandonLimits();
    void commitLimits();
    std::int32_t judgeLimits() const;

    bool isTestRunning() const { return _testState == TS_RUNNING; }
    /// The test's first rule for a message of a kind: once the kind is judged its messages are ignored whole;
    /// before, the kind is being received. @return true when the message is to be ignored
    bool testIgnores(std::int32_t& answer);
    /// Writes the test's result line to the train-data log.
    void writeTestResult(std::string_view text);

    mutable os::CMutex _lock{"SimData::mxSynchro"};
    bool _restoreChecked = false;
    double _lastSaveTime = 0.0;  ///< program s: last written new coach list, or last reminder

    // Driver list.
    std::uint8_t _driverNext = 0;  ///< 0: no list in progress
    std::uint8_t _nameExpected = 0;
    std::uint8_t _nameReceived = 0;
    bool _driverWithId = false;  ///< the list in progress has the layout with an id byte
    SimDriverInfo _driver;
    SimDriverInfo _receivedDriver;

    // The own store and the coach list.
    TrainSim _store;
    bool _infoWriteFailed = false;     ///< the last general record did not reach the file
    bool _coachesWriteFailed = false;  ///< the last coach list did not reach the file
    TrainSimCoaches _receivedCoaches;
    bool _emptyComposition = false;  ///< the last coach list taken over announced no coach
    std::int32_t _coachStatus = CS_NOTHING;
    std::uint8_t _coachNext = 0;
    std::uint8_t _coachesReceived = 0;
    std::int32_t _coachPhase = 0;  ///< the byte of the 5-byte coach record that the next message starts at
    std::array<std::uint8_t, 5> _coachBytes{};
    TrainSimInfo _receivedInfo;

    // Limits list.
    std::uint8_t _limitsNext = 1;
    bool _limitsInProgress = false;  ///< a valid record 0 has announced the received list
    SimLimits _limits;
    SimLimits _receivedLimits;

    // The data-reception test.
    std::int32_t _testState = TS_NONE;
    std::int32_t _driverAnswer = TA_NONE;
    std::int32_t _coachesAnswer = TA_NONE;
    std::int32_t _limitsAnswer = TA_NONE;

    SimDataStates _dataStates;
};

}  // namespace groundlink
