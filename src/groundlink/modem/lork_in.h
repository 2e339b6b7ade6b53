#pragma once
/// The input side of the ground-link data modem. Every message of the modem arrives as one 8-byte receive PDO; the
/// receive handler reads it through its kind's PDO object and hands it on: timetable frames to the queues, records to
/// the event server with their events, the modem's GPS position (also to the GPS manager), speed, clock note and
/// software version to its own fields. Its loop process "Lork Input" drives the two frame queues, shows the warning
/// about old modem software once, turns a deferred timetable-load request into an event and runs the ground-data
/// receiver's periodic check.
///
/// Threads: the receive handler runs on the CAN receive thread, the loop on its own, the getters on any. `_inputLock`
/// ("LorkIn::mxSynchro") guards the version and the speed value, `_gpsLock` ("LorkIn::m_mxSyncroGPS") the position;
/// the state bytes are the input side's and read under its lock, which is taken first. The time of the last message
/// is atomic.
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "canopen/pdo/cano_pdo.h"
#include "groundlink/modem/in_device.h"
#include "groundlink/modem/modem_pdos.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

namespace canopen {
class ICanopen;
}

namespace groundlink {

class LorkIn final : public LoopProcess, public InDevice, public canopen::IPdoListener {
public:
    /// s after the last message during which the modem counts as online.
    static constexpr double kOnlineWindow = 2.0;
    /// s after a timetable-load request before it is carried out.
    static constexpr double kDeferredLoadDelay = 10.0;

    LorkIn(canopen::ICanopen& driver, int priority);
    ~LorkIn() override;

    void init() override;
    /// Starts the loop, then registers the train-composition loader with the event server.
    void start() override;
    /// Stops and joins the loop.
    void stopInput();

    void onPdo(const canopen::CanObjAddr* address) override;

    bool isOnline() const override;
    bool getGpsPosition(GpsPosition* position) override;
    /// The modem's values stay unscaled: this system converts nothing, so the outputs are left as they are.
    void getGpsRaw(double& latitude, double& longitude) override;
    void getGpsSpeed(double& speed) override;
    std::uint32_t aheadBusyDistance() override;
    std::uint16_t aheadBusyWord() override;
    std::uint8_t aheadBusyByte() override;
    /// Tests the data states for 6 (searching) by mask: 0x10 driver, 0x20 train, 0x40 limits, 0x08 timetable, 0x80
    /// any of them; a mask with none of these bits gives true.
    bool hasModemState(std::uint8_t mask) override;
    std::string versionText() override;
    /// The modem software is older than 5.8; false before a version came.
    bool isOldVersion() override;
    std::string versionWarningText() override;
    bool modemStatusCode(std::uint8_t& code) override;
    std::uint8_t gsmQuality() override;
    void runDriverTest() override;

protected:
    void code() override;

private:
    void _onPosition(const Payload& bytes);
    void _onClock(const Payload& bytes);
    void _onSoftware(const Payload& bytes);
    void _versionWarning();
    void _deferredLoad();
    Payload _read(std::uint32_t index);
    bool _isOldVersion() const;
    std::string _versionText() const;

    std::vector<std::unique_ptr<ModemRpdo>> _rpdos;  ///< in the order of `kModemRpdos`
    canopen::ICanopen& _driver;
    mutable os::CMutex _inputLock{"LorkIn::mxSynchro"};
    std::array<std::uint8_t, 4> _version{};
    std::uint32_t _speed = 0;
    mutable os::CMutex _gpsLock{"LorkIn::m_mxSyncroGPS"};
    std::int32_t _latitude = 0;
    std::uint32_t _longitudeWord = 0;
    bool _versionChecked = false;
    /// Program s of the last handled message; minus infinity before the first, so that no modem is never online.
    std::atomic<double> _lastMessage{-std::numeric_limits<double>::infinity()};
};

}  // namespace groundlink
