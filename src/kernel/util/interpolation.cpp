/*
 * Stores points and evaluates a piecewise-linear function or a natural cubic spline through them.
 * Reads go through _x and _y, which point either into the table's own vectors or into those of an
 * attached table; a change to an attached table first copies the points through _reserve.
 * Evaluation searches for a segment by binary search, so the points must be sorted, and prepare
 * must run again after the points change, because slopes and coefficients are not updated by add,
 * remove or sort.
 */
#include "kernel/util/interpolation.h"

#include <algorithm>
#include <numeric>

#include "kernel/error.h"

namespace util {

namespace {

// Leaves room for n points added one at a time without growing: 10 gives 15, and the minimum of 2
// covers n of 0 or 1.
std::uint32_t initialCapacity(std::uint32_t n) {
    return std::max<std::uint32_t>(n + n / 2, 2);
}

/// The number of points whose x is not greater than the argument.
std::uint32_t pointsUpTo(const double* xs, std::uint32_t count, double x) {
    return static_cast<std::uint32_t>(std::upper_bound(xs, xs + count, x) - xs);
}

}  // namespace

// Sorts but does not prepare, since the derived part does not exist yet while this constructor
// runs. The caller prepares before evaluating.
CPointTable::CPointTable(const double* x, const double* y, std::uint32_t n) {
    _reserve(initialCapacity(n));
    add(x, y, n);
    sort();
}

CPointTable::CPointTable(const CPointTable& other) : _count(other._count) {
    // _x is still null here, so _reserve allocates without copying. The points are then read
    // through the other table's pointers, so a copy of an attached table owns its points.
    _reserve(other._capacity);
    std::copy(other._x, other._x + other._count, _ownX());
    std::copy(other._y, other._y + other._count, _ownY());
}

// The new vectors are filled before the old ones are replaced, because _x and _y may point into
// the old ones. Both pointers are then set again, which also ends an attachment.
void CPointTable::_reserve(std::uint32_t capacity) {
    // An attached table takes its own copy before it changes anything.
    std::vector<double> xs(capacity), ys(capacity);
    const std::uint32_t kept = std::min(_count, capacity);
    if (_x != nullptr) std::copy(_x, _x + kept, xs.begin());
    if (_y != nullptr) std::copy(_y, _y + kept, ys.begin());
    _xStore = std::move(xs);
    _yStore = std::move(ys);
    _capacity = capacity;
    _source = nullptr;
    _x = _ownX();
    _y = _ownY();
}

void CPointTable::reset(std::uint32_t n) {
    _count = 0;
    // With the count already 0, _reserve carries no old points over. An attached table gets its
    // own storage even when the capacity would do.
    if (_source != nullptr || _capacity < n) _reserve(initialCapacity(n));
}

void CPointTable::add(double x, double y) {
    // With capacity 4, the fourth point (count 3) already doubles it to 8.
    if (_count + 1 >= _capacity)  // the count would reach the capacity - 1 mark: double first
        _reserve(std::max<std::uint32_t>(_capacity * 2, 2));
    else if (_source != nullptr)
        _reserve(_capacity);
    _ownX()[_count] = x;
    _ownY()[_count] = y;
    ++_count;
}

void CPointTable::add(const double* x, const double* y, std::uint32_t k) {
    // Starts from at least 1, as doubling 0 would not grow. Five points into an empty table
    // without storage take the capacity through 2 and 4 to 8. The sum is 64 bits wide so that it
    // cannot wrap.
    std::uint32_t capacity = std::max<std::uint32_t>(_capacity, 1);
    while (std::uint64_t{_count} + k + 1 >= capacity) capacity *= 2;  // until count + k < capacity - 1
    if (capacity != _capacity || _source != nullptr) _reserve(capacity);
    std::copy(x, x + k, _ownX() + _count);
    std::copy(y, y + k, _ownY() + _count);
    _count += k;
}

void CPointTable::remove(std::uint32_t index) {
    if (index >= _count) return;
    // The own vectors are empty while attached, so the copy must exist before points are shifted
    // within it.
    if (_source != nullptr) _reserve(_capacity);
    std::copy(_x + index + 1, _x + _count, _ownX() + index);
    std::copy(_y + index + 1, _y + _count, _ownY() + index);
    --_count;
}

void CPointTable::sort() {
    if (_count == 0) return;
    if (_source != nullptr) _reserve(_capacity);
    // Sorting indices keeps each y with its x: x values 3, 1, 2 give the order 1, 2, 0.
    std::vector<std::uint32_t> order(_count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) { return _x[a] < _x[b]; });
    std::vector<double> xs(_count), ys(_count);
    for (std::uint32_t i = 0; i < _count; ++i) {
        xs[i] = _x[order[i]];
        ys[i] = _y[order[i]];
    }
    std::copy(xs.begin(), xs.end(), _ownX());
    std::copy(ys.begin(), ys.end(), _ownY());
    const auto [lowest, highest] = std::minmax_element(ys.begin(), ys.end());
    _minY = *lowest;
    _maxY = *highest;
    _meanY = std::accumulate(ys.begin(), ys.end(), 0.0) / _count;
    _minX = xs.front();
    _maxX = xs.back();
}

