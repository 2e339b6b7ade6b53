// The traction force regulator's view of the running system.
#include "condevs/connection/connection.h"
#include "condevs/regulator/traction_regulator.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/integrator.h"
#include "kernel/journal/journal.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"

namespace condevs {
namespace {

// Answers the regulator's questions about the running system by forwarding each one to the
// sensors, the controller, the motion model, the traction device, the exchange driver or the
// journal. Nothing is cached here, so two calls within one regulation step may give different
// readings, and a caller that needs one consistent value has to keep it. The functions at the end
// give other code the regulator's settings entry points.
constexpr double kSectionWeight = 96000.0;  // kg per locomotive section

class SystemTrInputs final : public TrInputs {
public:
    double now() override { return os::time(); }
    double x() override { return sensors::dps::x(); }
    double v() override { return sensors::dps::v(); }
    double a() override { return sensors::dps::a(); }
    double armatureCurrentMean() override { return sensors::current::IarmMean(); }
    double motorVoltage() override { return sensors::voltage::Ueng(consts::OwnSection, 1); }
    bool isWheelspin() override { return sensors::misc::isWheelspin(); }
    bool isCheckWheelspin() override { return controller::isCheckWheelspin(); }
    double trainForceSum(double x, double v) override { return integrator::trainForceSumSingle(x, v, true); }
    bool isNotClimb(double x, double length) override { return integrator::IsNotClimb(x, length); }
    double iUst() override { return controller::getIUst(); }
    double iUstStart() override { return controller::getIUstStart(); }
    double uUst() override { return controller::getUUst(); }
    double trainMass() override { return integrator::trainMass(integrator::TrainKind::Single); }
    // Follows the section count on each call: two sections give 2 * 96000 = 192000 kg.
    double locoWeight() override { return locoSections() * kSectionWeight; }
    int locoSections() override { return controller::amountLocoSections(); }
    int curOP() override { return traction::GetCurOP(); }
    int zone() override { return traction::GetZone(); }
    double alpha() override { return traction::GetAlpha(); }
    // The braces fill ExchangeStatus by position, so the order of the four calls must match the
    // order of its fields.
    ExchangeStatus exchangeStatus() override {
        return {driver::vora::exchangeState(), driver::vora::lastExchError(), driver::vora::curExchError(),
                driver::vora::requestState()};
    }
    bool journalOn() override { return jou::isOn(); }
    void journal(std::string_view line) override { jou::write(line); }
};

}  // namespace

// The object is built on the first call and lives until the program ends; it has no fields, so
// callers share no state through it.
TrInputs& systemTrInputs() {
    static SystemTrInputs inputs;
    return inputs;
}

}  // namespace condevs

namespace condevs {

void readTractionRegulatorSettings() {
    theTRregulator().readSettings();
}

namespace traction {
// Takes a locked copy of the settings, so a change of LogFlags shows at the next call.
int regulatorLogFlags() {
    return trSettings().get().logFlags;
}
}  // namespace traction

}  // namespace condevs
