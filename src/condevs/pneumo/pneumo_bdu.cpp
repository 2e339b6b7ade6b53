// The pneumatic brake device in use and the texts of its commands and states. The configured device is set once by
// the driver layer and read by every thread, so it is an atomic pointer; the devices guard their own data.
#include <atomic>
#include <iostream>

#include "condevs/text/si_text.h"
#include "facades/condevs.h"
#include "facades/drivers.h"
#include "facades/ui.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/translit.h"

namespace condevs {

namespace {

// Language texts of the states and commands.
enum LangText : int {
    StateBraking = 95,
    StateRelease = 96,
    StateLap = 97,
    StateRunning = 98,
    CmdStep = 99,
    CmdRelease = 100,
    CmdText3 = 101,
    CmdText4 = 102,
    CmdQuietStep = 103,
    CmdLap = 104,
    CmdQuietRelease = 105,
    CmdRunning = 106,
};

/// Stands in while no brake device is configured: it reports brakes released with the valve in the running position
/// and carries out nothing.
class NullPneumoBrk final : public IPneumoBrk {
public:
    PneumoBrkState state() override { return PneumoBrkState::Running; }
    State stateEX() override { return {PneumoBrkState::Running, 0, 0, 0}; }
    sensors::kkm::Position resultingPos() override { return sensors::kkm::Running; }
    int resultingPosSource() override { return 1; }
    void operate(const PneumoCmd&) override { std::cout << "!!! Try brake without brake device" << std::endl; }
    void setPzar(double) override {}
    PneumoCmd getCurrentCommand() override { return {}; }
};

NullPneumoBrk& nullDevice() {
    static NullPneumoBrk device;
    return device;
}

std::atomic<IPneumoBrk*>& configuredDevice() {
    static std::atomic<IPneumoBrk*> device{nullptr};
    return device;
}

std::string pressureText(double pressure) {
    return si::asString_atm(pressure, 2, 1, false);
}

}  // namespace

IPneumoBrk::~IPneumoBrk() = default;

std::string PneumoCmd::asString() const {
    switch (kind) {
        case Step:
            return lang::getString(CmdStep) + pressureText(value);
        case Release:
            return lang::getString(CmdRelease) + pressureText(value);
        case TextOnly3:
            return lang::getString(CmdText3);
        case TextOnly4:
            return lang::getString(CmdText4);
        case QuietStep:
            return lang::getString(CmdQuietStep);
        case Lap:
            return lang::getString(CmdLap);
        case QuietRelease:
            return lang::getString(CmdQuietRelease);
        case Running:
            return lang::getString(CmdRunning);
    }
    return std::string("неопр."_cp);
}

std::string IPneumoBrk::State::asString() const {
    std::string text;
    if (flag1 != 0) text += '!';
    if (flag2 != 0) text += '#';
    if (flag3 != 0) text += '~';
    // Lap takes text 97 and release 96, as the language tables have them.
    switch (state) {
        case PneumoBrkState::Braking:
            return text + lang::getString(StateBraking);
        case PneumoBrkState::Lap:
            return text + lang::getString(StateLap);
        case PneumoBrkState::Release:
            return text + lang::getString(StateRelease);
        case PneumoBrkState::Running:
            return text + lang::getString(StateRunning);
        default:
            return text + "       ";
    }
}

std::ostream& operator<<(std::ostream& out, const PneumoCmd& command) {
    return out << util::translit(command.asString());
}

std::ostream& operator<<(std::ostream& out, const IPneumoBrk::State& state) {
    return out << util::translit(state.asString());
}

std::string resultingPosSourceText(int source) {
    switch (source) {
        case 0:
            return "?";
        case 1:
            return std::string("Р"_cp);
        case 2:
            return std::string("А"_cp);
        case 3:
            return std::string("Б"_cp);
    }
    return std::to_string(source);
}

namespace pneumoBdu {

IPneumoBrk* getDevice() {
    if (TrainEmu::isActive()) {
        if (IPneumoBrk* emulated = TrainEmu::pneumoBrk()) return emulated;
    }
    IPneumoBrk* configured = configuredDevice().load();
    return configured != nullptr ? configured : &nullDevice();
}

void setDevice(IPneumoBrk* device) {
    configuredDevice().store(device);
}

void operate(const PneumoCmd& command) {
    getDevice()->operate(command);
}
void setPzar(double pressure) {
    getDevice()->setPzar(pressure);
}
PneumoCmd getCurrentCommand() {
    return getDevice()->getCurrentCommand();
}
PneumoBrkState state() {
    return getDevice()->state();
}
IPneumoBrk::State stateEX() {
    return getDevice()->stateEX();
}
sensors::kkm::Position resultingPos() {
    return getDevice()->resultingPos();
}

}  // namespace pneumoBdu

}  // namespace condevs
