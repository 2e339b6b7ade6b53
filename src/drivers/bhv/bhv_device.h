#pragma once
/// The tail brake unit hung on the last wagon, as the rest of the system reaches it: whichever kind of unit is
/// configured (the simulator on a stand, the SUTP unit on a radio modem), at most one at a time.
///
/// A device is a loop process with a thread of its own. Other threads post requests (a brake command, a unit address,
/// a radio channel, a status page) and read what the unit last reported; the device's step (`code`) carries the
/// requests out and polls the unit's status, calling the device class's exchanges. Every exchange with the unit runs
/// on the device's thread, except the running position that the screens may ask for directly.
///
/// Locks: `deviceLock` (the current device, held only to read or swap the pointer) comes before any lock of a device;
/// within a device `_channelLock` (held for a whole channel change) comes before `_dataLock`. `_dataLock` guards the
/// link times and the reported values, `_commandLock` the posted command, `_requestLock` the posted address, channel
/// and status-page request, `_fullStatusLock` the page texts. All are re-entrant, so a listener may call the getters.
/// Callers hold a device by its shared pointer for the length of their call: a replaced device is stopped and joined
/// by `replaceDevice` and freed when its last holder lets go.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "facades/sensors.h"
#include "kernel/process/process.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"
#include "kernel/sync/semaphore.h"
#include "kernel/util/listener_list.h"
#include "kernel/util/statistics.h"

namespace driver::bhv {

/// The outcome of one exchange with the unit, one code for the exchange (`first`) and one for an additional channel
/// that no unit has (`second`, always `NotApplicable`).
struct BhvExchangeResult {
    enum Outcome : int {
        NoAnswer = 0,
        Answered = 1,
        AnsweredNoNews = 2,  ///< answered without new data (the simulator only)
        NotApplicable = 3,   ///< the exchange counts neither way
    };
    int first = NoAnswer;
    int second = NotApplicable;
    friend bool operator==(const BhvExchangeResult&, const BhvExchangeResult&) = default;
};

/// The pace of a device class, s.
struct BhvTimings {
    double statusPeriod;    ///< next status query after an answered one
    double statusRetryMin;  ///< window of the random retry after an unanswered status query
    double statusRetryMax;
    double commandRetryMin;  ///< window of the random retry after an unanswered command
    double commandRetryMax;
    double exchangeGap;  ///< pause after an exchange before the next command
};

/// The commands of the unit, with their stored values.
enum CommandKind : int {
    Release = 0,
    ServiceBraking = 1,
    EmergencyBraking = 2,
};
/// "release", "brake", "emrg brake"; "???" for any other kind.
const char* commandName(int kind);

/// The counters of the tail unit, on the statistics screen as "БХВ".
CStatistics& bhvStatistics();
/// The listeners told of every new state of the unit (event `TailUnitStateChanged`).
util::ListenerList<sensors::ISensorListener>& bhvListeners();
/// The step sends the running position by itself after a braking ("Авто. поездное"); on at start.
bool isAutoPoezdnoe();
void setAutoPoezdnoe(bool on);

class BhvDevice : public LoopProcess {
public:
    using Pointer = std::shared_ptr<BhvDevice>;

    static constexpr int kNoAddress = -1;
    static constexpr std::size_t kRecordSize = 27;  ///< bytes of the tail-unit record's payload that the unit fills

    ~BhvDevice() override;

    // The current device; any thread.
    static Pointer instance();
    static bool exists();
    /// Makes `device` (may be null) current. The old one is taken out at once; when its command brakes, it is
    /// released first (waiting at most about 4.5 s), then stopped, joined and freed. Replacements run one at a time.
    static void replaceDevice(Pointer device);

    // Requests; any thread. They return at once and the step carries them out.
    /// Posts a command (a `CommandKind`; `pressure` the target brake-line pressure of a service braking, Pa). A command
    /// posted while another is pending replaces it; a service braking to a pressure that is not a number is refused.
    void submitCommand(int kind, double pressure);
    /// Posts a new unit address and starts the process, unless the device has been stopped.
    virtual void requestAddress(int address);
    void requestChannel(int channel);
    /// Asks for the unit's status page; `isFullStatusReady` tells when it has been read.
    void askFullStatus();
    bool isFullStatusReady() const { return _fullStatusReady.load(); }
    /// The first text of the page, or, with `both`, the first and the second joined by a line feed.
    std::string getFullStatusText(bool both) const;

    // Readers; any thread.
    int getAddress() const { return _address.load(); }
    double getPressure() const;  ///< Pa, the brake-line pressure of the last status
    int getCycleCounter() const;
    std::string getDebugText() const;
    /// The posted command's kind, with its target pressure (Pa) in `pressure`.
    int getCommand(double& pressure) const;
    bool isCommandPending() const;
    bool isPoezdnoeDone() const { return _poezdnoeDone.load(); }
    bool isAnswering() const;                                         ///< the last exchange was answered
    bool isOnline() const;                                            ///< answered within the last 15 s
    bool isRecentlyOnline() const;                                    ///< answered within the last 60 s
    double chargePressure() const { return _chargePressure.load(); }  ///< Pa, the reference of brake steps
    double chargeOffset() const { return _chargeOffset.load(); }      ///< Pa, the locomotive's less the tail's

    /// The unit's state for the screens: its problem, or "Работает " with its pressure and a blinking mark.
    std::string getStatusLine() const;
    /// Takes the locomotive's charge pressure as the tail's once the brake has been steady for more than 7 minutes
    /// and the unit agrees with it within 1 atm. The pneumatic brake controller's thread calls it.
    void UpdateZaryadnoeDavlenie();

