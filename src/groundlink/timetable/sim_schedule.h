#pragma once
/// The receiver of the timetable that the ground server sends through the data modem: two lists of 8-byte frames, the
/// arrival times and the departure times. It takes each frame from the event server (events 1 and 2), checks its
/// place in its list, acknowledges it to the modem through the output side, and after every frame runs its
/// processing step: once both lists are complete it merges them, finds the stations on the loaded route, checks
/// numbers, direction, stations with two parks and times, and either accepts the timetable (writes "SchedEos.dat"
/// with "SchedEos.crc", has the route database apply it, tells the driver, the modem and the trip recorder) or
/// rejects it with an answer code. It also runs the ground link's timetable-reception test, in which frames are
/// compared with a fixed eight-row test timetable instead of being kept.
///
/// Threads: `onSimEvent`, the frame assembly and the processing step run in the modem's input thread ("Lork Input"),
/// which alone owns the lists, their numbers, states and the sequence record. The screens, the trip recorder and the
/// modem's output thread call the getters and the test operations; `_lock` ("SimSchedule::mxSynchro", re-entrant)
/// guards every field they reach (test state and number, mode, list errors, the last-frame record, the accepted list
/// with its record and flag, the acceptance time, the display list), and the input thread changes those under it too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "facades/groundlink.h"
#include "groundlink/modem/sched_records.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/calendar.h"

namespace groundlink {

class SimSchedule final : public ISimEventListener {
public:
    /// The answer codes that the receiver sends to the modem (one byte); each rejection's reason is `reasonText`.
    enum Answer : std::uint8_t {
        kAccepted = 0,           ///< accepted and applied to the route
        kNoData = 1,             ///< the timetable data did not come (never set here)
        kReceiving = 2,          ///< a list is being received
        kNoStationAfterCut = 3,  ///< the two-parks cut left no station
        kBadTime = 5,            ///< a time is invalid or implausible
        kWaitsConfirmation = 11,
        kNumbersDiffer = 16,  ///< the two lists carry different numbers
        kAlreadyAccepted = 17,
        kNotOnRoute = 18,  ///< fewer than two stations on the loaded route
        kOutOfSequence = 19,
        kListsDiffer = 20,  ///< different lengths or ESR codes
        kNoNumber = 21,
        kOppositeDirection = 22,
        kWaitsAutoOff = 23,
        kAlreadyStored = 25,  ///< the file holds this timetable and driving by it is off
        kTooFewStations = 27,
        kShunting = 28,
        kNoRoute = 29,
        kNoRouteTooFew = 31,
        kNoRouteBadTime = 32,
        kOnSlave = 33,
        kTestMismatch = 52,
        kCrcFileError = 56,
        kDataFileError = 57,
        kCrcMismatch = 58,
    };

    /// The state of one list.
    enum class ListState : int { Receiving = 2, Failed = 4, Complete = 5 };
    /// The state of the reception test.
    enum class TestState : int { None = 0, Failed = 2, Stopped = 3, Passed = 5, Running = 8 };
    enum class Mode : int { Test = 9, Normal = 11 };

    /// Builds the receiver and registers it with the event server.
    SimSchedule();
    /// Unregisters it; when this returns no event is being handled.
    ~SimSchedule() override;
    SimSchedule(const SimSchedule&) = delete;
    SimSchedule& operator=(const SimSchedule&) = delete;

    /// The published receiver; null before the driver layer's start and without a modem.
    static SimSchedule* instance();
    static void setInstance(SimSchedule* receiver);

    /// Acts on events 1 (an arrival frame waits in the event server) and 2 (a departure frame); others are ignored.
    void onSimEvent(int event) override;
    /// Puts one frame into its list (or, in the test mode, checks it against the test timetable).
    void addFrame(const SchedFrame& frame, bool arrival);
    /// The processing step after every frame: checks, accepts or rejects once both lists are complete.
    void process();

