#include "rt/remote_control/partner_texts.h"

#include <cmath>

#include "condevs/text/si_text.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "rt/communicators/communicator.h"

namespace rt {

namespace {

/// The force in whole kN, at least three characters wide.
std::string forceFigure(double force) {
    return si::asString_kN(force, 3, 0, false);
}

bool isElectricBraking(std::int32_t scheme) {
    return scheme == 1 || scheme == 2;
}

/// A force in electric braking with one minus sign, whether the partner reports it negative or not.
std::string forceText(double force, std::int32_t scheme) {
    return forceFigure(isElectricBraking(scheme) ? -std::fabs(force) : force);
}

/// "ТЦ" when the brake unit is in its running state with the cylinders filled, else the unit's state text.
std::string brakingText(const condevs::IPneumoBrk::State& pneumo, bool cylinderFilled) {
    if (pneumo.state == condevs::PneumoBrkState::Running && cylinderFilled) return std::string("ТЦ"_cp);
    return pneumo.asString();
}

/// "П!" and "Э!" in front for braking to a stop that the partner reports.
std::string withStopMarks(std::string text, const CRTMainStates& main) {
    if (main.emcy) text = std::string("Э!"_cp) + text;
    if (main.pst) text = std::string("П!"_cp) + text;
    return text;
}

}  // namespace

std::string slaveStateText(const CRTSlaveState& slave) {
    const double force = slave.tb.tractn;
    std::string text;
    if (slave.main.brk) {
        text = brakingText(slave.tb.pneumo, slave.pcyl);
    } else if (slave.main.a) {
        // A slave that drives itself shows its force without the unit.
        if (force == 0.0)
            text = slave.pcyl ? std::string("ТЦ"_cp) : std::string("выб"_cp);
        else
            text = (slave.pcyl ? std::string("ТЦ!"_cp) : std::string()) + forceFigure(force);
    } else if (force == 0.0) {
        text = slave.pcyl ? std::string("[пассив]+ТЦ"_cp) : std::string("[пассив]"_cp);
    } else {
        text = (slave.pcyl ? std::string("ТЦ!"_cp) : std::string()) + std::string("M->"_cp) +
               forceText(force, slave.tb.scheme) + std::string("кН"_cp);
    }
    return withStopMarks(std::move(text), slave.main);
}

std::string masterCommandText(const CRTMasterState& master, double force, bool cylinderFilled) {
    std::string text;
    if (master.main.brk) {
        text = brakingText(master.tb.pneumo, cylinderFilled);
    } else if (force == 0.0) {
        text = cylinderFilled ? std::string("ТЦ"_cp) : std::string("выб"_cp);
    } else {
        text = (cylinderFilled ? std::string("ТЦ!"_cp) : std::string()) +
               (master.main.a ? std::string() : std::string("M->"_cp)) + forceText(force, master.tb.scheme) +
               std::string("кН"_cp);
    }
    return withStopMarks(std::move(text), master.main);
}

std::string syncActivityText(bool withRoute) {
    if (std::string text = links::sendmgr::pendingName(); !text.empty()) return text;
    if (std::string text = links::recvmgr::pendingName(); !text.empty()) return text;
    if (withRoute) {
        if (std::string text = routeManagerStatusText(); !text.empty()) return text;
    }
    CRTCommunicator* current = communicator();
    if (current == nullptr) return {};
    CRTLink& link = current->channelLink(1);
    if (link.isReceivingBlock()) return loadKindName(link.receivingBlockKind());
    if (link.isSendingBlock()) return loadKindName(link.sendingBlockKind());
    return {};
}

}  // namespace rt
