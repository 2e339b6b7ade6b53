// The brake regulators' view of the running system, and their settings at start-up.
#include "brake/regulator/br_regulator.h"
#include "brake/regulator/rbr_regulator.h"
#include "condevs/regulator/traction_regulator.h"
#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/integrator.h"
#include "kernel/journal/journal.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"

namespace brake {
namespace {

// Holds no state: each call asks the sensor, integrator or controller facade afresh, so two calls
// within one step can return different values.
class SystemRbrInputs final : public RbrInputs {
public:
    double now() override { return os::time(); }
    double dayTime() override { return os::dayTime(); }
    double v() override { return sensors::dps::v(); }
    double a() override { return sensors::dps::a(); }
    double armatureMean() override { return sensors::current::IarmMean(); }
    double armatureMin() override { return sensors::current::IarmMin(); }
    double armatureMax() override { return sensors::current::IarmMax(); }
    double field() override { return sensors::current::Ifld(); }
    double fieldMax() override { return sensors::current::IfldMax(); }
    // The same train kind as in `SystemBrInputs`, so both regulators work from one source of mass.
    double trainMass() override { return integrator::trainMass(integrator::TrainKind::Single); }
    int locoSections() override { return controller::amountLocoSections(); }
    double elBrIarmMax() override { return controller::getEL_BR_IarmMax(); }
    // Puts the regulator's own files, "rbr.txt" among them, under the log path.
    std::string filePath(std::string_view name) override { return kernel::getPath(kernel::kPathLogs).append(name); }
    void journal(std::string_view line, std::uint32_t format) override { jou::write(line, format); }
    void debugLog(std::string_view line) override {
        // The level is tested before the stream is fetched, so a disabled debug level costs no
        // formatting; `std::endl` flushes each line.
        if (logs::isEnabled(logs::Ebrake, logs::Debug)) logs::get(logs::Ebrake) << logs::Debug << line << std::endl;
    }
};

class SystemBrInputs final : public BrInputs {
public:
    double now() override { return os::time(); }
    double v() override { return sensors::dps::v(); }
    double armatureMean() override { return sensors::current::IarmMean(); }
    double field() override { return sensors::current::Ifld(); }
    double trainMass() override { return integrator::trainMass(integrator::TrainKind::Single); }
    // Weight and exchange status come through the traction regulator's inputs, not from a second
    // reading of their own.
    double locoWeight() override { return condevs::systemTrInputs().locoWeight(); }
    int locoSections() override { return controller::amountLocoSections(); }
    double a() override { return sensors::dps::a(); }
    double x() override { return sensors::dps::x(); }
    bool isWheelspin() override { return sensors::misc::isWheelspin(); }
    bool isCheckWheelspin() override { return controller::isCheckWheelspin(); }
    double trainForceSum(double x, double v) override { return integrator::trainForceSumSingle(x, v, true); }
    std::array<int, 4> exchangeStatus() override {
        // The names are lost in the array, so the order is the contract: index 0 is the state, 1
        // the last error, 2 the current error, 3 the request state.
        const auto x = condevs::systemTrInputs().exchangeStatus();
        return {x.state, x.lastError, x.currentError, x.requestState};
    }
    bool journalOn() override { return jou::isOn(); }
    void journal(std::string_view line) override { jou::write(line); }
};

}  // namespace

// Built at the first call, so its use does not depend on the order in which static objects of
// other files are initialised.
BrInputs& systemBrInputs() {
    static SystemBrInputs inputs;
    return inputs;
}

RbrInputs& systemRbrInputs() {
    static SystemRbrInputs inputs;
    return inputs;
}

// The regulator keeps a reference to its inputs. `systemRbrInputs()` runs while the regulator is
// being built, so the inputs are complete first and are destroyed after it.
RBR_regulator& theRBRregulator() {
    static RBR_regulator regulator(systemRbrInputs());
    return regulator;
}

// Also creates the regulator, if nothing asked for it earlier. It takes no lock, so it belongs in
// the start sequence, before a screen can run a step.
void readRegulatorSettings() {
    theRBRregulator().readSettings(kernel::mainSettings());
    readBrSettings(kernel::mainSettings(), systemBrInputs());
}

}  // namespace brake