// The other table must already be sorted. Its statistics are not taken over, so minX() and its kin
// still describe this table's last sort.
void CPointTable::attach(const CPointTable& other) {
    _xStore.clear();
    _yStore.clear();
    _source = &other;
    _x = other._x;
    _y = other._y;
    _count = other._count;
    _capacity = other._capacity;
    prepare();
}

void CPointTable::attachX(const CPointTable& other) {
    attach(other);
    _y = other._x;
    // attach prepared with the other table's y values, so the coefficients must be computed again
    // for the new _y.
    prepare();
}

// The last slope is repeated so that value can continue past the last point. Points (0,0), (2,4),
// (3,5) give slopes 2, 1, 1, and x = 5 gives (5 - 3) * 1 + 5 = 7.
void CLinearTable::prepare() {
    _slopes.assign(_count, 0.0);
    for (std::uint32_t i = 0; i + 1 < _count; ++i) {
        const double dx = _x[i + 1] - _x[i];
        _slopes[i] = dx == 0 ? 0.0 : (_y[i + 1] - _y[i]) / dx;  // a zero-width segment is flat
    }
    if (_count >= 2) _slopes[_count - 1] = _slopes[_count - 2];
}

double CLinearTable::_line(std::uint32_t segment, double x) const {
    const double slope = segment < _slopes.size() ? _slopes[segment] : 0.0;  // flat until prepared
    return (x - _x[segment]) * slope + _y[segment];
}

double CLinearTable::value(double x) const {
    if (_count == 0) return 0.0;
    // An x equal to a point counts that point, so the segment starting there is used; among equal
    // x values, the last one.
    const std::uint32_t k = pointsUpTo(_x, _count, x);
    // Left of the first point the first segment's line continues; the same expression covers it.
    return _line(k == 0 ? 0 : k - 1, x);
}

std::vector<double> CLinearTable::sample(std::uint32_t n, double x0, double x1) const {
    std::vector<double> samples(n, 0.0);
    if (_count == 0 || n == 0) return samples;
    const double step = (x1 - x0) / n;
    const std::uint32_t k = pointsUpTo(_x, _count, x0);
    std::uint32_t segment = k == 0 ? 0 : k - 1;
    for (std::uint32_t j = 0; j < n; ++j) {
        const double x = x0 + j * step;
        // Moves on by at most one segment per sample instead of searching again. The first
        // sample's segment was found above.
        if (j > 0 && segment + 1 < _count && x >= _x[segment + 1]) ++segment;
        samples[j] = _line(segment, x);
    }
    return samples;
}

