#pragma once
/// The regime map: a driving plan along the route that the host fills through the library's export — regime
/// records, each a stretch driven in one regime, and a speed profile of s/v/w/t points. The controller reads the
/// planned regime and speed at the train's coordinate and the trip recorder holds the map while it builds a record.
/// The operations do not lock: every user takes the map's lock (`lock` … `unlock`) around a group of calls.
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/sync/mutex.h"

/// One stretch of the plan.
struct SErgRegim {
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
std::ostream& operator<<(std::ostream& out, const SErgRegim& r);

/// One point of the speed profile.
struct SErgSvwt {
    double s = 0.0;  ///< m
    double v = 0.0;  ///< m/s
    double w = 0.0;
    double t = 0.0;  ///< s
    std::string toString() const;
};
std::ostream& operator<<(std::ostream& out, const SErgSvwt& p);

class CErgResults {
public:
    static constexpr int kMaxReadSvwt = 40000;
    static constexpr int kMaxReadRegim = 10000;

    void lock() { m_mx.lock(); }
    bool tryLock() { return m_mx.test(); }
    /// @param seconds a negative time waits without limit
    bool lockFor(double seconds) { return seconds < 0 ? m_mx.wait() : m_mx.waitFor(seconds); }
    void unlock() { m_mx.unlock(); }

    /// Empties both lists; the extent stays.
    void clear();
    /// Takes the two lists; the extent from the regime records.
    void attach(std::vector<SErgSvwt> svwt, std::vector<SErgRegim> regim);
    void assign(const CErgResults& src);
    /// Lists of default records; the extent stays.
    void allocate(unsigned nSvwt, unsigned nRegim);
    void updateExtent();
    /// Index outside the records: no effect.
    void setRegim(unsigned i, const SErgRegim& r);
    void setSvwt(unsigned i, const SErgSvwt& p);
    unsigned svwtCount() const { return static_cast<unsigned>(m_svwt.size()); }
    unsigned regimCount() const { return static_cast<unsigned>(m_regim.size()); }
    /// Null outside the records.
    SErgRegim* regim(unsigned i);
    SErgSvwt* svwt(unsigned i);
    /// The last record whose x ≤ x; −1 before the first or without records.
    int findRegim(double x) const;
    int findSvwt(double s) const;
    bool isEmpty() const { return m_svwt.empty() && m_regim.empty(); }
    bool contains(double x) const { return m_start < x && x < m_end; }
    void filter();
    double startX() const { return m_start; }
    double endX() const { return m_end; }
    double length() const { return m_length; }
    double vAt(double s) const;
    double wAt(double s) const;
    double tAt(double s) const;
    std::ostream& write(std::ostream& out) const;
    /// Appends the records of a text form.
    std::istream& read(std::istream& in);
    /// Drops records out of coordinate order and trims overlapping stretches.
    void normalize();
    void print(std::ostream& out, int indent) const;

private:
    double _at(double s, double SErgSvwt::*field) const;
    void _filterShortCoasting();
    void _splitStabilisation();
    void _joinLimitRuns();

    os::CMutex m_mx;
    std::vector<SErgSvwt> m_svwt;
    std::vector<SErgRegim> m_regim;
    double m_length = 0.0;
    double m_start = 0.0;
    double m_end = 0.0;
};

/// The regime map of the system.
CErgResults* getErgDataAccessor();
