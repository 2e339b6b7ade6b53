#include "drivers/emulator/train_emulator.h"

#include <algorithm>
#include <iostream>

#include "drivers/layer/stop_task.h"
#include "facades/condevs.h"
#include "facades/system.h"
#include "integrator/motion/motion.h"
#include "integrator/train/train.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"
#include "sensors/sensors.h"
#include "storage/queries/route_queries.h"

namespace TrainEmu {
namespace {

constexpr int kPriority = 15;
constexpr std::uint32_t kStack = 0x28000;

/// The global emulation mode; it exists before the emulator and is never destroyed.
os::CEvent& emulationMode() {
    static os::CEvent* const mode = new os::CEvent(false);
    return *mode;
}

std::atomic<CTrainEmulator*> theEmulator{nullptr};

}  // namespace

CTrainEmulator::CTrainEmulator() : LoopProcess(kPriority, "TrainEmulator", kStack) {}

void CTrainEmulator::setActive(bool on) {
    if (on) {
        _activity.set();
        _a.store(0.0);
        setX(sensors::dps::x());
        condevs_idrv::emu_setconnect(true);
        sensors::setEmulation(true);
        TrainEmu::setActive(true);
    } else {
        TrainEmu::setActive(false);
        sensors::setEmulation(false);
        _activity.reset();
    }
}

bool CTrainEmulator::isActive() {
    return _activity.test();
}

void CTrainEmulator::setConnect(bool connected) {
    _connected.store(connected);
}

double CTrainEmulator::getX() {
    os::Lock lock(_lock);
    return _x;
}

void CTrainEmulator::setX(double x) {
    os::Lock lock(_lock);
    _x = x;
    _fedX = x;
}

double CTrainEmulator::getV() {
    os::Lock lock(_lock);
    return _v;
}

void CTrainEmulator::setV(double v) {
    os::Lock lock(_lock);
    _v = v;
    sensors::dps::emuSet(_fedX, v, 0.0);
}

double CTrainEmulator::getUcat() {
    os::Lock lock(_lock);
    return sensors::voltage::Ucat();
}

void CTrainEmulator::setUcat(double volts) {
    os::Lock lock(_lock);
    sensors::voltage::emuSetUcat(volts);
}

void CTrainEmulator::getPartsForces(double& traction, double& brake) {
    traction = _traction.force();
    brake = _pneumatic.force() + _recuperation.force();
}

void CTrainEmulator::setCmd(int kind, int, int b, int c, int) {
    switch (kind) {
        case kPneumaticCommand:
            logs::get(logs::App) << logs::Fatal << "Try to send emu PB command througth CTrainEmulator::setCmd"
                                 << std::endl;
            break;
        case kTractionCommand:
            _traction.setTarget(b, c);
            break;
        case kRecuperationCommand:
            _recuperation.setTarget(b, c);
            break;
        default:
            break;
    }
}

void CTrainEmulator::resetDevices() {
    for (EmuDevice* device : _devices) device->reset();
    _a.store(0.0);
}

void CTrainEmulator::code() {
    if (!_activity.waitFor(kStep)) return;
    _pacing.waitFor(kStep);
    const double now = os::time();
    const double dt = now - _lastTime;
    // A gap that is negative or too long (the first active step, a pause, a clock change) only restarts the
    // clock; so does a train without mass, whose forces would divide by zero.
    if (dt < 0.0 || dt > kMaxStep || !(_mass.load() > 0.0)) {
        _lastTime = now;
        return;
    }
    // A failure in the step is shown on the console and passed on to the process, which reports it.
    try {
        _integrate(now, dt);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        throw;
    } catch (...) {
        platform::rethrowIfCancelled();
        std::cerr << "Unknown exception!!!" << std::endl;
        throw kernel::Error("CTrainEmulator::_processIteration()");
    }
}

void CTrainEmulator::_integrate(double now, double dt) {
    double x = 0.0;
    double v = 0.0;
    {
        os::Lock lock(_lock);
        x = _x;
        v = _v;
    }
    const double mass = _mass.load();
    double sum = 0.0;
    for (EmuDevice* device : _devices) {
        device->step(dt);
        sum += device->acceleration(mass);
    }
    const double running =
        _traction.isActive() ? integrator::mainResistenceTjaga(v) : integrator::mainResistenceVibeg(v);
    const double grade = integrator::uklonResistence(x);
    const double a = sum - running - grade;

    os::Lock lock(_lock);
    // A speed set meanwhile counts: the step goes on from the present values.
    const double unbounded = _v + a * dt;
    const double v1 = std::clamp(unbounded, 0.0, kMaxSpeed);
    // A speed held at its bound changes only as far as the bound lets it: a standing train, which the resistances and
    // the brakes hold but do not move back, has no acceleration, and the step that brings it to a stand has the mean.
    const double a1 = v1 == unbounded || dt <= 0.0 ? a : (v1 - _v) / dt;
    _a.store(a1);
    const double x1 = _x + (v1 + _v) * 0.5 * dt;
    _fedX = x1;
    sensors::dps::emuSet(x1, v1, a1);
    // The point 100 m behind the train passed a signal in this step: the light is given again.
    const double signal = storage::svetofor::findNearestBackword(x1 - kSignalLookBack);
    if (_x - kSignalLookBack < signal) sensors::alsn::emuSetLight(sensors::alsn::light());
    _lastTime = now;
    _x = x1;
    _v = v1;
}

CTrainEmulator& trainEmulator() {
    CTrainEmulator* emulator = theEmulator.load();
    if (emulator == nullptr) {
        emulator = new CTrainEmulator;
        theEmulator.store(emulator);
    }
    return *emulator;
}

CTrainEmulator* existingEmulator() {
    return theEmulator.load();
}

bool setActive(bool on) {
    if (on) {
        emulationMode().set();
        condevs_idrv::emu_setconnect(true);
    } else {
        emulationMode().reset();
    }
    return on;
}

// --- what the rest of the system asks ---

bool isActive() {
    return emulationMode().test();
}

void setX(double x) {
    trainEmulator().setX(x);
}

bool activate(bool on) {
    return setActive(on);
}

void init() {
    CTrainEmulator& emulator = trainEmulator();
    emulator.resetDevices();
    if (!emulator.isRunning()) emulator.start();
    emulator.setActive(kernel::isStand());
}

void followOwnTrain() {
    CTrainEmulator& emulator = trainEmulator();
    integrator::train::single().addListener(&emulator);
    emulator.onTrainChanged(integrator::train::single().getMass());
}

// The object stays: the brake control, the controller and the train's listener list may still reach it.
void shutdown() {
    CTrainEmulator* emulator = existingEmulator();
    if (emulator == nullptr) return;
    integrator::train::single().removeListener(emulator);
    driver::stopProcess(*emulator);
}

double getX() {
    return trainEmulator().getX();
}
double getV() {
    return trainEmulator().getV();
}
void setV(double v) {
    trainEmulator().setV(v);
}
double getUcat() {
    return trainEmulator().getUcat();
}
void setUcat(double volts) {
    trainEmulator().setUcat(volts);
}
void getPartsForces(double& traction, double& others) {
    trainEmulator().getPartsForces(traction, others);
}

condevs::IPneumoBrk* pneumoBrk() {
    CTrainEmulator* emulator = existingEmulator();
    return emulator ? emulator->getPneumoBrk() : nullptr;
}

void setConnectFlag(bool connected) {
    trainEmulator().setConnect(connected);
}

bool isEmulatorRunning() {
    CTrainEmulator* emulator = existingEmulator();
    return emulator && emulator->isActive();
}

bool isConnectFlag() {
    CTrainEmulator* emulator = existingEmulator();
    return emulator && emulator->isConnected();
}

}  // namespace TrainEmu
