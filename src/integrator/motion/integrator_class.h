#pragma once
/// The motion integrator of the loaded route. Along the route, a point every 20 m, it keeps the speed-limit table,
/// the braking curve (the highest speed from which pneumatic braking still meets every lower limit ahead), the
/// coasting curve (the highest speed from which the train, coasting, reaches a lower limit no faster than it, or a
/// stop), a type code for each point of the two curves, and the gradient resistance; by velocity, every 2 km/h, the
/// basic running resistance. The curves are complete within the window of the last recomputation.
///
/// One object exists per loaded route (see motion.h). Every operation runs under the integrator lock "Intergator",
/// taken by the caller or inside; the brake coefficient alone is atomic, because the brake model reads it without the
/// lock.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/sync/event.h"
#include "kernel/util/xv.h"

class CTrain;
class CTrainWeightCurve;

namespace integrator {
class TrainBrakeModel;
}

class CIntegrator {
public:
    static constexpr double kStepX = 20.0;                    // m, one curve point
    static constexpr double kStepV = 2.0 / 3.6;               // m/s, one resistance entry
    static constexpr double kModelMaxVelocity = 200.0 / 3.6;  // m/s
    static constexpr int kVelCount = 101;                     // entries of each velocity table

    CIntegrator();
    ~CIntegrator();
    CIntegrator(const CIntegrator&) = delete;
    CIntegrator& operator=(const CIntegrator&) = delete;

    /// True when the curves are complete; otherwise a fatal log line and false.
    bool isConstructed();
    bool isConstructedQuiet() { return m_evConstructed.test(); }
    /// Recomputes the gradient and velocity tables for the present trains. @return true
    bool recalcResistances(bool unused);
    /// Recomputes the curves over the window xFrom … xTo, m; keepTables false first resets the whole route.
    bool restructVlims(bool keepTables, double xFrom, double xTo);

    double getPitfall() const { return m_Pitfall; }
    double getStepX() const { return kStepX; }
    double getStepV() const { return kStepV; }
    double getModelMaxVelocity() const { return kModelMaxVelocity; }
    double getCalcedFrom() const { return m_CalcedFrom * kStepX; }
    double getCalcedTo() const { return m_CalcedTo * kStepX; }
    int storLen() const { return m_StorLen; }

    // The motion equation, m/s².
    double trainAccelSum(double x, double v, bool traction);
    double trainAccelSum(double x, double v, double current, double maxForce, unsigned int position, bool flag);
    double trainAccelSum(double x, double v, double force);
    double trainAccelSum(double x, double v, double pressureDrop, double sinceApplication, double untilRelease);
    bool tractionState(double current, double maxForce, double v, int position, double* outCurrent, double* outVoltage,
                       double* outForce);
    double mainResistenceTjaga(double v);
    double mainResistenceVibeg(double v);
    double uklonResistence(double x);
    double uklonResistenceMin(double x1, double x2);

    double getCoefVybeg() const { return m_CoefVybeg; }
    void setCoefVybeg(double k);
    double getCoefTraction() const { return m_CoefTraction; }
    void setCoefTraction(double k);
    /// Whether a model coefficient may take the value k.
    static bool isValidCoef(double k) { return k > 0.25 && k < 2.1; }

    /// Clamps `stored` into 0 … 200 km/h as the argument v demands, with log lines. @return false when v was outside
    bool checkVelocity(double& stored, double v);

    // The curve queries, m/s.
    double getVelLimBrake(double x);
    double getVelLimBrakeWithoutOperatingVLim(double x);
    double getVelLims(double x);
    short getVelLimBrakeType(double x);
    bool IsVelLimBrakeGorizont(double x);
    double getVelLimVybeg(double x);
    short getVelLimVybegType(double x);
    bool IsVelLimVybegNull(double x);
    std::string sGetVelLimVybegType(double x, double v);
    double getMinVelLimBrake(double x, double length);
    si::xv getMinVel(double x);
    double traceVybegCurve(double x);
    double traceBrakeCurve(double x, double v);

    /// The point index of a coordinate: round(x / 20) clamped to 0 … m_StorLen − 1 in double; NaN gives 0.
    int pointIndex(double x) const;
    /// The velocity index: round(v / 2 km/h) clamped to the velocity tables; NaN gives 0.
    static int velocityIndex(double v);
    /// The walks' first point: round(x / 20) − 1 within 0 … m_StorLen − 1, so the last point beyond the route.
    int pointBefore(double x) const;
    /// floor(q + 0.5) clamped in double to lo … hi before it becomes an integer; NaN gives lo.
    static int roundClamped(double q, int lo, int hi);

private:
    struct BrakeTimes {
        double total = 0.0;       // s, the whole release
        double overcharge = 0.0;  // s
        double firstStep = 0.0;   // Pa
    };
    struct LimitElem {
        double begin = 0.0, end = 0.0, v = 0.0;
    };
    enum class ElemClass { Stop, Process, Skip };

    void freeTables();
    void resetCurves();
    void calcUklon();
    void _bCalcUklon(std::vector<double>& table, const CTrainWeightCurve& curve);
    void calcMainResistence();
    bool _restructVlims(bool keepTables, double xFrom, double xTo);

    double limitAt(int i) const;
    double coastDecel(double v, int i) const;
    ElemClass classifyVelLim(const LimitElem& e) const;
    std::vector<LimitElem> limitElements() const;
    /// Lowers the speed-limit table and one curve to v over the points from … to.
    void fillVelLim(int from, int to, double v, std::vector<double>& curve);
    void calcVybegCurve(const std::vector<LimitElem>& elems);
    void calcVybegDescents();
    void classifyVybeg();
    void classifyVybegRuns();
    void calcBrakeCurve(const std::vector<LimitElem>& elems, const BrakeTimes& times);
    double brakeStepBack(int i, double v, double T, double t, double z);
    void setBrakeType(int i, double s, double T);
    void markBrakeLimits();
    void markBrakeRelease(const BrakeTimes& times);
    void calcPitfall(const BrakeTimes& times);
    void checkWindow() const;

    bool useRt() const;
    double fixedOnMissing(const char* text, double value, bool withTime) const;
    int clampPoint(int i) const;

    double m_ResFactorVybeg = 0.7;
    double m_ResFactorTjaga = 0.7;
    double m_CoefVybeg = 1.0;
    double m_CoefTraction = 1.0;
    os::CEvent m_evConstructed{false, "integrator_constructed"};
    std::vector<double> m_pUklon, m_pUklon_rt;
    std::vector<double> m_pVelLims, m_pVelLimBrake, m_pVelLimVybeg;
    std::vector<std::int16_t> m_pVelLimBrakeType, m_pVelLimVybegType;
    int m_StorLen = 0;
    int m_CalcedFrom = 0;
    int m_CalcedTo = 0;
    std::vector<double> m_pMainResistenceTjaga, m_pMainResistenceVibeg, m_pMainResistenceVibeg_rt;
    int m_VelCount = -1;
    double m_maxV = 0.0;
    double m_DataBaseLength = 0.0;
    double m_TrainMass = 0.0, m_TrainLength = 0.0;
    double m_TrainMass_rt = 0.0, m_TrainLength_rt = 0.0;
    double m_VelMin = 0.4 / 3.6;
    double m_Pitfall = 15.0 / 3.6;
    std::uint32_t m_checkCount = 0;
    // The brake model of the present recomputation, built once per recomputation.
    const integrator::TrainBrakeModel* m_brakeModel = nullptr;
    double m_brakeModelMass = 0.0;
};
