// The traction parts of the control-device layer are not built yet: the traction device applies no force and the
// traction process has never run. The file goes when they come.
#include "facades/condevs.h"
#include "facades/storage.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"

namespace condevs {

namespace traction {
bool isFree() {
    return true;
}
bool isActive() {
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

// No electric-brake parameter set yet: its defaults apply.
namespace condevs {
double elBrakeParam(int index) {
    switch (index) {
        case ElBrakeFtMin:
            return 30000.0;
        case ElBrakeFtPT:
            return 35000.0;
        case ElBrakeT_PT:
            return 20.0;
        case ElBrakeIarmStart:
            return 150.0;
        case ElBrakeIfldStart:
            return 300.0;
        case ElBrakeV_MIN:
            return 0.1 / 3.6;
        case ElBrakeV_MAX:
            return 120.0 / 3.6;
        default:
            return 0.0;
    }
}
}  // namespace condevs
