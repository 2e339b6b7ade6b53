#pragma once
/// The KLUB-U input unit: receives the safety device's messages on the second CAN link, decodes them into the
/// system's units, feeds the cab-signal sensor, the safety unit's speed limit, the EPK input, the GPS manager and the
/// retransmitter to the main link, drops each message's data when it stays away, answers data queries and passes
/// data answers to their subscribers.
///
/// Threads: the KLUB-U link's receive thread decodes; the unit's own process ("driver::KLUBuIn", once a second) runs
/// the time-outs; the parameter reader's thread queries; any thread reads. `_lock` ("KLUBuIn::mxSynchro") guards the
/// decoded values and is never held while another unit's code runs. `_queryLock` ("KlubQueryMx") serialises
/// queries; `_dataLock` ("KlubQueryDataId") guards the pending query and the walk over the subscribers, which run
/// under it and so must not query. Lock order: `_queryLock` before `_dataLock`.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "facades/groundlink.h"
#include "facades/sensors.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/calendar.h"
#include "kernel/util/statistics.h"

namespace driver {

class KLUBuIn;

/// One data answer of the KLUB-U: a SYS_DATA (kind 0) or INPUT_DATA (kind 1) message.
struct KlubDataEvent {
    static constexpr std::uint8_t kSysData = 0;
    static constexpr std::uint8_t kInputData = 1;

    KLUBuIn* source = nullptr;
    std::uint32_t dataId = 0;  ///< 0..255
    std::uint8_t kind = kSysData;
    std::uint32_t value = 0;
};

class IKlubDataListener {
public:
    virtual ~IKlubDataListener() = default;
    virtual void onKlubData(const KlubDataEvent& event) = 0;
};

/// The date and time of an IPD_DATE record: year (most significant byte first), month, day, hour, minute, second.
/// An impossible date gives the day 2361221, an impossible time 86400000 ms.
datetime::CSDateTime ipdDate(const std::array<std::uint8_t, 7>& record);

/// The cab-signal light of a KLUB-U code (-1 after a time-out gives no light).
sensors::alsn::Light klubAlsnLight(std::int32_t code);

/// The KLUB-U's EPK request counts only once its condition has held for 4.5 s without a break.
class EpkRequestFilter {
public:
    static constexpr double kHold = 4.5;  ///< s

    /// @param now  s of the program clock  @return the request as it counts
    bool take(bool request, double now);

private:
    double _start = 0.0;  ///< 0 while the condition does not hold
};

class KLUBuIn final : public DiscrProcess, public canopen::IPdoListener {
public:
    static constexpr double kPeriod = 1.0;              ///< s, the time-out check
    static constexpr double kStateTimeout = 3.0;        ///< s, MCO_STATE_A and IPD_STATE_A
    static constexpr double kDateTimeout = 2.0;         ///< s, IPD_DATE
    static constexpr double kCoordinatesTimeout = 60;   ///< s, MM_ALT_LONG
    static constexpr double kQueryTimeout = 1.0;        ///< s
    static constexpr double kKmh = 0.2777777777777778;  ///< m/s per km/h, the scale of every speed of the messages
    /// m/s, the safety unit's limit while the emulator runs: scaled as the messages' speeds are, so that it equals a
    /// KLUB-U's own 93 km/h.
    static constexpr double kEmulatedLimit = 93 * kKmh;
    static constexpr std::uint8_t kNoQuery = 0xFF;
    static constexpr std::int32_t kNoCode = -1;

    using Record8 = std::array<std::uint8_t, 8>;

    explicit KLUBuIn(canopen::ICanopen& link);
    ~KLUBuIn() override;

    /// Binds the PDOs (sizes checked against the dictionary), starts the time-outs from now and the process.
    void init();
    void stopUnit();

    static KLUBuIn* instance();
    static void setInstance(KLUBuIn* unit);
    static bool exists() { return instance() != nullptr; }

    void onPdo(const canopen::CanObjAddr* address) override;

    /// Asks the KLUB-U for one data item and waits up to 1 s for its SYS_DATA answer.
    bool querySysData(std::uint8_t dataId, std::uint32_t& value);
    /// Without lock: subscriptions are made before the link starts.
    void subscribe(std::int32_t dataId, IKlubDataListener* listener);
    void unsubscribe(std::int32_t dataId, IKlubDataListener* listener);

