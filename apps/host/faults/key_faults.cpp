#include "host/faults/key_faults.h"

#include <algorithm>
#include <fmt/format.h>

#include "facades/controller.h"
#include "host/runner.h"

namespace host::faults {
namespace {

/// What the driving screen says when the driver's key has moved the coordinate to the nearest signal.
constexpr const char* kCoordinateMoved = "Координата изменена";

/// The driving screen's keys that jump the coordinate to the nearest signal.
bool isJumpKey(ui::Key key) {
    return key == ui::Key::Up || key == ui::Key::Up2;
}

}  // namespace

void KeyFaults::inject(const Fault& f, const TraceSample& s, double now) {
    // A key may move the coordinate of a train that stands where it was restored: where it stood before the key is
    // where the restore put it.
    if (_resume.pending()) _resume.judgeAtTheFirstKey();
    _key = Pressed{now + kKeySettle, _trip.cab.screen(), controller::isAuto(), f.key, s.t, s.x, s.v};
    if (isJumpKey(f.key)) _jump = _key;
    _trip.cab.postKey(f.key);
    _driver.closeWhatAKeyOpened(now);
}

void KeyFaults::observe(const TraceSample& s) {
    _watchKey(s);
    _watchJump(s);
}

/// What a stray key did, one settle after it.
void KeyFaults::_watchKey(const TraceSample& s) {
    if (!_key || s.t < _key->at) return;
    const bool screenChanged = _trip.cab.screen() != _key->screen;
    const bool autoWentOff = _key->automatic && !s.automatic;
    _trip.report.line(std::string("seen ") + (autoWentOff     ? "automatic driving went off"
                                              : screenChanged ? "the screen changed"
                                                              : "nothing changed"));
    _key.reset();
}

/// "Up" on the driving screen is the driver's jump to the nearest signal, as the system offers it. The jump is the
/// driver's, not the system's: from then on the system's coordinate and the track's limits at it may differ from
/// where the train is, so the limit in force is no longer known and the speed is no longer judged, for the rest of
/// the trip. What the key did shows on the screen, or on the locomotive as the cab unit's message, within the time
/// the driver takes to come back to the driving screen; until then the speed is not judged either.
void KeyFaults::_watchJump(const TraceSample& s) {
    if (!_jump) return;
    const Pressed& key = *_jump;
    const auto shown = [](const std::array<std::string, kScreenRows>& rows) {
        return std::ranges::any_of(
            rows, [](const std::string& row) { return row.find(kCoordinateMoved) != std::string::npos; });
    };
    // "up2" jumps only after the digit 3: a text already shown before it is not its own.
    const bool onScreen = shown(_trip.cab.screen()) && !(shown(key.screen) && key.key != ui::Key::Up);
    const auto message = _trip.cab.latestMessage();
    const bool messaged =
        message && message->time >= key.t && message->line.find(kCoordinateMoved) != std::string::npos;
    if (!onScreen && !messaged) {
        if (s.t - key.t > kDriverReturns) _jump.reset();
        return;
    }
    // What the speed does not explain of the way from the key to now.
    const double shift = (s.x - key.x) - (s.v + key.v) / 2.0 * (s.t - key.t);
    _trip.movedByDriver = true;
    _jump.reset();
    _trip.report.line(fmt::format("seen the driver moved the coordinate by {:+.0f} m", shift));
}

}  // namespace host::faults
