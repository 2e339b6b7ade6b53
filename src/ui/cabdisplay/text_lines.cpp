// The four free text lines of the cab display unit's picture, and the nearest temporary speed limit ahead that
// line 39 shows.
#include <cmath>
#include <cstdio>
#include <limits>

#include "condevs/text/si_text.h"
#include "controller/functions.h"
#include "drivers/layer/section_state.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/recorder.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/virtrt.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"
#include "ui/cabdisplay/fig_bytes.h"
#include "ui/cabdisplay/txt_suppl.h"
#include "ui/driving/main_screen.h"

namespace ui {
namespace {

constexpr double kNearLimit = 3000.0;             // m: a nearer limit shows its distance, a farther one its position
constexpr double kNextLimitStep = 10.0;           // m past a limit's start where the next one is searched
constexpr double kBrakeStepShown = 5000.0;        // Pa (0.05 atm)
constexpr double kNoPartnerTarget = 200.0 / 3.6;  // m/s: a partner's target at or above it is none
constexpr int kButtonControl = 1;

std::string format(const char* pattern, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The position of a limit's start: its distance when near, else its kilometre and picket.
std::string limitPosition(double begin, double x) {
    if (begin - x < kNearLimit)
        return format("*%4uм  "_cp.data(),
                      static_cast<unsigned>(util::toInt<std::uint32_t>(std::floor(begin - x + 0.5))));
    const storage::KmPiket kp = storage::FindKmPiketByCoord(begin);
    return format("*%4u.%-2u", static_cast<unsigned>(kp.km), static_cast<unsigned>(kp.pk));
}

}  // namespace

std::string GuiVora_TxtSuppl::line38() {
    std::string text;
    if (!driver::isSectionDefined()) text = std::string("вставьте картридж !"_cp);
    if (rwo::isRecording()) text = std::string("Регистратор!"_cp);
    if (!text.empty()) return text;
    const bool automatic = controller::isAuto();
    if (!rt::isSlave()) {
        if (!automatic) return CMainScreen::blockingReasonLine(true);
        if (controller::updateSpeedTarget()) return controller::getSpeedTargetCause();
        if (controller::getNeutralSectionState() != 0 || controller::isNeutralSectionNear())
            return controller::getNeutralSectionText();
        if (std::string message = controller::getMessageText(); !message.empty()) return message;
        return CMainScreen::blockingReasonLine(true);
    }
    if (!automatic) return CMainScreen::passiveStateField();
    if (controller::isNeutralSectionNear()) return controller::getNeutralSectionText();
    if (tractor::isPodkatActive()) {
        const si::xv target = tractor::getPodkat();
        return std::string("тяга "_cp) + std::to_string(util::toInt<std::int32_t>(std::floor(target.v * 3.6 + 0.5))) +
               std::string(" км/ч"_cp) + std::string(" на "_cp) + storage::findKmPiket(target.x).Format();
    }
    return CMainScreen::passiveStateField();
}

std::string GuiVora_TxtSuppl::line42() {
    if (!rt::isOff()) {
        if (std::string link = CMainScreen::radioLinkStateText(); !link.empty()) return link;
        const bool master = rt::isMaster();
        const bool traction = !(master ? rt::isRemoteTractionOff() : rt::isMasterTractionOff());
        const int scheme = rt::remoteSchemeCurrentState();
        const bool cylinders = rt::isRemotePcylHigh();
        if (traction || scheme == 2) {
            std::string text = cylinders ? std::string("ТЦ!"_cp) : std::string();
            text += std::string("Iя:"_cp) + si::asString(rt::partnerIarm(), 4, 0, false);
            if (scheme == 2 && text.size() <= 7)
                text += std::string(" Iв:"_cp) + si::asString(rt::partnerIfld(), 4, 0, false);
            return text;
        }
        if (cylinders) return std::string("ТЦ"_cp);
        if (master && !rt::isRemoteAutoDrive()) return std::string("[пассив]"_cp);
        return std::string("выб"_cp);
    }
    const bool ahead = virtrt::virtrtslave();
    if (virtrt::virtrtmode() && (ahead ? virtrt::isForwardTrainInfoActual() : virtrt::isBackwordTrainInfoActual())) {
        std::string text =
            std::string("о:"_cp) +
            util::speedToString(ahead ? virtrt::forwardTrainMaxVLim() : virtrt::backwordTrainMaxVLim(), 2, 0, false) +
            " ";
        const double target = ahead ? virtrt::forwardTrainTargetV() : virtrt::backwordTrainTargetV();
        if (target < kNoPartnerTarget)
            text += std::string("з:"_cp) + util::speedToString(target, 2, 0, false);
        else if ((ahead ? virtrt::forwardTrainCtrlMode() : virtrt::backwordTrainCtrlMode()) == kButtonControl)
            text += std::string("кн.к"_cp);
        else
            text += "    ";
        text += " ";
        const double step = ahead ? virtrt::forwardTrainBrakeStep() : virtrt::backwordTrainBrakeStep();
        text += std::abs(step) > kBrakeStepShown ? si::asString_atm(step, 4, 1, false) : std::string("    ");
        return text;
    }
    return {};
}

std::string GuiVora_TxtSuppl::line39() {
    const double x = sensors::dps::x();
    std::string text = std::string("Vф:"_cp);
    std::uint16_t speed = 0;
    text += _speedTenths(speed) ? format("%2u", static_cast<unsigned>((speed + 5) / 10)) : std::string("--");
    text += std::string(" A:"_cp) + si::asString(sensors::dps::a(), 5, 2, false);

    const storage::vlims::elem first = storage::vlims::findElemNextToCoord(x, false);
    if (first.found) {
        text += std::string(" огран:"_cp) + util::speedToString(first.vel, 2, 0, false) + limitPosition(first.begin, x);
        // The next limit that matters: a lower one within 3000 m beyond a rise, else the one right after.
        const auto after = [](double from) {
            return storage::vlims::findElemNextToCoord(from + kNextLimitStep, false);
        };
        const storage::vlims::elem c = after(first.begin);
        storage::vlims::elem choice = c;
        if (c.found && c.vel > first.vel && c.end - x < kNearLimit) {
            for (storage::vlims::elem n = after(c.begin); n.found && n.begin - x < kNearLimit; n = after(n.begin)) {
                if (n.vel < c.vel) {
                    choice = n;
                    break;
                }
            }
        }
        const auto distance = std::min<std::int64_t>(util::toInt<std::int64_t>(choice.begin - x), 65535);
        if (choice.found && distance < 65535 && toByte(choice.vel / (1.0 / 3.6)) != 255)
            text += " " + util::speedToString(choice.vel, 2, 0, false) + limitPosition(choice.begin, x);
        else
            text += "  " + std::string(8, ' ');
    } else {
        // Without a first limit there is no second one to look for.
        text += std::string(" огран:"_cp) + "--*---- " + "  " + std::string(8, ' ');
    }

    _trackTemporaryLimit(x);
    storage::vlims::DinamicVelLimElem limit;
    {
        os::Lock lock(_lock);
        limit = _nearestLimit;
    }
    text += std::string(" врем:"_cp);
    const auto v = static_cast<unsigned>(std::clamp(util::toInt<std::int32_t>(limit.v * 3.6), 0, 255));
    if (limit.begin != 0.0 && (limit.beginKm != 0 || v != 0) && !rt::isSlave())
        text += format("%2u*%4u.%-2u", v, static_cast<unsigned>(limit.beginKm), static_cast<unsigned>(limit.beginPk));
    else
        text += "--*----.--";
    return text;
}

void GuiVora_TxtSuppl::_trackTemporaryLimit(double x) {
    // The supplier was registered as a listener at start-up; its first line looks for the limit once itself.
    if (_listenerPending) {
        onDynVlimsChanged();
        _listenerPending = false;
    }
    if (_lastX > x) onDynVlimsChanged();
    _lastX = x;
    double begin;
    {
        os::Lock lock(_lock);
        begin = _nearestLimit.begin;
    }
    if (begin != 0.0 && x >= begin) onDynVlimsChanged();
}

// The route database calls this from the thread that changed the limits while the supplier's own line may call it
// too. A search that began before another has stored its result may have read the limits before a change, so it
// stores nothing; the searches hold no lock of the supplier while they read the route database and the sensors.
void GuiVora_TxtSuppl::onDynVlimsChanged() {
    const std::uint64_t search = ++_limitSearches;
    const std::vector<storage::vlims::DinamicVelLimElem> limits = storage::vlims::getDynVlimsFiltered();
    const double x = sensors::dps::x();
    storage::vlims::DinamicVelLimElem nearest;  // begin 0: none
    double best = std::numeric_limits<double>::infinity();
    for (const auto& limit : limits) {
        if (limit.begin > x && limit.begin < best) {
            best = limit.begin;
            nearest = limit;
        }
    }
    os::Lock lock(_lock);
    if (search < _storedLimitSearch) return;
    _storedLimitSearch = search;
    _nearestLimit = nearest;
}

}  // namespace ui
