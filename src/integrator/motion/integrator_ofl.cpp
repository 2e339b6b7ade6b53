/*
 * Each period code() passes straight on to the speed-limit store; starting and stopping go through
 * the same accessor, which builds the single process on first use.
 */
#include "integrator/motion/integrator_ofl.h"

#include "facades/integrator.h"
#include "storage/limits/vlims.h"

namespace integrator {

IntegratorOfl::IntegratorOfl() : DiscrProcess(0, "IntegratorOfl", kPeriod, 65536) {}

void IntegratorOfl::code() {
    storage::vlims::updateOperatingVLimWindow();
}

IntegratorOfl& getIntegratorOfl() {
    static IntegratorOfl process;
    return process;
}

void startOfl() {
    getIntegratorOfl().start();
}

void stopOfl() {
    getIntegratorOfl().terminate();
}

}  // namespace integrator
