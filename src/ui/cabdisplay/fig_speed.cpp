// The speed figures of the display picture: the forecast under automatic driving, the driver's what-if curve, the
// recent actual speed, the limit curves and the operating limit.
#include <algorithm>
#include <cmath>

#include "controller/functions.h"
#include "controller/settings/controller_settings.h"
#include "drivers/vora/vora_state.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "integrator/train/train.h"
#include "kernel/util/to_int.h"
#include "sensors/sensors.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"
#include "ui/cabdisplay/fig_bytes.h"
#include "ui/cabdisplay/fig_suppl.h"
#include "ui/cabdisplay/vora_transmitters.h"

namespace ui {
namespace {

// Turns the train's position and speed, the signal light and the route's limits into compact
// curves and hands them to the figure transmitter. The window (_x, _from, _to) is set by the
// supplier's step beforehand, so these senders must run after the window update. Forecasts are
// computed in m/s into a local array of points 100 m apart, then reduced to one byte of km/h per
// point. Limit curves become records of distance and speed behind a two-byte length. Only the
// actual-speed figure builds on its earlier contents, kept in _samples and _lastSampleX.
constexpr double kForecastLength = 6100.0;   // m
constexpr double kRedSignalMargin = 50.0;    // m before a closed signal
constexpr double kNextSignalMargin = 400.0;  // m before the signal after the next one
constexpr double kTargetMargin = 0.972;      // m/s (3.5 km/h) of the braking curve above the target speed
constexpr double kForecastStep = 2.0;        // s
constexpr double kLowCurrent = 40.0;         // A: below it the what-if forecast coasts
constexpr double kBrakingField = 75.0;       // A of field current that tells electric braking without automatic
constexpr double kBrakingArmature = 300.0;   // A of armature current that tells electric braking in scheme 3
constexpr int kElectroBrakeScheme3 = 3;

enum ForecastMode : int {
    NoForecast = 0,
    BrakingCurve = 1,
    CoastingCurve = 2,
    MeanCurrent = 3,
    MoreCurrent = 4,
    LessCurrent = 5,
    NoCurrent = 6,
    MinimumBraking = 7,
};

// The array writes into the storage of the same object, and the senders read the results from
// storage. A copied struct would still point at the source's points, so keep it local and pass it
// by reference.
struct ForecastPoints {
    std::array<si::xv, GuiVora_FigSuppl::kForecastPoints> storage{};
    integrator::ProbegPointArray array{storage.data(), GuiVora_FigSuppl::kForecastPoints, GuiVora_FigSuppl::kPointStep};
};

// The mode scales the mean armature current by 1.1, 0.9 or 0, and a result below 40 A selects
// coasting: a mean of 42 A with LessCurrent gives 37.8 A and coasts. Modes without a factor use
// the plain mean.
integrator::ProbegForceSource whatIfSource(int mode) {
    using integrator::ProbegForceSource;
    const double mean = sensors::current::IarmMean();
    const double fmax = condevs::traction::GetFMax();
    double current = mean;
    if (mode == MoreCurrent) current = 1.1 * mean;
    if (mode == LessCurrent) current = 0.9 * mean;
    if (mode == NoCurrent) current = 0.0;
    ProbegForceSource source = current < kLowCurrent ? ProbegForceSource() : ProbegForceSource(current, fmax);
    // Without automatic driving the mode's scaled current is not used: the field current decides
    // between electric braking and the present mean current. Under automatic driving scheme 3 also
    // replaces the mode's choice, while another scheme or a null state keeps it.
    if (!controller::isAuto()) {
        source = sensors::current::IfldMax() > kBrakingField ? ProbegForceSource(integrator::probeg_fs_electrobrake)
                                                             : ProbegForceSource(mean, fmax);
    } else if (driver::VORAState* state = driver::VORAState::instance();
               state != nullptr && state->getElectroBrakeScheme() == kElectroBrakeScheme3) {
        source = mean > kBrakingArmature ? ProbegForceSource(integrator::probeg_fs_electrobrake)
                                         : ProbegForceSource(&integrator::ElectrobrakePTForceSource::instance());
    }
    return source;
}

}  // namespace

// The calculation may run 6100 m ahead, but the figure takes 51 points at 100 m, that is 0 to 5000
// m from the train. The end of the run is the nearest of that length, the signal bound and the
// calculated length of the route curves.
void GuiVora_FigSuppl::_sendVcalc(IGuiVora_FigTrans& tx) {
    ForecastPoints points;
    const double x = _x;
    double end = x + kForecastLength;
    const sensors::alsn::Light light = sensors::alsn::light();
    // Only a green light without isPoUdaleniju leaves the run unbounded by signals.
    if (!(light == sensors::alsn::Green && !controller::isPoUdaleniju())) {
        const storage::svetofor::elem next = storage::svetofor::findElemNearestForward(x);
        // With red or red-yellow the run ends 50 m before the next signal: a signal at 10800 m
        // gives 10750 m. The max keeps the end from falling behind a train that is already within
        // the margin.
        double e = std::max(x, next.x - kRedSignalMargin);
        if (light != sensors::alsn::RedYellow && light != sensors::alsn::Red) {
            // The search starts 1 m past the next signal, otherwise it could return the same one
            // again. With the following signal at 12300 m the run ends at 11900 m.
            const storage::svetofor::elem after = storage::svetofor::findElemNearestForward(next.x + 1.0);
            e = std::max(x, after.x - kNextSignalMargin);
        }
        end = std::min(end, e);
    }
    end = std::min(end, integrator::getCalcedLength());

    const double coef = controller::getVLimCoef();
    double vmax = storage::vlims::getMaxVLim();
    if (controller::isScheduleEnabled() && !controller::isBrakingActive()) {
        vmax = controller::getTargetVelocity();
        // The schedule's target speed holds only while the braking curve lies at least 0.972 m/s
        // above it. For a target of 20 m/s a curve value of 22 keeps 20, while 20.5 is below
        // 20.972 and brings back the scaled maximum limit.
        if (integrator::getVelLimBrake(x) < vmax + kTargetMargin) vmax = storage::vlims::getMaxVLim() * coef;
    } else {
        vmax *= coef;
    }
    integrator::probegAuto(x, sensors::dps::v(), end, integrator::getVelLimBrake(end), kForecastStep, false, vmax,
                           points.array);
    const auto n = static_cast<int>(points.array.count);
    for (int i = 0; i < kForecastPoints; ++i) {
        // Points past the computed count become 0. A negative speed inside the run repeats the
        // previous byte; point 0 has no predecessor, so it is converted directly and a negative
        // value is held to 0.
        if (i >= n)
            _vcalc[i] = 0;
        else if (points.storage[i].v >= 0.0 || i == 0)
            _vcalc[i] = kmhByte(points.storage[i].v);
        else
            _vcalc[i] = _vcalc[i - 1];
    }
    tx.sendFigure(Vcalc, _vcalc.data(), kForecastPoints);
}

// The modes fill the points in three ways: a minimum-braking calculation, direct sampling of a
// limit curve, or a run with an assumed traction force. A mode value outside the named ones also
// takes the last way, with the mean current.
void GuiVora_FigSuppl::_sendVcalc2(IGuiVora_FigTrans& tx) {
    const int mode = controller::getForecastMode();
    if (mode == NoForecast) {
        // No forecast is sent as 0xFF in every point, unlike the 0 used for points past the end of
        // a computed curve.
        _vcalc2.fill(0xFF);
        tx.sendFigure(Vcalc2, _vcalc2.data(), kForecastPoints);
        return;
    }
    ForecastPoints points;
    const double x = _x;
    const double v = sensors::dps::v();
    int n = kForecastPoints;
    if (mode == MinimumBraking) {
        integrator::getMinPerekrBrake(x, v, points.array);
        n = static_cast<int>(points.array.count);
    } else if (mode == BrakingCurve || mode == CoastingCurve) {
        // These points go straight into storage and leave array.count untouched, so n must stay at
        // the full 51 here.
        for (int i = 0; i < kForecastPoints; ++i) {
            const double xi = x + kPointStep * i;
            points.storage[i] = {
                xi, mode == BrakingCurve ? integrator::getVelLimBrake(xi) : integrator::getVelLimVybeg(xi)};
        }
    } else {
        integrator::ProbegTask task(x, v, integrator::probeg_forward);
        task.setDS(kForecastLength);
        integrator::probeg(task, whatIfSource(mode),
                           integrator::ProbegLimitations(integrator::probeg_lim_stop, 0.0, 0.0), points.array);
        n = static_cast<int>(points.array.count);
    }
    for (int i = 0; i < kForecastPoints; ++i) _vcalc2[i] = i < n ? kmhByte(points.storage[i].v) : 0;
    tx.sendFigure(Vcalc2, _vcalc2.data(), kForecastPoints);
}

// Samples are kept newest first. A moving train adds one after more than 99 m, a standing one
// after more than 49.5 m, in either direction of travel. Stopping 60 m past the last sample
// therefore adds a 0, while stopping 30 m past it overwrites the newest sample with 0.
void GuiVora_FigSuppl::_sendActVelocity(IGuiVora_FigTrans& tx) {
    const double v = sensors::dps::v();
    const double moved = std::abs(_x - _lastSampleX);
    const bool take = v != 0.0 ? moved > kSampleStep : moved > kSampleStep / 2;
    if (take) {
        // The ranges overlap, so the shift has to run from the back; a forward copy would spread
        // the newest sample over the whole buffer. The oldest sample drops out.
        std::copy_backward(_samples.begin(), _samples.end() - 1, _samples.end());
        _samples[0] = toByte(std::floor(v * 3.6 + 0.5));
        _lastSampleX = _x;
    } else if (v == 0.0) {
        _samples[0] = 0;
    }
    tx.sendFigure(ActVelocity, _samples.data(), kSpeedSamples);
}

// Writes a two-byte length and then 3-byte records: signed metres from the train to the start of a
// span, and its speed. Ends are not written, so the spans must come in ascending order. The buffer
// needs 62 bytes for the full 20 records, and the return value is the number of bytes used.
int GuiVora_FigSuppl::_packVlims(const std::vector<VlimSpan>& limits, bool shift, bool clamp, double trainLength,
                                 std::uint8_t* out) {
    int records = 0;
    double previous = 0.0;
    const double vmax = storage::vlims::getMaxVLim();
    for (std::size_t i = 0; i < limits.size() && records < kMaxVlimRecords; ++i) {
        const VlimSpan& e = limits[i];
        double start;
        if (i == 0) {
            // The first span is dropped when the rise after it, moved back by the train length,
            // already reaches the window start. With _from at 7000 m, a length of 800 m and an end
            // at 7500 m, the rise moves to 6700 m and the second span starts at 7000 m. Keeping
            // both would put two records at one place.
            if (limits.size() >= 2 && shift && limits[1].v > e.v && e.end - trainLength <= _from) {
                previous = e.v;
                continue;
            }
            start = std::max(e.begin, _from);
        } else {
            start = e.begin;
            // Only a rise is moved back by the train length; a drop stays at its own coordinate.
            // The comparison uses the unclamped speed of the preceding span, including a dropped
            // first one.
            if (shift && e.v > previous) start = e.begin - trainLength;
            start = std::max(start, _from);
        }
        if (start >= _to) break;
        std::uint8_t* r = out + 2 + 3 * records;
        put16(r, util::toInt<std::int16_t>(start - _x));
        r[2] = kmhByte(clamp ? std::min(e.v, vmax) : e.v);
        previous = e.v;
        ++records;
    }
    put16(out, 3 * records);
    return 2 + 3 * records;
}

void GuiVora_FigSuppl::_sendVlims(IGuiVora_FigTrans& tx) {
    const double length = integrator::train::main().getLength();
    // Limits are fetched one train length past the window, because a rise beginning there can move
    // back into view. Spans that still start at or past _to are cut off while packing.
    const double x2 = _to + length;
    const auto spans = [](const std::vector<storage::vlims::elem>& limits) {
        std::vector<VlimSpan> out;
        for (const storage::vlims::elem& e : limits) out.push_back({e.begin, e.end, e.vel});
        return out;
    };
    const std::vector<VlimSpan> resulting = spans(storage::vlims::findElemsInRange(_from, x2, false));
    for (auto& buffer : _vlims) buffer.fill(0);
    // The setting can change from another thread, so it is read once and the three figures of a
    // step agree with each other.
    if (separateVlimCurves.load()) {
        const int n4 =
            _packVlims(spans(storage::vlims::getMainListInRange(_from, x2)), false, true, length, _vlims[0].data());
        const int n5 = _packVlims(resulting, true, true, length, _vlims[1].data());
        const int n6 =
            _packVlims(spans(storage::vlims::getDynListAsLimits(_from, x2)), false, false, length, _vlims[2].data());
        tx.sendFigure(Vlim1, _vlims[0].data(), n4);
        tx.sendFigure(Vlim2, _vlims[1].data(), n5);
        tx.sendFigure(Vlim3, _vlims[2].data(), n6);
    } else {
        const int n4 = _packVlims(resulting, true, true, length, _vlims[0].data());
        tx.sendFigure(Vlim1, _vlims[0].data(), n4);
        // The unused figures are still sent, with length 0, so that all three ids go out in both
        // settings.
        tx.sendFigure(Vlim2, _vlims[1].data(), 0);
        tx.sendFigure(Vlim3, _vlims[2].data(), 0);
    }
}

void GuiVora_FigSuppl::_sendOperVlim(IGuiVora_FigTrans& tx) {
    const double length = integrator::train::main().getLength();
    // The speed is truncated, not rounded as in the curves: 16.9 m/s is 60.84 km/h and goes out as
    // 60. The length is cut to whole metres and held to 16 bits.
    tx.sendOperVlim(toByte(storage::vlims::getOperatingVLim() * 3.6),
                    static_cast<std::uint16_t>(std::clamp(util::toInt<std::int32_t>(length), 0, 0xFFFF)));
}

}  // namespace ui
