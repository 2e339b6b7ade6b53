#pragma once
/// The regime map: a driving plan along the route that the host fills through the library's export — regime
/// records, each a stretch driven in one regime, and a speed profile of s/v/w/t points. The controller reads the
/// planned regime and speed at the train's coordinate and the trip recorder holds the map while it builds a record.
/// The operations do not lock: every user takes the map's lock (`lock` … `unlock`) around a group of calls.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kelvo/api.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/printable.h"

/// One stretch of the plan.
struct KELVO_API SErgRegim {
    double x = 0.0;   ///< m, start
    double l = 0.0;   ///< m, length
    double v = 0.0;   ///< m/s
    double dt = 0.0;  ///< s, time for the stretch
    double t = 0.0;   ///< s, time at the stretch
    char regime = 0;  ///< 'S' start, 'a' acceleration, 'b' stabilisation, 'c' coasting, 'd' braking,
                      ///< 'e' at the limit ('E' joined with it), 'Z' stop, 'x' no data

    /// The short name of the regime for log lines, code page 1251.
    std::string_view shortName() const;
    std::string toString() const;
};
KELVO_API std::ostream& operator<<(std::ostream& out, const SErgRegim& r);

/// One point of the speed profile.
struct KELVO_API SErgSvwt {
    double s = 0.0;  ///< m
    double v = 0.0;  ///< m/s
    double w = 0.0;
    double t = 0.0;  ///< s
    std::string toString() const;
};
KELVO_API std::ostream& operator<<(std::ostream& out, const SErgSvwt& p);

/// The lock of an object that its users take around a group of calls: the map's first interface, ahead of its
/// printable one. Exported with its type, so that a host's calls through it meet the library's.
class KELVO_API ILockable {
public:
    /// Waits without limit; the owning thread may lock again.
    virtual void lock() = 0;
    /// Takes the lock only when it is free at once.
    virtual bool tryLock() = 0;
    /// @param seconds a negative time waits without limit
    virtual bool lockFor(double seconds) = 0;
    virtual void unlock() = 0;

protected:
    ILockable();
    ILockable(const ILockable&) = default;
    ILockable& operator=(const ILockable&) = default;
    ~ILockable() = default;
};

/// The map. Exported with its type: a host reaches the one map through `getErgDataAccessor` and calls these virtual
/// operations, whose order is kept for it: the lock's four, then the map's own from its destructor on; its text
/// through its printable interface. An index outside the records is harmless: a setter does nothing, a reader gives
/// null.
class KELVO_API CErgResults : public ILockable, public printable::CPrintable {
public:
    static constexpr int kMaxReadSvwt = 40000;
    static constexpr int kMaxReadRegim = 10000;

    CErgResults();
    CErgResults(const CErgResults&) = delete;
    CErgResults& operator=(const CErgResults&) = delete;

    void lock() override;
    bool tryLock() override;
    bool lockFor(double seconds) override;
    void unlock() override;
    virtual ~CErgResults();

    /// Empties both lists; the extent stays.
    virtual void clear();
    /// Takes ownership of two arrays allocated with `new[]` (either may be null with its count 0), which the map
    /// then holds as they are: `svwtArray` and `regimArray` give them back. The host may write into them, holding
    /// the map's lock, until an operation replaces them with arrays of the map's own or frees them. `clear`,
    /// `allocate` and an `attach` of other arrays do; `read`, `assign` and `normalize` may: `read` the points once
    /// its header and point count are good and the regime records once their count is good as well, `assign` from
    /// any map but itself, `normalize` unless the map is empty; `filter` replaces the regime array, if one is held.
    /// From then on the map's arrays are those that `svwtArray` and `regimArray` give. The extent from the regime
    /// records; after the host has changed them, `updateExtent` takes it again.
    virtual void attach(SErgSvwt* svwt, SErgRegim* regim, unsigned nSvwt, unsigned nRegim);
    virtual void assign(const CErgResults& src);
    /// Lists of default records; the extent stays.
    virtual void allocate(unsigned nSvwt, unsigned nRegim);
    virtual void updateExtent();
    virtual void setRegim(unsigned i, const SErgRegim& r);
    virtual void setSvwt(unsigned i, const SErgSvwt& p);
    virtual unsigned svwtCount();
    virtual unsigned regimCount();
    virtual SErgRegim* regim(unsigned i);
    virtual SErgSvwt* svwt(unsigned i);
    /// The last record whose x ≤ x; −1 before the first or without records.
    virtual int findRegim(double x);
    virtual int findSvwt(double s);
    virtual bool isEmpty();
    virtual bool contains(double x);
    virtual void filter();
    virtual double startX();
    virtual double endX();
    virtual double length();
    /// The records as one array each: the attached or the map's own (null when there is none).
    virtual SErgSvwt* svwtArray();
    virtual SErgRegim* regimArray();
    virtual double vAt(double s);
    virtual double wAt(double s);
    virtual double tAt(double s);
    virtual std::ostream& write(std::ostream& out);
    /// Appends the records of a text form.
    virtual std::istream& read(std::istream& in);
    /// Drops records out of coordinate order and trims overlapping stretches.
    virtual void normalize();

    /// `indent` tabs and "SVWT", each point a level deeper, then "Regims" and each record likewise.
    void _print(std::ostream& out, int indent) const override;
    /// The same text.
    void print(std::ostream& out, int indent) const;

private:
    std::span<SErgSvwt> points() const { return {m_svwt.get(), m_nSvwt}; }
    std::span<SErgRegim> records() const { return {m_regim.get(), m_nRegim}; }

    os::CMutex m_mx;
    std::unique_ptr<SErgSvwt[]> m_svwt;  ///< owned, freed with delete[]
    std::unique_ptr<SErgRegim[]> m_regim;
    std::uint32_t m_nSvwt = 0;
    std::uint32_t m_nRegim = 0;
    double m_length = 0.0;
    double m_start = 0.0;
    double m_end = 0.0;
};

/// The regime map of the system (exported: the host fills it).
KELVO_API CErgResults* getErgDataAccessor();