    // The device operations, which the step calls on the device's thread unless said otherwise.
    /// Ends the process: the stop request, up to 5 s for the thread to end, then its cancellation.
    virtual void stop();
    virtual std::string kindName() const = 0;
    virtual bool isSimulator() const { return false; }
    virtual bool initialize() { return true; }
    virtual BhvExchangeResult requestStatus() = 0;
    virtual BhvTimings getTimings() const = 0;
    virtual int extraChannelMode() const { return 0; }
    /// The unit's problem as a driver text ("Не задан номер", "Нет связи"), empty when there is none; any thread.
    virtual std::string stateText() const;
    virtual int valveCode() const = 0;  ///< the valve state for the trip record, two bits
    // The valve and supply texts of the screens; any thread.
    virtual std::string valveTextFull() const = 0;
    virtual std::string valveText() const = 0;
    virtual std::string valveLetter() const = 0;
    virtual bool isBraking() const = 0;  ///< the unit reports a braking in progress; any thread
    virtual std::string voltageText() const = 0;
    virtual std::string voltageBar() const = 0;
    /// Fills the unit's part of a tail-unit record (the payload, at least `kRecordSize` bytes) and clears the latches
    /// it reports; the trip recorder's thread.
    virtual void fillRecord(std::span<std::uint8_t> record);
    virtual bool queryFullStatus() { return false; }
    virtual int getChannel() const { return 0; }
    virtual std::pair<int, int> getChannelRange() const { return {0, 0}; }
    virtual void setAddress(int address);
    /// Moves the unit (when `announce`) and the link to a radio channel. @return whether the unit confirmed
    virtual bool setChannel(int /*channel*/, bool /*announce*/) { return true; }
    virtual void restartStatus() {}
    /// Releases the unit to the running position. @return whether it confirmed
    virtual bool setPoezdnoe() { return true; }
    virtual void onCommandLost() {}
    /// {min, max}, Pa: the service-braking targets the unit can reach.
    virtual std::pair<double, double> getBrakePressureRange() const { return {0.0, 600000.0}; }
    virtual BhvExchangeResult brakeCommand(int kind, double pressure) = 0;
    virtual void onAutoReset() {}

protected:
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();

    BhvDevice(int priority, std::string name, std::uint32_t stackSize, std::int32_t processId);

    void code() override;

    // For the device classes, inside their exchanges.
    void markOtherAddress();
    void markUnexpectedAnswer();
    void markExternalCommand();
    /// Tells every listener of `bhvListeners` of a new state; call it holding no lock of the device.
    void informListeners();
    /// Stores a new reported pressure, Pa; `fresh` marks it for the trip record.
    void setPressure(double pressure, bool fresh);
    void setDebugText(std::string text);
    void setFullStatusTexts(std::string first, std::string second);
    /// Waits up to `seconds` unless the device is stopped. @return false when it was stopped
    bool pause(double seconds);
    bool isStopping() { return _stopping.test(); }

    /// `_dataLock`'s holder may read `_pressure` directly.
    os::CCriticalSection& dataLock() const { return _dataLock; }
    double pressureLocked() const { return _pressure; }

    std::atomic<bool> _initialized{false};
    std::atomic<bool> _poezdnoeDue{false};
    std::atomic<bool> _poezdnoeDone{true};
    std::atomic<double> _resetDeadline{kInfinity};    ///< program time of the automatic reset to release
    std::atomic<double> _repeatCheckTime{kInfinity};  ///< program time of the check whether the command took effect

private:
    // The steps of `code`, in their order.
    bool _waitForWork();
    void _serveAddress();
    void _serveInitialisation();
    void _serveCommand(double now);
    void _sendCommand();
    void _checkRepeat();
    void _autoReset();
    void _serveFullStatus(double now);
    void _serveChannel(double now);
    void _changeChannel(int channel);
    void _serveStatus(double now);

    void _stampAnswer(int outcome, double time, bool statusCycle);
    double _randomFraction() const;

    mutable os::CCriticalSection _dataLock;
    double _lastAnswerTime = -kInfinity;
    double _lastFailureTime = -kInfinity;
    int _cycleCounter = 0;
    double _pressure = 0.0;
    bool _pressureFresh = false;
    std::string _debugText;
    bool _otherAddressSeen = false;
    bool _unexpectedAnswerSeen = false;
    bool _externalCommandSeen = false;

    os::CSemaphore _wakeSemaphore{0, 1, "BhvDevice::wake"};
    os::CEvent _stopping{false, "BhvDevice::stopping"};

    mutable os::CCriticalSection _fullStatusLock;
    std::string _fullStatusText1;
    std::string _fullStatusText2;
    std::atomic<bool> _fullStatusReady{false};

    mutable os::CCriticalSection _requestLock;
    bool _fullStatusRequested = false;
    bool _addressRequested = false;
    int _requestedAddress = kNoAddress;
    std::uint64_t _addressSerial = 0;
    bool _channelRequested = false;
    int _requestedChannel = 0;

    os::CCriticalSection _channelLock;

    std::atomic<int> _address{kNoAddress};
    std::atomic<double> _chargePressure{490000.0};
    std::atomic<double> _chargeOffset{20000.0};

    mutable os::CCriticalSection _commandLock;
    int _commandKind = Release;
    double _commandPressure = 0.0;
    bool _commandUnconfirmed = false;
    int _failedAttempts = 0;
    bool _commandPending = false;
    std::uint64_t _commandSerial = 0;  ///< grows with every posted command, so an exchange knows whether it is stale

    // The step's own times (the device's thread; `setAddress` runs there too).
    double _nextStatusTime;
    double _nextExchangeTime;
};

}  // namespace driver::bhv
