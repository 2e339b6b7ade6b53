// The figure supplier's task, window and route-shape figures (relative profile and kilometre/picket grid).
#include "ui/cabdisplay/fig_suppl.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "drivers/vora/vora_receivers.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "ui/cabdisplay/fig_bytes.h"
#include "ui/cabdisplay/vora_transmitters.h"

namespace ui {

// Runs the periodic step that draws the picture: it fixes the window around the train, rebuilds
// the route-dependent data after a restart request, and sends the figures one after another
// between two refresh calls. The window comes first because the reference station and the senders
// depend on it. The profile is integrated from a reference point that moves along with the window,
// and the grid is assembled from prepared picket marks. Other threads reach this state through
// mutexes: a restart flag, the minimum height range and the packed grid. The free functions at the
// end forward to the single supplier instance.
std::atomic<bool> separateVlimCurves{true};

namespace {

// The height at x1 when x0 has height h0, m, over the profile's gradients in whole per mille.
double heightAt(double x0, double h0, double x1) {
    // An index of -1 at either end gives 0.0, not h0.
    const int i0 = storage::profile::findIndex(x0);
    const int i1 = storage::profile::findIndex(x1);
    if (i0 == -1 || i1 == -1) return 0.0;
    // The division by 100 drops the fraction, so the height follows whole per mille only. A
    // gradient of 8 over 500 m adds 4 m.
    const auto perMille = [](const storage::profile::elem& e) { return static_cast<double>(e.U / 100); };
    if (i0 == i1) return h0 + (x1 - x0) / 1000.0 * perMille(storage::profile::byIndex(i0));
    double h = h0;
    double current = x0;
    if (i1 > i0) {
        for (int i = i0; i <= i1; ++i) {
            const storage::profile::elem e = storage::profile::byIndex(i);
            const double next = std::min(e.end, x1);
            h += (next - current) * perMille(e) / 1000.0;
            current = next;
        }
    } else {
        // Going back, next - current is negative, so a climb in the forward direction lowers the
        // height. Each element is clipped at its near edge or at x1.
        for (int i = i0; i >= i1; --i) {
            const storage::profile::elem e = storage::profile::byIndex(i);
            const double next = std::max(e.begin, x1);
            h += (next - current) * perMille(e) / 1000.0;
            current = next;
        }
    }
    return h;
}

// Bit 0x80 marks decreasing pickets; _sendGrid adds 0x01 for the first record, and getGridMarks
// decodes both.
std::uint8_t partFlags(const storage::SContPartDescr& part) {
    return part.isPiketsIncreasing() ? 0x00 : 0x80;
}

}  // namespace

GuiVora_FigSuppl::GuiVora_FigSuppl() : DiscrProcess(0, "canopen:guiFigSuppl", kPeriod, 0x4000) {}

// The task must have ended before the members it uses are destroyed. After a shutdown through the
// facade this is a second call, so shutdown has to tolerate repetition.
GuiVora_FigSuppl::~GuiVora_FigSuppl() {
    shutdown();
}

GuiVora_FigSuppl& GuiVora_FigSuppl::instance() {
    static GuiVora_FigSuppl supplier;
    return supplier;
}

// Only raises a flag: the lists belong to the step, which does the clearing itself on its own
// thread.
void GuiVora_FigSuppl::requestRestart() {
    os::Lock lock(_restartLock);
    _restart = true;
}

// The step may be using the lists: they are cleared only once the task has ended.
void GuiVora_FigSuppl::shutdown() {
    stop();
    join(-1.0);
    _clearLists();
}

short GuiVora_FigSuppl::getMinHeightRange() {
    os::Lock lock(_lock);
    return _minHeightRange;
}
void GuiVora_FigSuppl::setMinHeightRange(short metres) {
    os::Lock lock(_lock);
    _minHeightRange = metres;
}

// Decodes the grid figure as it was last packed, so a window shows the same records as the
// display. Before the first grid is built the length is 0 and the list is empty. The distance is
// signed: 0xFF9C reads as -100, a mark 100 m behind the train.
std::vector<GuiVora_FigSuppl::GridMark> GuiVora_FigSuppl::getGridMarks() {
    os::Lock lock(_gridLock);
    std::vector<GridMark> marks;
    const int n = get16(_grid.data()) / 6;
    for (int i = 0; i < n && i < kMaxGridRecords; ++i) {
        const std::uint8_t* r = _grid.data() + 2 + 6 * i;
        marks.push_back(
            {(r[0] & 0x01) != 0, (r[0] & 0x80) != 0, get16(r + 1), r[3], static_cast<std::int16_t>(get16(r + 4))});
    }
    return marks;
}

void GuiVora_FigSuppl::code() {
    // A figure that cannot go out (a transmitter not initialised) ends this step only.
    try {
        step();
    } catch (const std::exception& e) {
        logs::get(logs::App) << logs::Error << "[FigSuppl] " << e.what() << std::endl;
    }
}

// Does nothing until the route storage is constructed. The initial _lastRun lies far in the past,
// so the idle interval cannot hold back the first step.
void GuiVora_FigSuppl::step() {
    if (!storage::isConstructed()) return;
    const double now = os::time();
    if (!driver::CVORAScreen::getGraphicsFlag() && now - _lastRun < kIdleRefresh) return;
    ExecTmMeasure measure(_stepCounter);
    _lastRun = now;
    bool restart;
    {
        os::Lock lock(_restartLock);
        // Reading and clearing under one lock keeps a request that arrives later in this step for
        // the next one.
        restart = _restart;
        _restart = false;
    }
    if (restart) {
        _clearLists();
        _rebuild = true;
        _lastSampleX = 0.0;
        _samples.fill(0);
    }
    _updateWindow();
    // The flag is cleared only after both results exist, so an exception in between leaves the
    // rebuild to the next step. It is also done when there is no transmitter yet.
    if (_rebuild) {
        _buildPicketMarks();
        _reference = _findReferenceStation();
        _rebuild = false;
    }
    IGuiVora_FigTrans* tx = GuiVora_FigTrans::instance();
    if (tx == nullptr) return;
    tx->sendFigRefresh(false, 0);
    _sendProf(*tx);
    _sendVcalc(*tx);
    _sendVcalc2(*tx);
    _sendActVelocity(*tx);
    _sendGrid(*tx);
    _sendVlims(*tx);
    _sendObj(*tx);
    _sendOperVlim(*tx);
    _sendLongObj(*tx);
    _sendAverageProfile(*tx);
    tx->sendFigRefresh(true, 0);
}

void GuiVora_FigSuppl::_clearLists() {
    {
        os::Lock lock(_gridLock);
        _marks.clear();
    }
    // No lock is needed here: the averaged profile is used by the step alone, and shutdown comes
    // here after the task has ended.
    _average.clear();
}

// The window is cut at 0 and at the end of the route's last part. At 1200 m it runs from 0 to 6200
// m, or to 5800 m if the route ends there.
void GuiVora_FigSuppl::_updateWindow() {
    _x = sensors::dps::x();
    _from = std::max(0.0, _x - kBehind);
    _to = _x + kAhead;
    const storage::ContPartList parts = storage::getContPartDescrs();
    if (!parts.empty()) _to = std::min(_to, parts[parts.size() - 1]->xend());
}

// Marks are placed at the start of each part and at the end of each non-standard picket. One
// longer than 100 m gets another mark under its own number: a picket from 4200 to 4330 m gives
// marks at 4300 and 4330 m.
void GuiVora_FigSuppl::_buildPicketMarks() {
    std::vector<PicketMark> marks;
    const auto mark = [&](std::uint8_t flags, const storage::CKmPiketBase& kp, double x) {
        marks.push_back({flags, static_cast<std::uint16_t>(kp.getKm()), static_cast<std::uint8_t>(kp.getPk()), x});
    };
    const storage::ContPartList parts = storage::getContPartDescrs();
    for (const storage::SContPartDescr* part : parts.parts()) {
        const std::uint8_t flags = partFlags(*part);
        mark(flags, part->findKmPiketByCoord(part->xbegin()), part->xbegin());
        for (const storage::CUnstPiket& u : part->unstandart()) {
            // A picket reaching the end of its part gets no marks, and a following part sets its
            // own at its start.
            if (u.end() >= part->xend()) continue;
            if (std::abs(u.end() - u.begin()) > 100.0) {
                storage::CKmPiketBase kp;
                kp.setKm(u.km());
                kp.setPk(u.pk());
                mark(flags, kp, u.begin() + 100.0);
            }
            mark(flags, part->findKmPiketByCoord(u.end()), u.end());
        }
    }
    std::stable_sort(marks.begin(), marks.end(), [](const PicketMark& a, const PicketMark& b) { return a.x < b.x; });
    // The list is built without the lock, which is held just for the swap.
    os::Lock lock(_gridLock);
    _marks = std::move(marks);
}

// Picks the station closest to either window edge, so that the first integration is short. With
// edges at 7000 and 15000 m and stations at 6500, 10000 and 15200 m, the last wins at 200 m. Its
// height counts as 0, since the figure shows relative heights. A route without stations uses the
// window start.
GuiVora_FigSuppl::Reference GuiVora_FigSuppl::_findReferenceStation() {
    const std::list<storage::stations::elem> stations = storage::stations::getList();
    if (stations.empty()) return {0.0, _from};
    double best = stations.front().x;
    double bestDistance = std::min(std::abs(_to - best), std::abs(_from - best));
    for (const storage::stations::elem& s : stations) {
        const double d = std::min(std::abs(_to - s.x), std::abs(_from - s.x));
        if (d < bestDistance) {
            bestDistance = d;
            best = s.x;
        }
        // The first station past the window is still compared before the loop ends; this relies on
        // the list ascending by coordinate.
        if (s.x > _to) break;
    }
    return {0.0, best};
}

void GuiVora_FigSuppl::_sendProf(IGuiVora_FigTrans& tx) {
    std::array<double, kProfilePoints> h{};
    const auto [href, xref] = _reference;
    // Integration starts at the edge nearer to the reference and continues in 100 m steps, each
    // height building on its neighbour. After a sent profile the reference is the old window
    // start.
    if (std::abs(xref - _from) <= std::abs(xref - _to)) {
        h[0] = heightAt(xref, href, _from);
        double p = _from;
        for (int i = 1; i < kProfilePoints && p + kPointStep <= _to; ++i) {
            h[i] = heightAt(p, h[i - 1], p + kPointStep);
            p += kPointStep;
        }
    } else {
        h[kProfilePoints - 1] = heightAt(xref, href, _to);
        double p = _to;
        for (int i = kProfilePoints - 2; i >= 0 && p - kPointStep >= _from; --i) {
            h[i] = heightAt(p, h[i + 1], p - kPointStep);
            p -= kPointStep;
        }
    }
    // The next step integrates on from this window's start.
    _reference = {h[0], _from};

    const double low = *std::min_element(h.begin(), h.end());
    double high = *std::max_element(h.begin(), h.end());
    {
        os::Lock lock(_lock);
        // The minimum range keeps small undulations from filling the whole scale. Heights from -4
        // to 12 m span 16 m; with a minimum of 25 the top becomes 21 m and the highest point is
        // drawn at 64 of 100.
        if (high - low < _minHeightRange) high = low + _minHeightRange;
    }
    const double span = high - low;
    for (int i = 0; i < kProfilePoints; ++i)
        // A flat window with no minimum span has no scale: every point lies at the bottom.
        _prof[i] = span > 0.0 ? toByte((h[i] - low) * 100.0 / span) : 0;
    put16(&_prof[81], 0);
    // The 81 points are followed by a zero word and the span in whole metres after widening, which
    // gives the scale of the 0 to 100 values.
    put16(&_prof[83], util::toInt<std::int32_t>(std::floor(std::abs(span) + 0.5)));
    tx.sendFigure(Prof, _prof.data(), static_cast<int>(_prof.size()));
}

void GuiVora_FigSuppl::_sendGrid(IGuiVora_FigTrans& tx) {
    // Held until the figure is sent, so getGridMarks cannot see a half-built grid and firstMark
    // stays valid.
    os::Lock lock(_gridLock);
    _grid.fill(0);
    int records = 0;
    const auto put = [&](std::uint8_t flags, int km, int pk, double x) {
        std::uint8_t* r = _grid.data() + 2 + 6 * records;
        r[0] = flags;
        put16(r + 1, km);
        r[3] = static_cast<std::uint8_t>(pk);
        put16(r + 4, util::toInt<std::int16_t>(x - _x));
        ++records;
    };

    bool firstFromMarks = false;
    const PicketMark* firstMark = nullptr;
    const storage::ContPartList parts = storage::FindContPartDescrsByCoord(_from);
    bool stepped = false;
    if (!parts.empty()) {
        const storage::SContPartDescr& part = *parts[0];
        const bool increasing = part.isPiketsIncreasing();
        storage::CKmPiket kp = part.findKmPiketByCoord(_from);
        const auto next = [&] {
            if (increasing)
                kp++;
            else
                kp--;
        };
        const auto usable = [&] { return part.Contains(kp) && !kp.isBad(); };
        // The picket found contains _from, so the search moves on at once to the next one in the
        // direction of travel along the coordinate. Leaving the part or reaching a bad picket ends
        // it.
        next();
        while (usable() && part.findCoordByKmPiket(kp, storage::PiketBegin) < _from) next();
        if (usable()) {
            put(static_cast<std::uint8_t>(0x01 | partFlags(part)), kp.getKm(), kp.getPk(),
                part.findCoordByKmPiket(kp, storage::PiketBegin));
            stepped = true;
        }
    }
    // Without a usable picket the first prepared mark at or past _from opens the grid; finding it
    // this way needs the marks sorted.
    if (!stepped) {
        const auto it = std::find_if(_marks.begin(), _marks.end(), [&](const PicketMark& m) { return m.x >= _from; });
        if (it != _marks.end()) {
            put(static_cast<std::uint8_t>(it->flags | 0x01), it->km, it->pk, it->x);
            firstFromMarks = true;
            firstMark = &*it;
        }
    }
    bool repeatSkipped = false;
    for (const PicketMark& m : _marks) {
        if (records >= kMaxGridRecords) break;
        if (m.x < _from || m.x >= _to) continue;
        // The mark already written as the first record is skipped once. A later mark with the same
        // number, as a long picket produces, is still sent.
        if (firstFromMarks && !repeatSkipped && m.km == firstMark->km && m.pk == firstMark->pk) {
            repeatSkipped = true;
            continue;
        }
        put(m.flags, m.km, m.pk, m.x);
    }
    put16(_grid.data(), 6 * records);
    tx.sendFigure(Grid, _grid.data(), 2 + 6 * records);
}

void GuiVora_FigSuppl::_sendAverageProfile(IGuiVora_FigTrans& tx) {
    // Timed separately, although the step's own measurement is still running around it.
    ExecTmMeasure measure(_averageCounter);
    const int length = _average.update(_from, _to, _x, _averageBuffer.data());
    tx.sendFigure(AverageProfileFigure, _averageBuffer.data(), length);
}

}  // namespace ui

// The system process and the route database reach the supplier through the interface's facade.
namespace ui {

// Whichever of these functions is called first constructs the supplier. Construction does not
// start the task; that takes startFigureSupplier.
void resetFigureSupplier() {
    GuiVora_FigSuppl::instance().requestRestart();
}
void startFigureSupplier() {
    GuiVora_FigSuppl::instance().start();
}
void shutdownFigureSupplier() {
    GuiVora_FigSuppl::instance().shutdown();
}

}  // namespace ui
