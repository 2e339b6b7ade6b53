// The object figures of the display picture: point objects with the names of signals and stations, and extended
// objects (fall places, the neighbouring trains of a virtual coupling).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "drivers/vora/vora_receivers.h"
#include "facades/virtrt.h"
#include "kernel/util/to_int.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "ui/cabdisplay/fig_bytes.h"
#include "ui/cabdisplay/fig_suppl.h"
#include "ui/cabdisplay/vora_transmitters.h"

namespace ui {
namespace {

enum ObjKind : std::uint8_t {
    Signal = 0,
    Station = 1,
    Ponab = 2,
    NeutralSection = 3,
    LevelCrossing = 4,
    Bridge = 5,
    Tunnel = 6,
    GasPipeline = 7,
    DangerousPlace = 8,
    Crossing = 9,
    Viaduct = 10,
    AlarmPlace = 11,
    BrakeTestPlace = 15,
};

enum LongObjKind : std::uint8_t {
    NeighbouringTrain = 0x80,
    FallPlace = 0x81,
};

constexpr std::uint8_t kMetres = 0xAC;           // the display's letter "м"
constexpr double kSignalDistanceLimit = 5000.0;  // m: a longer gap is not written on the second signal
constexpr std::size_t kShortSignalName = 8;      // characters: a longer name gets no gap
constexpr double kFallPlaceProbe = 50.0;         // m past the window start where a fall place counts as current

std::string recoded(const std::string& name) {
    std::uint8_t out[GuiVora_FigSuppl::kMaxName]{};
    const int n = driver::CVORAScreen::recodeText(out, reinterpret_cast<const std::uint8_t*>(name.data()),
                                                  static_cast<int>(std::min<std::size_t>(name.size(), sizeof out)));
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

// The point objects of one kind by their coordinate ahead: the next one from x, 0.0 when there is none.
using NextObject = std::function<double(double)>;

}  // namespace

void GuiVora_FigSuppl::_sendObj(IGuiVora_FigTrans& tx) {
    _obj.fill(0);
    int pos = 2;
    int count = 0;
    const auto append = [&](std::uint8_t kind, double x, const std::string& text) {
        if (pos >= kObjLimit) return;
        std::uint8_t* r = _obj.data() + pos;
        r[0] = kind;
        put16(r + 1, util::toInt<std::int16_t>(x - _x));
        const std::size_t n = std::min<std::size_t>(text.size(), kMaxName);
        r[3] = static_cast<std::uint8_t>(n);
        std::memcpy(r + 4, text.data(), n);
        pos += static_cast<int>(n) + 4;
        ++count;
    };
    const auto walk = [&](std::uint8_t kind, double step, const NextObject& next) {
        for (double x = next(_from); x != 0.0 && x < _to && count < kMaxObjRecords; x = next(x + step))
            append(kind, x, {});
    };

    // Signals: the second one ahead carries the gap from the first when its name is short. No signal ahead gives the
    // route's length, which is no signal.
    const double routeEnd = storage::dataBaselength();
    int ahead = 0;
    double firstAhead = 0.0;
    for (storage::svetofor::elem s = storage::svetofor::findElemNearestForward(_from);
         s.x != 0.0 && s.x < routeEnd && s.x < _to && count < kMaxObjRecords;
         s = storage::svetofor::findElemNearestForward(s.x + 1.0)) {
        std::string label = recoded(s.name);
        if (s.x - _x > 0.0) {
            ++ahead;
            if (ahead == 1) firstAhead = s.x;
            if (ahead == 2 && label.size() <= kShortSignalName) {
                if (!label.empty()) label += " - ";
                const int gap = util::toInt<std::int32_t>(s.x - firstAhead);
                if (gap > 0 && gap < kSignalDistanceLimit) label += std::to_string(gap);
                label += static_cast<char>(kMetres);
            }
        }
        append(Signal, s.x, label);
    }
    walk(LevelCrossing, 1.0, storage::pereezd::findNearestForward);
    for (storage::stations::elem s = storage::stations::findNearestForward(_from);
         s.found && s.x != 0.0 && s.x < _to && count < kMaxObjRecords;
         s = storage::stations::findNearestForward(s.x + 1.0))
        append(Station, s.x, recoded(s.name));
    walk(NeutralSection, 1.0, [](double x) {
        const storage::nsections::elem e = storage::nsections::findNearestForward(x);
        return e.found ? e.begin : 0.0;
    });
    walk(Ponab, 1.0, storage::ponab::findNearestForward);
    walk(BrakeTestPlace, 10.0, [](double x) {
        const storage::brkchk::elem e = storage::brkchk::findNearestForward(x);
        return e.found ? e.begin : 0.0;
    });
    walk(Bridge, 1.0, storage::bridge::findNearestForward);
    walk(Tunnel, 1.0, storage::tunnel::findNearestForward);
    walk(GasPipeline, 1.0, storage::gas_pipeline::findNearestForward);
    walk(DangerousPlace, 1.0, storage::dangerous_place::findNearestForward);
    walk(Crossing, 1.0, storage::crossing::findNearestForward);
    walk(Viaduct, 1.0, storage::viaduct::findNearestForward);
    walk(AlarmPlace, 1.0, storage::alarm_place::findNearestForward);

    put16(_obj.data(), pos - 2);
    tx.sendFigure(Obj, _obj.data(), pos);
}

void GuiVora_FigSuppl::_sendLongObj(IGuiVora_FigTrans& tx) {
    _longObj.fill(0);
    int pos = 2;
    int count = 0;
    const auto append = [&](std::uint8_t kind, std::uint8_t byte2, double begin, double end) {
        if (count >= kMaxLongObjRecords || pos >= kLongObjLimit) return;
        std::uint8_t* r = _longObj.data() + pos;
        r[0] = kind;
        r[1] = 0;
        r[2] = byte2;
        put16(r + 3, util::toInt<std::int16_t>(std::max(begin, _from) - _x));
        put16(r + 5, util::toInt<std::int16_t>(std::min(end, _to) - _x));
        r[7] = 0;
        pos += 8;
        ++count;
    };

    storage::fall_place::elem place = storage::fall_place::findCurrentElem(_from + kFallPlaceProbe);
    if (!place.found) place = storage::fall_place::findElemNearestForward(_from);
    while (place.found && place.begin < _to) {
        if (place.end > _from) append(FallPlace, 7, place.begin, place.end);
        const storage::fall_place::elem next = storage::fall_place::findElemNearestForward(place.begin);
        // A search that does not move on would never end.
        if (next.found && next.begin <= place.begin) break;
        place = next;
    }

    const auto train = [&](double head, double length) {
        const double tail = head - length;
        if (_from < head && tail < _to) append(NeighbouringTrain, 1, tail, head);
    };
    if (virtrt::virtrtslave() && virtrt::isForwardTrainInfoActual())
        train(virtrt::forwardTrainX(), virtrt::forwardTrainLen());
    if (virtrt::virtrtmaster() && virtrt::isBackwordTrainInfoActual())
        train(virtrt::backwordTrainX(), virtrt::backwordTrainLen());

    put16(_longObj.data(), pos - 2);
    tx.sendFigure(LongObj, _longObj.data(), pos);
}

}  // namespace ui
