// The sensors are not built yet: these answer as sensors to which no device has reported anything. Setters and
// listeners have nothing to act on. The file goes when the sensors come.
#include "facades/sensors.h"

namespace sensors {

bool isEmulation() {
    return false;
}
void addListener(ISensorListener*) {}
void removeListener(ISensorListener*) {}

namespace dps {
// The wheel that the start sequence gives the speed sensor before any setting is read.
constexpr double kDefaultRim = 1.248;  // m
constexpr int kDefaultCogs = 42;

double x() {
    return 0.0;
}
void setX(double, bool) {}
double v() {
    return 0.0;
}
bool isStopped() {
    return true;
}
double a() {
    return 0.0;
}
double rim() {
    return kDefaultRim;
}
int cogs() {
    return kDefaultCogs;
}
void resetRoute() {}
void resetExternalWatch() {}
void setExternalXEn(bool) {}
}  // namespace dps

namespace alsn {
Light light() {
    return NoCode;
}

// White is permissive only before a semi-automatic block signal, and with no route there is no signal ahead.
bool isPermissiveLight(Light light) {
    return light == Green;
}

std::string lightAsString(Light light) {
    // Code page 1251 bytes of "???", "бел", "кж", "желт", "зел", "красн".
    switch (light) {
        case NoCode:
            return "???";
        case White:
            return "\xE1\xE5\xEB";
        case RedYellow:
            return "\xEA\xE6";
        case Yellow:
            return "\xE6\xE5\xEB\xF2";
        case Green:
            return "\xE7\xE5\xEB";
        case Red:
            return "\xEA\xF0\xE0\xF1\xED";
    }
    return "X";
}
}  // namespace alsn

namespace kkm {
Position position() {
    return NoData;
}
}  // namespace kkm

namespace pressure {
double Pers() {
    return 0.0;
}
double Plin(consts::TSection) {
    return 0.0;
}
double Pcyl(consts::TSection) {
    return 0.0;
}
}  // namespace pressure

namespace current {
double IMax() {
    return 0.0;
}
double IarmMax() {
    return 0.0;
}
}  // namespace current

namespace voltage {
double Ucat() {
    return 0.0;
}
double Ueng(consts::TSection, int) {
    return 0.0;
}
}  // namespace voltage

namespace traction {
double FCurTraction() {
    return 0.0;
}
}  // namespace traction

namespace recup {
double FCurRecup() {
    return 0.0;
}
}  // namespace recup

namespace gps {
Fix data() {
    return {};
}
void setCorrectionOn(bool) {}
}  // namespace gps

}  // namespace sensors

namespace gpscorr {
void init() {}
}  // namespace gpscorr

namespace sensors {
void setEmulation(bool) {}
namespace dps {
void initDefault() {}
void markRestored() {}
}  // namespace dps
namespace current {
double Iarm(consts::TSection, int) {
    return 0.0;
}
double Ifld(consts::TSection) {
    return 0.0;
}
}  // namespace current
}  // namespace sensors

namespace gpscorr {
void readSettings() {}
}  // namespace gpscorr
