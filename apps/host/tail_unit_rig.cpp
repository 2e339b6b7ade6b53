/*
 * Prepares the home's settings for a simulated tail unit and runs that unit behind its modem.
 * `install` names port 5 in the settings, the constructor joins that port to the rig's port 105
 * and switches the modem on, and `couple` carries the unit's line pressure over to the locomotive.
 */
#include "host/tail_unit_rig.h"

#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "host/installation.h"
#include "platform/simulation.h"

namespace host {

namespace {

constexpr const char* kSettingsFile = "_param.swp";
constexpr const char* kTailUnitSwitch = "bhv.ini";  // the wizard offers the train with the tail unit only with it
constexpr int kSerialPortType = 0;                  // "MostCOMType": a serial port

}  // namespace

void TailUnitRig::install(const std::filesystem::path& dataDir) {
    const auto path = dataDir / kSettingsFile;
    std::string text;
    if (std::ifstream file{path, std::ios::binary}) {
        std::ostringstream read;
        read << file.rdbuf();
        text = read.str();
    }
    // Another modem port there would be read instead of ours, or beside it.
    if (text.find("[Comm]") != std::string::npos)
        throw InstallationError("--tail-unit: the settings " + path.string() + " already name the modem's port");
    // Ends an unfinished last line, so that "[Comm]" starts a line of its own.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += fmt::format("[Comm]\r\nMostCOMType={}\r\nMostCOM={}\r\n", kSerialPortType, kSystemPort);
    std::ofstream file{path, std::ios::binary | std::ios::trunc};
    // The flush brings a failed write to light here, where it can still be reported, and not in
    // the stream's destructor.
    if (!(file << text) || !file.flush()) throw InstallationError("--tail-unit: cannot write " + path.string());
    std::ofstream switchFile{dataDir / kTailUnitSwitch, std::ios::binary | std::ios::app};
    if (!switchFile) throw InstallationError("--tail-unit: cannot write " + (dataDir / kTailUnitSwitch).string());
}

// The comma operator connects the two ports before the modem is built on one of them. `unit` is
// built from `modem`, so the class must declare `modem` first.
TailUnitRig::TailUnitRig(int address)
    : modem((platform::sim::connectPorts(kSystemPort, kRigPort), rig::MostModem::Serial{kRigPort})),
      unit(modem, address, kChannel) {
    unit.setChargePressure(kTailCharge);
    modem.switchOn();
}

void TailUnitRig::couple(rig::SimulatedLocomotive& loco) {
    constexpr int kClosed = 0;
    // An empty value, given while the valve is closed, takes the place of the pressure handed over
    // before.
    loco.setTailVent(unit.valveState() != kClosed ? std::optional(unit.linePressure()) : std::nullopt);
}

TailUnitRig::~TailUnitRig() {
    modem.switchOff();
}

}  // namespace host
