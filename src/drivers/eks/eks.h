#pragma once
/// The EKS device's link ("eks:can", dictionary "eks.dic"), built only with "eks enable" and on the disabled
/// adapter, so it neither sends nor receives on a bus and is never started. Its input unit decodes the device's date
/// and time, speed, cab-signal codes and speed limits into the EKS data objects and calls the EKS driver listener on
/// the device's request bit; its output unit only maps three TPDOs. Both units print their records for the service
/// screens.
///
/// Threads: the link's receive thread decodes; any thread reads. The channel values and the date are atomic words
/// without a common lock (a reader may see the fields of two messages); `_listenerLock` guards the driver listener.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/sensors.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/calendar.h"

namespace driver {

/// What a safety-device channel reports: the cab-signal code and three speeds.
class IEksChannelData {
public:
    virtual ~IEksChannelData() = default;
    virtual sensors::alsn::Light light() = 0;
    virtual double speed() = 0;         ///< m/s
    virtual double allowedSpeed() = 0;  ///< m/s
    virtual double targetSpeed() = 0;   ///< m/s
};

class EksChannelData final : public IEksChannelData {
public:
    /// Codes 0-4: white, red, red-yellow, yellow, green; any other no light.
    sensors::alsn::Light light() override;
    double speed() override;
    double allowedSpeed() override;
    double targetSpeed() override;

    void setAlsnCode(std::uint32_t code) { _alsnCode.store(code); }
    void setSpeedKmh(std::uint32_t kmh) { _speed.store(kmh); }
    void setAllowedSpeedKmh(std::uint32_t kmh) { _allowed.store(kmh); }
    void setTargetSpeedKmh(std::uint32_t kmh) { _target.store(kmh); }

private:
    std::atomic<std::uint32_t> _alsnCode{0};
    std::atomic<std::uint32_t> _speed{0};    ///< km/h
    std::atomic<std::uint32_t> _allowed{0};  ///< km/h
    std::atomic<std::uint32_t> _target{0};   ///< km/h
};

/// Told of the EKS device's request bit, on the EKS link's receive thread.
class IEksDriverListener {
public:
    virtual ~IEksDriverListener() = default;
    virtual void onRequest() = 0;
};

/// Stands in while no listener is registered.
class EksDriverListenerStub final : public IEksDriverListener {
public:
    void onRequest() override {}
};

class IEksData {
public:
    virtual ~IEksData() = default;
    virtual void registerDriverListener(IEksDriverListener* listener) = 0;
    virtual datetime::CSDateTime getDate() = 0;
    virtual IEksChannelData& channelA() = 0;
};

class EksData final : public IEksData {
public:
    /// The date and time start as the present ones.
    EksData();

    void registerDriverListener(IEksDriverListener* listener) override;
    /// The last date and time of the device; 2361221 or 86400000 ms mark an impossible one.
    datetime::CSDateTime getDate() override;
    IEksChannelData& channelA() override;

    void setDate(std::uint32_t dayNumber, std::uint32_t ms);
    /// The registered listener, or the stub.
    IEksDriverListener& getDriverListener();

private:
    std::atomic<std::uint64_t> _date;  ///< day number in the high word, ms in the low
    os::CMutex _listenerLock;
    IEksDriverListener* _listener = nullptr;
};

EksChannelData& theEksChannelA();
EksChannelData& theEksChannelB();
EksData& theEksData();

class EksIn final : public ModuleDescriptorBase, public canopen::IPdoListener {
public:
    explicit EksIn(canopen::ICanopen& link);
    ~EksIn() override;

    void init();
    void onPdo(const canopen::CanObjAddr* address) override;

protected:
    std::string moduleName() override { return "EksIn"; }
    /// Every byte of every record with its label, one a line; empty for a selector that is not empty.
    std::string modulePrint(const std::string& selector) override;

private:
    template <std::size_t N>
    using Rpdo = canopen::CUserRpdo<std::array<std::uint8_t, N>>;

    /// The record of an index as its bytes; empty for an index without record.
    std::vector<std::uint8_t> _read(std::uint32_t index);
    std::vector<canopen::CUserRpdoBase*> _all();

    Rpdo<2> _rcState;
    Rpdo<7> _ipdDate;
    Rpdo<8> _ipdStateA;
    Rpdo<8> _mcoStateA;
    Rpdo<8> _mcoStateB;
    Rpdo<8> _sautDistanceA;
    Rpdo<8> _sautDistanceB;
    Rpdo<3> _sautSpeedA;
    Rpdo<3> _sautSpeedB;
    Rpdo<7> _sautStateA;
    Rpdo<7> _sautStateB;
};

class EksOut final : public ModuleDescriptorBase {
public:
    explicit EksOut(canopen::ICanopen& link);

    void init();

protected:
    std::string moduleName() override { return "EksOut"; }
    std::string modulePrint(const std::string& selector) override;

private:
    canopen::ICanopen& _link;
    canopen::CUserTpdo<std::uint8_t> _sysDataQuery;
    canopen::CUserTpdo<std::array<std::uint8_t, 8>> _ozembParams;
    canopen::CUserTpdo<std::array<std::uint8_t, 7>> _dpsCtrl;
};

/// The EKS link holder; its parts are set once by `init`, on the system process's thread.
class EksDriver {
public:
    static constexpr const char* kDictionary = "eks.dic";

    static EksDriver& instance();
    /// Builds the link on the disabled adapter with both units and enters them in the module registry.
    void init();
    void start();
    void stop() {}

    EksIn* input = nullptr;
    EksOut* output = nullptr;
    canopen::ICanopen* canopen = nullptr;

private:
    EksDriver() = default;
};

}  // namespace driver
