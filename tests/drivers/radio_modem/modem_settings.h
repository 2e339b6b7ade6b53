#pragma once
// The modem's settings of section "Comm", as the start reads them.
#include "facades/controller.h"
#include "kernel/settings/ini_file.h"

namespace driver {

/// @param type  "MostCOMType"; @param port  "MostCOM"; @param power  "MostTxPower"
inline void configureModem(int type, int port, int power) {
    CIniFile& ini = kernel::mainSettings();
    ini.setInt("Comm", "MostCOMType", type);
    ini.setInt("Comm", "MostCOM", port);
    ini.setInt("Comm", "MostTxPower", power);
    controller::readSettings();
}

}  // namespace driver
