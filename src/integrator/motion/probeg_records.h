#pragma once
/// The records of one motion forecast: its task (start and end condition), its force source, its limitation, the
/// caller's array of recorded points and its result. Plain copyable values built and read by the controller, the
/// brake director, traction control and the screens in their own threads; a point array belongs to its caller.
#include <cstdint>
#include <string>

#include "kelvo/api.h"
#include "kernel/util/xv.h"

namespace integrator {

enum TProbegEnd : std::int32_t {
    probeg_end_time = 0,   ///< end after a time
    probeg_end_coord = 1,  ///< end at a coordinate
    probeg_end_none = 2,   ///< no end condition
};

/// Every non-zero value counts as backward.
enum TProbegDirection : std::int32_t {
    probeg_forward = 0,
    probeg_backward = 1,
};

struct KELVO_API ProbegTask {
    using enum TProbegEnd;
    std::int32_t endKind = probeg_end_none;
    double endValue = 0.0;  ///< s for an end by time, m for an end at a coordinate
    TProbegDirection direction = probeg_forward;
    double x = 0.0;  ///< m
    double v = 0.0;  ///< m/s

    ProbegTask(double x, double v, TProbegDirection dir);
    ProbegTask(si::xv p, TProbegDirection dir);
    /// Ends at the distance |ds| from x in the direction of travel.
    ProbegTask(double x, double v, double ds, TProbegDirection dir);

    bool isBackward() const;
    ProbegTask& setDT(double t);
    ProbegTask& setX2(double x2);
    ProbegTask& setVB(double v);
    ProbegTask& setDS(double d);
    /// The same as `setDS`.
    ProbegTask& setDX(double d);
    bool isSatisfied(si::xvt p) const;
};

enum TProbegResult : std::int32_t {
    probeg_res_ok = 0,     ///< the end condition was met, or the forecast was cut by its time or cycle limit
    probeg_res_upper = 1,  ///< the velocity reached the upper limitation
    probeg_res_lower = 2,  ///< the velocity fell to the lower limitation
    probeg_res_idle = 3,   ///< nothing was integrated
};

enum TProbegVlimRelation : std::int32_t {
    probeg_vlim_reach = 0,
    probeg_vlim_avoid = 1,
};

struct KELVO_API ProbegResult {
    using enum TProbegResult;
    si::xv begin;
    si::xv end;
    double time = 0.0;  ///< s
    si::xv minVel;
    si::xv maxVel;
    si::xv brakeCurveExceeded;    ///< the start point when the braking curve was never exceeded
    si::xv vlimReached;           ///< the start point when the speed limit was never reached
    double meanAccel = 0.0;       ///< m/s²
    double coastResistSum = 0.0;  ///< m/s: coasting resistance × step time summed
    double tractResistSum = 0.0;  ///< m/s: traction resistance × step time summed
    std::int32_t vlimsInProbegRelation = probeg_vlim_avoid;
    TProbegResult result = probeg_res_ok;

    ProbegResult();
    explicit ProbegResult(TProbegResult kind);

    bool ok();
    bool ok() const;
    /// m, the distance run.
    double ds();
    double ds() const;
    /// m/s; 0.0 for a forecast without time.
    double averageVel();
    double averageVel() const;
};

enum TProbegLimitations : std::int32_t {
    probeg_lim_stop = 0,        ///< lower: velocity 0
    probeg_lim_brake = 1,       ///< upper: the braking curve; lower: velocity 0
    probeg_lim_band = 2,        ///< upper `vmax`, lower `vmin`
    probeg_lim_brake_band = 3,  ///< upper: the lower of the braking curve and `vmax`; lower `vmin`
};

struct KELVO_API ProbegLimitations {
    using enum TProbegLimitations;
    TProbegLimitations kind = probeg_lim_brake;
    double vmin = 0.0;  ///< m/s
    double vmax = 0.0;  ///< m/s

    /// Kind 1 up to the route's maximum velocity.
    ProbegLimitations();
    /// An upper bound of exactly 0 stands for the configured maximum velocity.
    ProbegLimitations(TProbegLimitations kind, double lower, double upper);

