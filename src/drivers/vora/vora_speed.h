#pragma once
/// The speed that the locomotive control system measures: `VORASpeed` keeps the last speed, integrates the distance
/// by the trapezoid rule and averages the acceleration, each at most every 0.5 s of program time, so that the PDO
/// rate does not change them; `VORASpeedReceiver` takes the speed PDO (0.1 km/h) and the four wheel-speed PDOs.
/// The speed sensor reads its speed, distance and acceleration from here: this is the speed the system drives by.
///
/// Threads: updates on the main link's receive thread, the getters on the sensors' and monitors' threads; each
/// object's lock guards its fields.
#include <array>
#include <cstdint>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/sync/mutex.h"

namespace driver {

class VORASpeed final : public LayerPart, public ModuleDescriptorBase {
public:
    static constexpr double kStep = 0.5;        ///< s between two distance or acceleration steps
    static constexpr double kFreshLimit = 3.0;  ///< s

    VORASpeed();
    ~VORASpeed() override { stop(); }

    void publish() override;
    void stop() override;
    static VORASpeed* instance();

    /// @param speed  m/s
    void update(double speed);
    double getSpeed();         ///< m/s
    double getAcceleration();  ///< m/s²
    double getDistance();      ///< m
    bool isDataFresh();

protected:
    std::string moduleName() override { return "VORASpeed"; }
    std::string modulePrint(const std::string&) override { return {}; }

private:
    os::CMutex _lock;
    double _speed = 0.0;
    double _distVPrev = 0.0;
    double _accVPrev = 0.0;
    double _distance = 0.0;
    double _acceleration = 0.0;
    double _acc1 = 0.0;
    double _acc2 = 0.0;
    double _tDist;
    double _tAcc;
    bool _first = true;
};

class VORASpeedReceiver final : public LayerPart, public canopen::IPdoListener {
public:
    using Wheels = std::array<std::uint8_t, 8>;
    explicit VORASpeedReceiver(canopen::ICanopen& link);
    ~VORASpeedReceiver() override;

    void init() override { start(); }
    void start();
    void onPdo(const canopen::CanObjAddr* address) override;
    /// What a received "voraSpeed" does. @param raw  0.1 km/h
    static void takeSpeed(std::uint16_t raw);
    /// What a received wheel-speed PDO does. @param first  the first wheel set, 0-based
    static void takeWheels(const Wheels& bytes, unsigned char first);

private:
    canopen::CUserRpdo<std::array<std::uint8_t, 2>> _speed;
    std::array<canopen::CUserRpdo<Wheels>, 4> _wheels;
};

}  // namespace driver
