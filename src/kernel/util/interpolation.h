#pragma once
/// Tables of points (x, y) that interpolate a function of one variable: piecewise-linear (the train model's weight
/// curve and the integrator's tables) and a natural cubic spline with derivatives. A table is built point by point
/// (`reset` with the expected count, then `add`), sorted, prepared once, and then evaluated many times.
///
/// Degenerate tables give finite values: a zero-width segment (two points with one x) is flat, a table of one point
/// gives that point's y and an empty linear table gives 0, since the values reach the train model.
///
/// No lock: the owner keeps a table to one thread while it is built; evaluation does not change it.
#include <cstdint>
#include <vector>

namespace util {

/// The point store. Appending keeps the count below the capacity; growth doubles the capacity.
class CPointTable {
public:
    CPointTable() = default;
    /// Copies n points (capacity max(n + n/2, 2)) and sorts them.
    CPointTable(const double* x, const double* y, std::uint32_t n);
    /// Copies count, capacity and points (the statistics are computed again by `sort`).
    CPointTable(const CPointTable& other);
    CPointTable& operator=(const CPointTable&) = delete;
    virtual ~CPointTable() = default;

    /// Computes the interpolation coefficients from the sorted points.
    virtual void prepare() = 0;

    /// Count 0; keeps the storage when its capacity is at least n, else takes capacity max(n + n/2, 2).
    void reset(std::uint32_t n);
    void add(double x, double y);
    void add(const double* x, const double* y, std::uint32_t k);
    /// Removes one point; an index past the end removes nothing.
    void remove(std::uint32_t index);
    /// Sorts by x (the order of equal x values is not defined) and computes the statistics.
    void sort();
    /// Uses the other table's points (not a copy, and not owned: the other table must stay unchanged while this one
    /// uses them) and prepares.
    void attach(const CPointTable& other);
    /// The same with the other table's x values as both x and y.
    void attachX(const CPointTable& other);

    std::uint32_t count() const { return _count; }
    std::uint32_t capacity() const { return _capacity; }
    double x(std::uint32_t i) const { return _x[i]; }
    double y(std::uint32_t i) const { return _y[i]; }
    double maxX() const { return _maxX; }
    double minX() const { return _minX; }
    double maxY() const { return _maxY; }
    double minY() const { return _minY; }
    double meanY() const { return _meanY; }

protected:
    const double* _x = nullptr;
    const double* _y = nullptr;
    std::uint32_t _count = 0;

private:
    void _reserve(std::uint32_t capacity);
    double* _ownX() { return _xStore.data(); }
    double* _ownY() { return _yStore.data(); }

    std::vector<double> _xStore, _yStore;  ///< the owned points, `_capacity` each; unused while attached
    const CPointTable* _source = nullptr;
    std::uint32_t _capacity = 0;
    double _maxX = 0, _minX = 0, _maxY = 0, _minY = 0, _meanY = 0;
};

class CInterpolator : public CPointTable {
public:
    using CPointTable::CPointTable;
    virtual double value(double x) const = 0;
    /// n values from x0 on in steps that do not reach x1.
    virtual std::vector<double> sample(std::uint32_t n, double x0, double x1) const = 0;
};

/// Straight segments between the points, continued beyond the first and the last.
class CLinearTable : public CInterpolator {
public:
    using CInterpolator::CInterpolator;
    void prepare() override;
    double value(double x) const override;
    /// At x0 + j (x1 - x0) / n for j from 0 to n - 1; equal to `value` while the step is not longer than the segments.
    std::vector<double> sample(std::uint32_t n, double x0, double x1) const override;

private:
    double _line(std::uint32_t segment, double x) const;
    std::vector<double> _slopes;  ///< slope i of the segment from point i to i + 1; the last repeats the one before
};

/// The natural cubic spline through the points (second derivative 0 at both ends). Outside the points every
/// operation throws kernel::Error("Out of range").
class CSplineTable : public CInterpolator {
public:
    using CInterpolator::CInterpolator;
    void prepare() override;
    double value(double x) const override;
    double derivative(double x) const;
    double secondDerivative(double x) const;
    /// At x0 + k (x1 - x0) / (n + 1) for k from 0 to n - 1.
    std::vector<double> sample(std::uint32_t n, double x0, double x1) const override;
    std::vector<double> sampleDerivative(std::uint32_t n, double x0, double x1) const;
    std::vector<double> sampleSecondDerivative(std::uint32_t n, double x0, double x1) const;
    std::vector<double> sampleThirdDerivative(std::uint32_t n, double x0, double x1) const;

private:
    enum class Order { Value, First, Second, Third };
    std::uint32_t _segment(double x) const;
    double _at(std::uint32_t segment, double x, Order order) const;
    std::vector<double> _sample(std::uint32_t n, double x0, double x1, Order order) const;
    std::vector<double> _a, _b, _c, _d;  ///< per segment: a + b t + c t² + d t³, t = x - x[segment]
};

}  // namespace util