    /// The ground link's timetable-reception test: test state `Running`, test mode.
    void startScheduleTest();
    /// The test had no complete answer in time: test state `Stopped`, normal mode.
    void stopScheduleTest();
    /// The test request was found closed: a test still running is judged failed and the mode is normal again.
    void finishScheduleTest();
    TestState getTestState() const;
    /// The number of the test's first arrival frame; 0 before one.
    std::uint8_t getTestScheduleNumber() const;
    Mode getMode() const;
    /// The index and count of the last arrival frame (`arrivalFrame`, `arrivalFrames`) and of the last departure
    /// frame (`departureFrame`, `departureFrames`).
    void getLastFrames(SchedFrameCounters& out) const;
    /// The accepted timetable (names empty), its counters and whether it was cut at a station with two parks.
    std::vector<SchedStation>& getSchedule(std::vector<SchedStation>& result, SchedFrameCounters& counters,
                                           std::uint8_t& twoParks) const;
    /// The local date and time of the last acceptance; all zero before one.
    datetime::STimeStamp getAcceptTime() const;
    /// Every station of the last timetable received, with names, as shown to the driver; `notOnRoute` counts those
    /// not on the loaded route.
    std::vector<SchedStation>& getReceivedSchedule(std::vector<SchedStation>& result, int& notOnRoute) const;
    /// The number of the timetable last accepted.
    std::uint8_t acceptedNumber() const;

    /// Sets the answer, the last received number and the applied flag on the modem's output side, when one exists.
    void report(std::uint8_t code, std::uint8_t schedNumber, bool applied);

    /// The driver's text for an outcome: 0, 11, 18, 22 and 23 have one; every other code is empty.
    static std::string stateText(std::uint8_t code);
    /// The reason that the train-data log gives for a rejection.
    static std::string reasonText(int code);
    /// Seconds of the day of a received time; XX (88:88) is 0.0 at the ends of a list. @return false when invalid
    static bool timeToSeconds(const SchedTime& time, bool end, double& seconds);

    /// Writes the radio timetable file unless it already holds this timetable. @return 0, 25 or a file error;
    /// `note` receives a short remark for the caller's log line
    std::uint8_t trySaveRightSchedule(std::string& note);
    /// Checks the stored file against its check value and reads its header numbers. @return 0 or a file error
    std::uint8_t readSchedEos(int& schedNumber, int& trainNumber, int& routeNumber);
    /// Writes "SchedEos.dat" and "SchedEos.crc" from the matched list. @return 0 or a file error
    std::uint8_t writeSchedEos();

    /// The version tag of the radio timetable file.
    static constexpr std::string_view formatTag() { return kSchedEosVersion; }
    /// "SchedEos.dat" and "SchedEos.crc" in the data directory.
    static std::string dataPath();
    static std::string crcPath();

    /// The test timetable's rows: row r (from 1) is compared with the test frame of index r.
    struct TestRow {
        std::uint32_t esr;
        SchedTime arrival;
        SchedTime departure;
    };
    static constexpr std::size_t kTestRows = 8;
    static const TestRow& testRow(std::size_t index);

private:
    /// One received list.
    struct List {
        std::vector<SchedStop> stops;
        std::uint8_t number = 0;
        ListState state = ListState::Receiving;
        int error = 0;
        /// The test list has had a differing frame since its frame 1 (kept until its last frame).
        bool testFailed = false;
    };

    int _nextIndex(bool arrival) const;
    void _writeLogHeader(std::string& text) const;
    static bool _matchesTestRow(const SchedFrame& frame, bool arrival);
    std::uint8_t _mergeLists();
    std::uint8_t _matchRoute(std::vector<int>& positions);
    std::uint8_t _checkDirection(const std::vector<int>& positions) const;
    std::uint8_t _checkParks();
    std::uint8_t _checkTimes() const;
    std::uint8_t _buildWithoutRoute();
    void _buildDisplayList();
    bool _isSameSchedule(const std::vector<SchedStation>& other);
    std::uint8_t _accept();
    void _storeAccepted();
    void _reject(int code);
    /// Hands the display list to the event server and raises the event.
    void _publish(int event);
    void _popup(const std::string& caption, const std::string& text);
    void _resetLists();

    mutable os::CMutex _lock{"SimSchedule::mxSynchro"};
    List _arrival;
    List _departure;
    TestState _testState = TestState::None;
    SchedFrameCounters _sequence{1, 1, 0, 0, 0};
    SchedFrameCounters _lastFrames{};
    SchedFrameCounters _accepted{1, 1, 0, 0, 0};
    std::uint8_t _testNumber = 0;
    std::uint8_t _acceptedNumber = 0;
    std::uint8_t _shownMismatch = 0;
    std::uint8_t _twoParks = 0;
    Mode _mode = Mode::Normal;
    datetime::STimeStamp _acceptTime{};
    std::vector<SchedStation> _acceptedList;
    std::vector<SchedStop> _merged;
    std::vector<SchedStation> _matched;
    std::vector<SchedStation> _display;
    std::string _serverTrainNumber;
    std::string _modemVersion;
    int _testListsEnded = 0;
    int _comparedRoute = -1;
};

}  // namespace groundlink
