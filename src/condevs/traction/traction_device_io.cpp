// The traction device's view of the running system.
#include "condevs/connection/connection.h"
#include "condevs/traction/traction_2zi5d.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/integrator.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"

namespace condevs {

namespace {

// No value is kept between calls, so two readings taken in one step of the device may belong to
// different moments; code that needs one picture of the train must copy the values once.
class SystemTractionDeviceIo final : public TractionDeviceIo {
public:
    double now() override { return os::time(); }
    double x() override { return sensors::dps::x(); }
    double v() override { return sensors::dps::v(); }
    double iarmMax() override { return sensors::current::IarmMax(); }
    double iarmMin() override { return sensors::current::IarmMin(); }
    double iMax() override { return sensors::current::IMax(); }
    double tractionForce() override { return sensors::traction::FCurTraction(); }
    // The one-argument change to the facade's call is the fixed true; position and speed come from
    // the caller, so the device can ask about a point other than the present one.
    double forceSum(double x, double v) override { return integrator::trainForceSumSingle(x, v, true); }
    bool isNotClimb(double x) override { return integrator::IsNotClimb(x, 0.0); }
    double coastingCurve(double x) override { return integrator::getVelLimVybeg(x); }
    double brakingCurve(double x) override { return integrator::getVelLimBrake(x); }
    bool isProfileFractureAhead(double x, double v) override {
        // The distance searched depends on the speed passed in. A result of exactly 0 means no
        // fracture, and a non-zero result of either sign counts as one.
        return integrator::maxProfileFractureAhead(x, integrator::fractureLookAhead(v)) != 0;
    }
    bool isAuto() override { return controller::isAuto(); }
    double iUst() override { return controller::getIUst(); }
    double iUstStart() override { return controller::getIUstStart(); }
    double iUstDangerous() override { return controller::getIUstDangerous(); }
    int maxFr() override { return controller::getMaxFr(); }
    bool isWeightAbove500t() override { return storage::train::isWeightAbove500t(); }
    bool isRtMaster() override { return rt::isMaster(); }
    double remoteTraction() override { return rt::remoteTraction(); }
    bool isSlaveManualControl() override { return rt::isManualControl(); }
    bool isTractionScheme() override { return traction::isTractionScheme(); }
    int reportedStage() override { return traction::GetCurOP(); }
    std::uint8_t userMode() override { return ui::getMode(); }
    int setTraction(double current, std::uint8_t stage) override { return driver::vora::setTraction(current, stage); }
    // The namespace qualifier is needed: a plain controlOff() here would find this member function
    // and call itself without end.
    void controlOff() override { condevs::controlOff(); }
    // Only informs the driver, by a sound and a message; it switches nothing off, which is the job
    // of controlOff().
    void alarmControlOff() override {
        ui::play(ui::Sound::Attention);
        ui::message(" СУЛ"_cp, " нет управл. автовед."_cp, 4, 1, 0, 0);
    }
};

}  // namespace

// The object is built by the first call, and the language guards that construction against
// concurrent callers.
TractionDeviceIo& systemTractionDeviceIo() {
    static SystemTractionDeviceIo io;
    return io;
}

// The device keeps a reference to the object from systemTractionDeviceIo(). That object is
// finished before the device's constructor runs, so at program exit the device is destroyed first
// and its reference stays valid to the end.
Traction2ZI5D& theTraction() {
    static Traction2ZI5D device(-1, 40960, systemTractionDeviceIo(), systemForceRegulator());
    return device;
}

}  // namespace condevs
