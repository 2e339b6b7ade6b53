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
void operate(double, double, int, double) {}
void Reset() {}
void setVibeg() {}
void setPretripVerdict(int) {}
}  // namespace traction

void setWheelspin(bool) {}
void startWhlspGrd() {}
void stopWhlspGrd() {}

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
void start() {}
void stop() {}
void shutdown() {}
std::string getCommandString() {
    return {};
}
}  // namespace tractor