    /// The last MCO_STATE_A as the dictionary holds it.
    Record8 readMcoStateA();
    /// Adds 1 to the counter of the next message name, in turn (a debug command).
    void countNextMessage();
    const CCounters& statistics() const { return _statistics; }

    sensors::alsn::Light getAlsnLight();
    bool getAlsnCode(std::int32_t* code);
    bool getAllowedSpeed(double* speed);       ///< m/s
    bool getTargetSpeed(double* speed);        ///< m/s
    bool getTargetDistance(double* distance);  ///< m
    bool getTargetKind(std::uint8_t* kind);
    bool isEpkSec();
    bool isEpkFst();
    bool isRb();
    bool isRbs();
    bool isEpkOn();
    bool isPredv();
    bool getSpeedKmh(std::uint16_t* kmh);
    bool getSpeed(double* speed);  ///< m/s
    bool isCourse();
    bool getIpdWarningHigh(std::uint8_t* nibble);
    bool getIpdWarningLow(std::uint8_t* nibble);
    bool getDate(datetime::CSDateTime* date);
    /// 1e-8 degree each as the device sends them; the system's positions take the raw values as 1e-8 rad.
    bool getCoordinates(std::int32_t* latitude, std::int32_t* longitude);
    std::int32_t getLatitude();
    std::int32_t getLongitude();
    bool isCoordinatesInvalid();

protected:
    void code() override;

private:
    struct Values {
        std::int32_t alsnCode = 0;
        double allowedSpeed = kEmulatedLimit;
        double targetSpeed = 0.0;
        double targetDistance = 0.0;
        std::uint8_t targetKind = 0;
        bool predv = false, epkOn = false, rbs = false, rb = false, epkFst = false, epkSec = false;
        std::uint16_t speedKmh = 0;
        bool course = false;
        std::uint8_t warningHigh = 0, warningLow = 0;
        datetime::CSDateTime date{os::dateToDayNumber(1900, 1, 1), 0};
        std::int32_t latitude = 0x7FFFFFFF, longitude = 0x7FFFFFFF;
        bool coordinatesValid = false;
        bool mcoValid = false, dateValid = false, ipdValid = false;
        double mcoTime = 0.0, dateTime = 0.0, ipdTime = 0.0, coordinatesTime = 0.0;
    };

    void _onMcoStateA();
    void _onIpdStateA();
    void _onIpdDate();
    void _onAltLong();
    void _onData(const std::array<std::uint8_t, 5>& record, std::uint8_t kind);
    template <class T>
    T _read(T Values::*field);
    /// Copies the field into `out` when given. @return the valid flag
    template <class T>
    bool _get(T Values::*field, bool Values::*valid, T* out);

    canopen::ICanopen& _link;
    canopen::CUserRpdo<Record8> _mcoStateA;
    canopen::CUserRpdo<Record8> _mcoStateB;
    canopen::CUserRpdo<std::array<std::uint8_t, 7>> _ipdDate;
    canopen::CUserRpdo<Record8> _ipdStateA;
    canopen::CUserRpdo<Record8> _altLong;
    canopen::CUserRpdo<std::array<std::uint8_t, 3>> _coord;
    canopen::CUserRpdo<std::array<std::uint8_t, 5>> _sysData;
    canopen::CUserRpdo<std::array<std::uint8_t, 5>> _inputData;
    canopen::CUserTpdo<std::uint8_t> _query;

    os::CMutex _queryLock{"KlubQueryMx"};
    os::CEvent _answered{false, "KlubQueryEv"};
    os::CMutex _dataLock{"KlubQueryDataId"};
    std::uint8_t _pendingId = kNoQuery;
    std::uint32_t _answer = 0;
    std::map<std::int32_t, std::vector<IKlubDataListener*>> _subscribers;

    CCounters _statistics;
    os::CMutex _lock{"KLUBuIn::mxSynchro"};
    Values _values;
    EpkRequestFilter _epk;  ///< receive thread only
    std::unique_ptr<groundlink::IDeviceTimeSync> _timeSync;
};

}  // namespace driver
