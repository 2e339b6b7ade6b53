#pragma once
/// The rules of the driving screen's status texts, as functions of the values they are made of: the state marks, the
/// reason that keeps automatic driving from starting and the information line. `CMainScreen` gathers the values from
/// their owners and calls these; they keep no state and take no lock, so any task may call them.
#include <string>

#include "controller/core/refusal.h"
#include "facades/rt.h"
#include "facades/sensors.h"

namespace ui::status {

/// What the marks between "[" and "]" show, in their order.
struct MarkInputs {
    // Control.
    bool autoOn = false;
    bool tractionActive = false;
    bool serviceMode = false;  ///< user-mode bit 32
    bool podkatEnabled = false;
    bool podkatActive = false;
    bool rtMaster = false;
    bool remoteAutoDrive = false;
    bool remoteSulCause = false;
    // Control devices and braking sets.
    bool connected = false;
    bool pneumatic = false;
    bool electro = false;
    // Traction quality and inputs.
    bool wheelspin = false;
    double iarmSpread = 0.0;  ///< A, largest minus smallest armature current
    bool bduSignal = false;
    bool correctionPending = false;  ///< a correction impulse less than 3 s ago
    bool emulation = false;          ///< the train emulator stands in for the equipment
    bool modem = false;              ///< a ground-link modem exists
    bool modemHeard = false;         ///< it was heard within 2 s
    bool modemFlag = false;          ///< its input's status flag
    bool checkWheelspin = true;      ///< the check switch "Боксования"
    // Partners.
    bool linked = false;  ///< distributed traction or virtual coupling on
    int channel1 = 0;     ///< link states of RT channels 1 and 2
    int channel2 = 0;
    bool slave = false;
    bool masterAutoDrive = false;
    // Tail unit.
    bool bhv = false;
    bool pneumoFromAuto = false;  ///< the pneumatic brake controller's last command came from automatic driving
    bool bhvStatusFlag = false;   ///< either status flag of the unit's last answer
    bool bhvThirdStatus = false;
};
std::string stateMarks(const MarkInputs& in);

/// What may keep automatic driving from starting, or what it does while on.
struct BlockingInputs {
    bool autoOn = false;
    bool directorActive = false;
    std::string directorText;     ///< the braking director's status text
    std::string lastOperation;    ///< the traction process's last operation
    double targetVelocity = 0.0;  ///< m/s, below 0 while not computed
    bool bduOk = true;
    bool connected = false;
    bool shunting = false;
    bool needPretripTest = false;
    bool rtMaster = false;
    rt::RtRouteStatus route = rt::RtRouteStatus::Equal;  ///< the comparison with the slave, as master
    std::string routeLoadText;                           ///< the route-load unit's text
    bool follower = false;                               ///< virtual-coupling follower
    rt::RtRouteStatus forwardRoute = rt::RtRouteStatus::Equal;
    sensors::alsn::Light light = sensors::alsn::NoCode;
    bool zeroSpeed = false;
    bool maxTraction = false;
    bool forwardInfoActual = false;
    double forwardDistance = 0.0;  ///< m
    /// The controller's own readiness answer; checked last, so the reasons above keep their texts.
    controller::Refusal refusal = controller::Refusal::None;
    std::string brakingText;  ///< the controller's braking text
};
/// @param braking  the braking text in place of the start prompt (the cab display's text line)
std::string blockingReason(const BlockingInputs& in, bool braking);
/// The short text of a readiness refusal for the state row; empty for `None`.
std::string refusalText(controller::Refusal refusal);

/// What the information line is made of.
struct InfoInputs {
    bool recording = false;     ///< route objects are being recorded
    bool partnerHeard = false;  ///< distributed traction on and the partner heard
    std::string syncText;       ///< the parameter synchronisation's state text
    std::string coordNote;      ///< the note of a coordinate jump or correction less than 3 s old; empty when none
    bool speedTarget = false;   ///< the speed strategy decides
    std::string speedTargetCause;
    sensors::alsn::Light light = sensors::alsn::NoCode;
    bool permissive = true;
    double signalDistance = -1.0;  ///< m to the nearest signal ahead; -1 when there is none
    bool yellowMainTrack = false;
    bool yellowFlash = false;
    bool poUdaleniju = false;
    bool brakeTestMode = false;
    bool brakeTestPlace = false;     ///< a brake-test place lies ahead of 500 m behind the train
    double brakeTestDistance = 0.0;  ///< m from the train to it
    std::string brakeTestKmPicket;   ///< its kilometre/picket text
    bool neutralSection = false;     ///< a neutral section is near or being passed
    std::string neutralSectionText;
    std::string defaultText;  ///< the controller's status text
};
std::string infoLine(const InfoInputs& in);

}  // namespace ui::status
