// The control-device layer is not built yet: these answer as a layer with no device configured. The null brake
// device knows no state, the traction device applies no force, and connection listeners have nothing to hear. The
// file goes when the layer comes.
#include "facades/condevs.h"
#include "facades/storage.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"

namespace condevs {

// Without a layer nothing checks the connection: the devices count as connected only while the check is off, and
// it is on until the settings say otherwise.
bool isconnected() {
    return false;
}
void addConnectListener(IConnectListener*) {}
void removeConnectListener(IConnectListener*) {}
void notifyConnectListeners(bool) {}

namespace pneumoBdu {
PneumoBrkState state() {
    return PneumoBrkState::Unknown;
}
IPneumoBrk::State stateEX() {
    return {};
}
void setDevice(IPneumoBrk*) {}

sensors::kkm::Position resultingPos() {
    return sensors::kkm::NoData;
}
PneumoCmd getCurrentCommand() {
    return {};
}
void operate(const PneumoCmd&) {}

// The null device: it knows no state and carries out nothing.
IPneumoBrk& getDevice() {
    class NullPneumoBrk final : public IPneumoBrk {
    public:
        PneumoBrkState state() override { return PneumoBrkState::Unknown; }
        State stateEX() override { return {}; }
        sensors::kkm::Position resultingPos() override { return sensors::kkm::NoData; }
        int resultingPosSource() override { return 0; }
        void operate(const PneumoCmd&) override {}
        void setPzar(double) override {}
        PneumoCmd getCurrentCommand() override { return {}; }
    };
    static NullPneumoBrk device;
    return device;
}
}  // namespace pneumoBdu

namespace traction {
bool isFree() {
    return true;
}
bool isActive() {
    return false;
}
bool isTractionScheme() {
    return false;
}
int GetOp() {
    return 0;
}
double GetFMax() {
    return 0.0;
}
double GetUBau() {
    return 0.0;
}
std::string asString(int) {
    return {};
}
}  // namespace traction

void setWheelspin(bool) {}

}  // namespace condevs

namespace condevs_idrv {
void emu_setconnect(bool) {}
}  // namespace condevs_idrv

namespace tractor {

CComand::CComand(TComandKind kind_, double speed_) : kind(kind_), speed(0.0) {
    if (kind == razgon)
        speed = storage::getMaxVelocity();
    else if (kind == stabilisate)
        speed = speed_;
}

std::string getCommandStringEng(const CComand& command) {
    switch (command.kind) {
        case undef:
            return "undef";
        case nooper:
            return "nooper";
        case sbros:
            return "sbros";
        case razgon:
            return "razgon";
        case stabilisate:
            return "stabilisate" + std::to_string(util::toInt<int>(command.speed * 3.6 + 0.5)) + " km/h";
    }
    return "INFINITEVALUE";
}

double getTheorAccel() {
    return 0.0;
}
}  // namespace tractor

namespace condevs {
void init() {}
void shutdown() {}
}  // namespace condevs

namespace tractor {
// The slot of a traction process that never ran holds "no operation".
std::string getLastOperDescr(bool) {
    return std::string("нет команды"_cp);
}
void startProcess() {}
void stopProcess() {}
}  // namespace tractor
