#pragma once
/// The traction regulator as the traction device sees it: it keeps the present traction task (target speed, maximum
/// force, maximum current), asks the traction force regulator at every step for the armature-current set-point, in
/// force mode for a target of 200 km/h or more and in velocity mode for 0 to 90 km/h, and filters the answer into
/// the set-point UBau of each traction motor and the field-weakening stage Op.
///
/// Used only under the traction device's lock; no lock of its own. The last good set-point is one value for the
/// whole module, which every reset of the traction force regulator sets back to "none".
#include "condevs/regulator/traction_regulator.h"

namespace condevs {

/// The traction force regulator as the generic regulator reaches it: its mode choice and its reset.
class ForceRegulatorPort {
public:
    virtual ~ForceRegulatorPort() = default;
    /// `TR_handle::regulate`: force mode from 200 km/h on, velocity mode for 0 to 120 km/h.
    virtual TR_out regulate(double a, double b, double V, double c) = 0;
    /// Resets the regulator; every reset forgets the last good set-point.
    virtual void reset() = 0;
};

/// The port over a handle; the handle's own resets forget the last good set-point too.
class TrHandlePort final : public ForceRegulatorPort {
public:
    explicit TrHandlePort(TR_handle& handle);
    TR_out regulate(double a, double b, double V, double c) override { return _handle.regulate(a, b, V, c); }
    void reset() override { _handle.regulator().reset(); }

private:
    TR_handle& _handle;
};

/// The port over the process-wide regulator.
ForceRegulatorPort& systemForceRegulator();

class Regulator {
public:
    struct Output {
        double ubau = 0.0;  ///< A per motor
        int op = 0;
    };

    /// @param sampledSpeed  the train speed of the holder's last sensor sample, m/s
    Regulator(ForceRegulatorPort& regulator, const double& sampledSpeed);

    /// Resets the traction force regulator and takes the task with a current limit of 1200 A.
    /// @param v  m/s  @param F  N
    void start(double v, double F);
    /// @param v  m/s  @param F  N  @param maxI  A; kept with the task, not used by the step
    void setTask(double v, double F, double maxI);
    /// One step. @param forceSum  N, the external force on the train, positive when it pushes
    Output step(double forceSum);

    double targetSpeed() const { return _v; }
    double maxForce() const { return _maxForce; }
    double maxCurrent() const { return _maxI; }

private:
    ForceRegulatorPort& _regulator;
    const double& _sampledSpeed;
    double _v = 0.0;
    double _maxForce = 0.0;
    double _maxI = 0.0;
    Output _out;
};

/// The module's last good set-point, A; negative for none.
double lastGoodSetPoint();
void forgetLastGoodSetPoint();

}  // namespace condevs
