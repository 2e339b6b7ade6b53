/*
 * Passes traction commands to the traction process and turns its state into texts and figures for
 * other subsystems. A command is posted to the process and read back from it for display, while
 * the roll-up target goes straight to the process's logic. Starting runs the process; stopping
 * parks it and shutting down releases it, after which both set coasting, post an empty command and
 * end it. The display texts also depend on the screen mode, the slave role and the current sensor
 * readings.
 */
#include "condevs/tractor/tractor.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "condevs/text/si_text.h"
#include "condevs/tractor/tractor_process.h"
#include "facades/rt.h"
#include "facades/storage.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "sensors/sensors.h"

namespace tractor {

namespace {

// A bit mask: the mode value is tested with &, so other bits may be set beside it.
constexpr std::uint8_t kFullAccessMode = 0x20;
constexpr double kLimitMargin = 2.0 / 3.6;   // m/s below the limit at the train
constexpr double kTheorAccelCurrent = 25.0;  // A: from it on the model counts with the traction
constexpr double kOffTimePerUBau = 0.1;      // s per unit of the control value
constexpr double kOffTimeBase = 2.0;         // s
constexpr double kPodkatEpsilon = 0.001;

condevs::CTractorProcess& process() {
    return condevs::theTractorProcess();
}

std::string speedText(double v) {
    return util::speedToString(v, 2, 0, false);
}

void logContr(const char* text) {
    logs::get(logs::Contr) << text << std::endl;
}

// The logic returns at once on a nooper command, so a step that takes it leaves the coasting task
// set just before in place.
void coastAndEnd() {
    condevs::traction::setVibeg();
    process().post(CComand(nooper, 0.0));
    process().end();
}

}  // namespace

// The speed argument counts only for stabilisate. For razgon the maximum velocity is read once,
// here, so a later change does not reach an existing command; other kinds carry 0.
CComand::CComand(int kind_, double speed_) : kind(static_cast<TComandKind>(kind_)), speed(0.0) {
    if (kind == razgon)
        speed = storage::getMaxVelocity();
    else if (kind == stabilisate)
        speed = speed_;
}

CComand::CComand(const CComand& other) = default;
CComand::~CComand() = default;

std::ostream& operator<<(std::ostream& out, const CComand& command) {
    return out << getCommandStringEng(command);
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
    // Reached by a kind that matches no case, which the constructor's unchecked cast from int lets
    // through.
    return "INFINITEVALUE";
}

std::string getCommandStringRus(const CComand& command) {
    switch (command.kind) {
        case undef:
            return std::string("???"_cp);
        case nooper:
            return std::string("нет команды"_cp);
        case sbros:
            return std::string("сброс"_cp);
        case razgon:
            return std::string("разгоняемся"_cp);
        case stabilisate:
            // With the mode bit set the commanded speed is shown as it is. Otherwise the text
            // shows what the limit at the train leaves: a command of 80 km/h under a limit of 60
            // km/h reads 58.
            if (ui::getMode() & kFullAccessMode) {
                const std::string prefix = rt::isSlave() ? std::string("авт. "_cp) : std::string("стаб "_cp);
                return prefix + speedText(command.speed) + std::string("кмч"_cp);
            }
            return std::string("стаб "_cp) +
                   speedText(std::min(command.speed, integrator::getVelLims(sensors::dps::x()) - kLimitMargin)) +
                   std::string("кмч"_cp);
    }
    return "undef tractor cmd";
}

void start() {
    logContr("tractor start");
    process().run();
}

void stop() {
    logContr("tractor stop");
    process().park();
    coastAndEnd();
}

void shutdown() {
    process().release();
    coastAndEnd();
}

// True means that the command was posted, not that it was carried out. Without a connection
// nothing is posted and the process keeps what it had.
bool sendCommand(CComand command) {
    if (!condevs::isconnected()) return false;
    process().post(command);
    return true;
}

CComand getCurrentCommand() {
    return process().read();
}

std::string getCommandString() {
    const CComand command = process().read();
    auto& logic = process().logic();
    // The mode may change on the traction thread after this test, so podkatText() tests it again
    // and may still return an empty string.
    if (command.kind == stabilisate && logic.mode() == condevs::CTractorLogic::kRollUp)
        return logic.podkatText(command);
    return {};
}

std::string getLastOperDescr(bool plain) {
    const CComand command = process().read();
    // Instead of the target speed this shows the force now measured, without its sign. A slave, or
    // a caller passing plain, gets the command's own text.
    if ((ui::getMode() & kFullAccessMode) && !plain && command.kind == stabilisate && !rt::isSlave())
        return std::string("стаб "_cp) + si::asString_kN(std::abs(sensors::traction::FCurTraction()), 3, 0, false) +
               std::string(" кН"_cp);
    return getCommandStringRus(command);
}

double getTheorAccel() {
    const double current = sensors::current::IarmMean();
    const double x = sensors::dps::x();
    const double v = sensors::dps::v();
    if (current >= kTheorAccelCurrent)
        return integrator::trainAccelSum(x, v, current, condevs::traction::GetFMax(), 0, false);
    return integrator::trainAccelSum(x, v, false);
}

double getTractionOffTime() {
    if (condevs::traction::isFree()) return 0.0;
    // A control value of 50 gives 50 * 0.1 + 2 = 7 s. With the traction on, even a value of 0
    // gives 2 s.
    return condevs::traction::GetUBau() * kOffTimePerUBau + kOffTimeBase;
}

double getTargetVelocity(CComand command) {
    return process().logic().targetVelocity(command);
}

double getHeldSpeed(double v) {
    // The position is read at the call, so the limit applied is the one at the train now.
    return process().logic().heldSpeed(v, sensors::dps::x());
}

bool isPodkatActive() {
    // One copy is taken so that point and speed belong to the same target. A target stays active
    // up to and including its point, and a near-zero point or speed means there is none.
    const si::xv target = process().logic().getPodkat();
    return target.x >= kPodkatEpsilon && sensors::dps::x() <= target.x && target.v >= kPodkatEpsilon;
}

si::xv getPodkat() {
    return process().logic().getPodkat();
}

// Takes effect in the logic directly, without being posted as a command and without the connection
// test of sendCommand().
bool setPodkat(double x, double v) {
    process().logic().setPodkat(x, v);
    return true;
}

int getIterationCount() {
    return process().iterations();
}

}  // namespace tractor
