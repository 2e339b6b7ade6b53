/*
 * Holds the program's single set of switches, built on first use.
 */
#include "controller/core/service_switches.h"

namespace controller {

ServiceSwitches& serviceSwitches() {
    static ServiceSwitches switches;
    return switches;
}

}  // namespace controller