void CSplineTable::prepare() {
    if (_count == 0) return;
    const std::uint32_t n = _count - 1;  // segments
    _a.assign(_count + 1, 0.0);
    _b.assign(_count + 1, 0.0);
    _c.assign(_count + 1, 0.0);
    _d.assign(_count + 1, 0.0);
    std::copy(_y, _y + _count, _a.begin());
    // A single point needs just a; the zeros in b, c and d make the result its y.
    if (n == 0) return;
    std::vector<double> h(n), alpha(_count, 0.0), l(_count, 1.0), mu(_count, 0.0), z(_count, 0.0);
    for (std::uint32_t i = 0; i < n; ++i) h[i] = _x[i + 1] - _x[i];
    const auto rise = [&](std::uint32_t i) { return h[i] == 0 ? 0.0 : 3.0 / h[i] * (_a[i + 1] - _a[i]); };
    for (std::uint32_t i = 1; i < n; ++i) alpha[i] = rise(i) - rise(i - 1);
    for (std::uint32_t i = 1; i < n; ++i) {
        l[i] = 2.0 * (_x[i + 1] - _x[i - 1]) - h[i - 1] * mu[i - 1];
        if (l[i] == 0) {  // two zero-width segments in a row
            mu[i] = z[i] = 0.0;
            continue;
        }
        mu[i] = h[i] / l[i];
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
    }
    _c[n] = 0.0;
    // Runs downwards because c[j] needs c[j + 1]; the test before the decrement lets the unsigned
    // index stop after 0.
    for (std::uint32_t j = n; j-- > 0;) {
        _c[j] = z[j] - mu[j] * _c[j + 1];
        if (h[j] == 0) {  // flat
            _b[j] = _d[j] = 0.0;
            continue;
        }
        _b[j] = (_a[j + 1] - _a[j]) / h[j] - h[j] * (_c[j + 1] + 2.0 * _c[j]) / 3.0;
        _d[j] = (_c[j + 1] - _c[j]) / (3.0 * h[j]);
    }
}

std::uint32_t CSplineTable::_segment(double x) const {
    // Written as a negated range so that NaN is refused too. Past this check at least one point is
    // not greater than x, so k - 1 cannot wrap.
    if (_count == 0 || !(x >= _x[0] && x <= _x[_count - 1])) throw kernel::Error("Out of range");
    const std::uint32_t k = pointsUpTo(_x, _count, x);
    const std::uint32_t last = _count >= 2 ? _count - 2 : 0;  // the last point belongs to the last segment
    return std::min(k - 1, last);
}

double CSplineTable::_at(std::uint32_t j, double x, Order order) const {
    if (j >= _b.size()) return order == Order::Value ? _y[j] : 0.0;  // not prepared
    const double t = x - _x[j];
    switch (order) {
        case Order::Value:
            return _a[j] + t * (_b[j] + t * (_c[j] + t * _d[j]));
        case Order::First:
            return _b[j] + t * (2.0 * _c[j] + 3.0 * _d[j] * t);
        case Order::Second:
            return 2.0 * _c[j] + 6.0 * _d[j] * t;
        case Order::Third:
            return 6.0 * _d[j];
    }
    return 0.0;
}

double CSplineTable::value(double x) const {
    return _at(_segment(x), x, Order::Value);
}
double CSplineTable::derivative(double x) const {
    return _at(_segment(x), x, Order::First);
}
double CSplineTable::secondDerivative(double x) const {
    return _at(_segment(x), x, Order::Second);
}

std::vector<double> CSplineTable::_sample(std::uint32_t n, double x0, double x1, Order order) const {
    // Fewer than two points are refused here, which keeps _count - 2 from wrapping, although value
    // accepts a single point at its own x. An x0 on the last point is refused too.
    if (_count < 2 || !(x0 >= _x[0] && x0 < _x[_count - 1])) throw kernel::Error("Out of range");
    std::uint32_t j = std::min(pointsUpTo(_x, _count, x0) - 1, _count - 2);
    // Dividing by n + 1 ends the samples two steps before x1: three samples from 0 to 4 lie at 0,
    // 1 and 2.
    const double step = (x1 - x0) / (n + 1.0);
    std::vector<double> samples(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        const double x = x0 + k * step;
        // The bound on j keeps it on the last segment, as no segment starts at the last point.
        if (k > 0 && j + 2 < _count && x >= _x[j + 1]) ++j;
        samples[k] = _at(j, x, order);
    }
    return samples;
}

std::vector<double> CSplineTable::sample(std::uint32_t n, double x0, double x1) const {
    return _sample(n, x0, x1, Order::Value);
}
std::vector<double> CSplineTable::sampleDerivative(std::uint32_t n, double x0, double x1) const {
    return _sample(n, x0, x1, Order::First);
}
std::vector<double> CSplineTable::sampleSecondDerivative(std::uint32_t n, double x0, double x1) const {
    return _sample(n, x0, x1, Order::Second);
}
std::vector<double> CSplineTable::sampleThirdDerivative(std::uint32_t n, double x0, double x1) const {
    return _sample(n, x0, x1, Order::Third);
}

}  // namespace util