    /// The result kind the limitation gives at (x, v): 0 while it does not stop the forecast.
    TProbegResult check(si::xv p) const;
};

/// Records points at least `spacing` apart into the caller's storage; never allocates. Each array measures from the
/// last point it stored, (0, 0) before the first: arrays of several threads, or one after another, never thin each
/// other's points. Hosts build it from its four fields, so it holds nothing more.
struct KELVO_API ProbegPointArray {
    static constexpr double kMinSpacing = 20.0;  // m, the curve step

    si::xv* points = nullptr;
    double spacing = kMinSpacing;  ///< m
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;

    ProbegPointArray();
    /// Keeps the larger of `spacing` and the curve step.
    ProbegPointArray(si::xv* storage, std::uint32_t capacity, double spacing);

    bool isValid();
    bool isValid() const;
    /// Stores p when it lies more than `spacing` from the last stored point and room is left.
    void add(si::xv p);
};

/// The shared array that records nothing.
extern KELVO_API ProbegPointArray dummy_parray;

enum TProbegForceSource : std::int32_t {
    probeg_fs_none = 0,          ///< coasting
    probeg_fs_pneumobrake = 1,   ///< the pneumatic brake model
    probeg_fs_traction = 2,      ///< an armature current set-point capped by a force
    probeg_fs_electrobrake = 3,  ///< the full electric brake
    probeg_fs_recuperation = 4,  ///< the electric brake limited by the measured regenerative force
    probeg_fs_external = 5,      ///< a callback object
};
/// The name that logs give a kind ("??" for any other value).
KELVO_API std::string forceSourceKindName(std::int32_t kind);

struct KELVO_API ForceSourceTraction {
    double current = 0.0;   ///< A, armature current set-point
    double maxForce = 0.0;  ///< N
};

struct KELVO_API ForceSourcePneumuBrake {
    double pressureDrop = 0.0;      ///< Pa, brake-pipe reduction
    double sinceApplication = 0.0;  ///< s
    double untilRelease = 0.0;      ///< s; negative: released that long ago
    bool corrected = true;

    ForceSourcePneumuBrake();
    ForceSourcePneumuBrake(double pressureDrop, double sinceApplication, double untilRelease, bool corrected);
};

struct KELVO_API ForceSourceRecuperation {};

/// A force given by the caller as a function of the velocity.
class KELVO_API ForceSourceExternal {
public:
    virtual ~ForceSourceExternal();
    /// N for a velocity, m/s; positive accelerates.
    virtual double getForce(double v) const = 0;
};

/// The least electric-brake force: a constant push of 40 kN.
class KELVO_API ElectrobrakeMinForceSource final : public ForceSourceExternal {
public:
    static const ElectrobrakeMinForceSource& instance();
    double getForce(double v) const override;
};

/// The electric brake of the pneumatic-test position: a constant 55 kN against the motion.
class KELVO_API ElectrobrakePTForceSource final : public ForceSourceExternal {
public:
    static const ElectrobrakePTForceSource& instance();
    double getForce(double v) const override;
};

struct KELVO_API ProbegForceSource {
    using enum TProbegForceSource;
    TProbegForceSource kind = probeg_fs_none;
    ForceSourceTraction traction;
    ForceSourcePneumuBrake pneumo;
    ForceSourceRecuperation recuperation;
    const ForceSourceExternal* external = nullptr;  ///< not owned

    ProbegForceSource();
    explicit ProbegForceSource(TProbegForceSource k);
    explicit ProbegForceSource(const ForceSourceExternal* e);
    explicit ProbegForceSource(ForceSourceExternal* e);
    ProbegForceSource(double current, double maxForce);
    ProbegForceSource(double pressureDrop, double sinceApplication, double untilRelease, bool corrected);

    /// m/s², positive forward, at p and the forecast time t (−t when integrating backward); 0.0 without an
    /// integrator. Call with the integrator lock held or not: it takes it.
    double getAccel(si::xv p, double t) const;
};

/// Traction at 250 A up to the traction device's maximum force.
KELVO_API ProbegForceSource maxTractionForceSource();

}  // namespace integrator
