// The eleven control icon codes of the cab display unit's picture: the state symbols of the own locomotive and of
// its partner (the other locomotive, the other train of a virtual coupling, or the tail unit).
#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/functions.h"
#include "drivers/cu600/cu600_unit.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "drivers/vora/vora_state.h"
#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "sensors/sensors.h"
#include "ui/cabdisplay/txt_suppl.h"

namespace ui {
namespace {

// Positions in the code array that controlIcons returns. They run from 0 without gaps, so a new
// icon needs kIcons to grow with it.
enum Icon : std::size_t {
    OwnControl = 0,
    PartnerControl = 1,
    PartnerLink = 2,
    OwnPneumatic = 3,
    PartnerPneumatic = 4,
    OwnElectric = 5,
    PartnerElectric = 6,
    OwnTraction = 7,
    PartnerTraction = 8,
    OwnState = 9,
    PartnerState = 10,
};

// The state characters in code page 1251.
constexpr std::uint8_t kNoDevices = 0xD6;    // "Ц"
constexpr std::uint8_t kStopBraking = 0xDD;  // "Э"
constexpr std::uint8_t kWheelSpin = 0xE1;    // "б"
constexpr std::uint8_t kSwitchOff = 0xC7;    // "Ч"
constexpr std::uint8_t kByDistance = 0xC6;   // "Ж"
constexpr std::uint8_t kUnitAuto = 0xD3;     // "У"
constexpr std::uint8_t kUnitManual = 0xF3;   // "у"
constexpr std::uint8_t kYellowFlash = ':';
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kExtendedModeBit = 64;  // of the user mode

// The director's braking: 1 pneumatic, 2 electric, 0 none.
int brakingKind() {
    // Electric is asked first, so it wins when both kinds report a start.
    if (brake::isBrakingElectroStart()) return 2;
    if (brake::isBrakingStart()) return 1;
    return 0;
}

// The first condition that holds decides, so the order is the priority: missing devices hide
// everything else, and stop braking hides wheel spin. The light matters for two of the modes only,
// yellow for the flashing one and green for the one by distance.
std::uint8_t ownStateCharacter() {
    const sensors::alsn::Light light = sensors::alsn::light();
    if (!condevs::isconnected()) return kNoDevices;
    if (controller::isExtrimBraking()) return kStopBraking;
    if (sensors::misc::isWheelspin()) return kWheelSpin;
    if (light == sensors::alsn::Yellow && controller::isYellowFlashMode()) return kYellowFlash;
    if (light == sensors::alsn::Green && controller::isPoUdaleniju()) return kByDistance;
    // The unit's own mode is shown only if there is an exchange, byte 5 of its answer is not 0 and
    // the user mode has bit 64 set; mode 66 (64 + 2) passes, mode 2 does not. Without a state
    // object the character is the manual one.
    if (driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance();
        exchange != nullptr && exchange->getAnswerData()[5] != 0 && (ui::getMode() & kExtendedModeBit) != 0) {
        driver::VORAState* state = driver::VORAState::instance();
        return state != nullptr && state->isBuAuto() ? kUnitAuto : kUnitManual;
    }
    return kBlank;
}

}  // namespace

// Codes the link from the synchronisation state and, in state 2, from the two channels. There a
// channel 1 status of 0 gives 2 whatever channel 2 reports; statuses 1 and 0 give 3, 3 and 1 give
// 2, 1 and 1 give 4. In states other than 0 to 2 the code alternates between 1 and 4 with _blink.
std::uint8_t GuiVora_TxtSuppl::_linkCode() {
    const int l1 = rt::channelLinkStatus(1);
    const int l2 = rt::channelLinkStatus(2);
    switch (rt::syncroState()) {
        case 0:
            return 4;
        case 1:
            return 2;
        case 2:
            if (l1 == 0) return 2;
            if (l2 == 0) return 3;
            return l1 == 3 ? 2 : 4;
        default:
            return _blink ? 1 : 4;
    }
}

// Fills the partner's codes from the first source present: the other locomotive, then the tail
// unit, then the coupled train. Codes that a branch doesn't write keep the 0 set by the caller.
void GuiVora_TxtSuppl::_partnerIcons(std::array<std::uint8_t, kIcons>& codes) {
    // The state is a character, not a code, so it starts as a blank; the caller recodes it even
    // when no source is present.
    codes[PartnerState] = kBlank;
    if (!rt::isOff()) {
        if (rt::isConnected()) {
            // The master reads the remote side's flags, a slave reads the master's.
            const bool master = rt::isMaster();
            const bool automatic = master ? rt::isRemoteAutoDrive() : rt::isMasterAutoDrive();
            codes[PartnerControl] = automatic ? 1 : 2;
            switch (rt::remotePneumo()) {
                case 1:
                case 2:
                    codes[PartnerPneumatic] = 3;
                    break;
                case 3:
                    codes[PartnerPneumatic] = 4;
                    break;
                case 4:
                    codes[PartnerPneumatic] = 1;
                    break;
                default:
                    codes[PartnerPneumatic] = 0;
            }
            const int scheme = rt::remoteSchemeCurrentState();
            codes[PartnerElectric] = scheme == 0 ? 1 : (scheme == 1 || scheme == 2) ? 3 : 0;
            codes[PartnerTraction] = (master ? rt::isRemoteTractionOff() : rt::isMasterTractionOff()) ? 1 : 2;
            // Stop braking comes before the switch-off sign, which is shown just on the master
            // while the remote side drives automatically, and that before wheel slip.
            if (rt::isRemoteEmergency())
                codes[PartnerState] = kStopBraking;
            else if (master && automatic && rt::hasRemoteSulCause())
                codes[PartnerState] = kSwitchOff;
            else if (rt::isRemoteWheelSlip())
                codes[PartnerState] = kWheelSpin;
        }
        // Written even without a connection, when the other partner codes stay empty.
        codes[PartnerLink] = _linkCode();
    } else if (driver::bhv::exists()) {
        codes[PartnerLink] = driver::bhv::isAnswerFresh() ? 2 : driver::bhv::isSecondAnswerFresh() ? 3 : 4;
        if (!driver::bhv::isOnline())
            codes[PartnerPneumatic] = 0;
        else if (driver::bhv::isActive())
            codes[PartnerPneumatic] = 3;
        else
            codes[PartnerPneumatic] = driver::bhv::isLastCtrlEnabled() ? 1 : 5;
    } else if (virtrt::virtrtmode()) {
        // The slave's partner is the train ahead, otherwise it is the train behind; each pair of
        // calls below follows this choice.
        const bool ahead = virtrt::virtrtslave();
        if (ahead ? virtrt::isForwardTrainInfoActual() : virtrt::isBackwordTrainInfoActual()) {
            const int mode = ahead ? virtrt::forwardTrainCtrlMode() : virtrt::backwordTrainCtrlMode();
            codes[PartnerControl] = mode == 2 ? 1 : 2;
            constexpr int kExtremeBraking = 7;
            int valve = ahead ? virtrt::forwardTrainKkmPos() : virtrt::backwordTrainKkmPos();
            // Extreme braking replaces the reported valve position, so the pneumatic code becomes
            // 3 and the state below shows stop braking. A reported position of 7 has the same
            // effect.
            if (ahead ? virtrt::isForwardTrainExtrimBraking() : virtrt::isBackwordTrainExtrimBraking())
                valve = kExtremeBraking;
            codes[PartnerPneumatic] = valve == 1 ? 4 : valve == 2 ? 1 : (valve >= 3 && valve <= 7) ? 3 : 0;
            codes[PartnerElectric] =
                (ahead ? virtrt::isForwardTrainElBraking() : virtrt::isBackwordTrainElBraking()) ? 3 : 1;
            codes[PartnerTraction] =
                (ahead ? virtrt::isForwardTrainNoTraction() : virtrt::isBackwordTrainNoTraction()) ? 1 : 2;
            if (valve == kExtremeBraking) codes[PartnerState] = kStopBraking;
        }
        // Outside the check for current data, so the link is still shown when the partner's data
        // is out of date.
        codes[PartnerLink] = _linkCode();
    }
}

// Builds the own codes first, then lets _partnerIcons add the partner's, and recodes the two state
// characters last.
std::array<std::uint8_t, GuiVora_TxtSuppl::kIcons> GuiVora_TxtSuppl::controlIcons() {
    std::array<std::uint8_t, kIcons> codes{};
    const bool automatic = controller::isAuto();
    codes[OwnControl] = automatic ? 1 : controller::isShuntingMode() ? 3 : 2;

    const int s = static_cast<int>(brake::pneumoBrakeController_getPBstate());
    const int k = brakingKind();
    const bool pneumatic = controller::isEnabledPneumatic();
    // With pneumatic braking disabled and the controller in state 0 the code is a steady 5. In
    // another state under automatic driving it alternates with _blink between 5 and the state's
    // code, for example 3 for state 1.
    if (!pneumatic && s == 0)
        codes[OwnPneumatic] = 5;
    else if (!pneumatic && automatic && _blink)
        codes[OwnPneumatic] = 5;
    else if (pneumatic && k == 1)
        codes[OwnPneumatic] = 2;
    else
        codes[OwnPneumatic] = s == 0 ? 1 : (s == 1 || s == 2) ? 3 : s == 3 ? 4 : 0;

    const int c = sensors::current::electricSchemeCurrentState();
    // An assembled scheme shows 3 even when electric braking is disabled or the director is
    // braking with it.
    const bool schemeAssembled = c == 1 || c == 2;
    if (!controller::isEnabledElectro() && !schemeAssembled)
        codes[OwnElectric] = 4;
    else if (schemeAssembled)
        codes[OwnElectric] = 3;
    else
        codes[OwnElectric] = k == 2 ? 2 : 1;

    const bool low = sensors::current::isLowCurrentForScheme();
    // Low current gives 3 while traction is inactive and 1 while it is active; without low current
    // the code is 2 in both cases.
    codes[OwnTraction] = !condevs::traction::isActive() && low ? 3 : low ? 1 : 2;

    codes[OwnState] = ownStateCharacter();
    _partnerIcons(codes);
    // Both states were chosen in code page 1251, so they are recoded once, after the last place
    // that writes them.
    codes[OwnState] = driver::recodeCabChar(codes[OwnState]);
    codes[PartnerState] = driver::recodeCabChar(codes[PartnerState]);
    return codes;
}

}  // namespace ui
