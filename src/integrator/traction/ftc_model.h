#pragma once
/// The traction characteristics of the locomotive's motors: traction and electric-brake forces from the motor
/// currents (a built-in magnetisation table and polynomial), the largest electric-brake force at a speed, the field
/// current and the motor voltage, corrected for the wheel diameter and scaled by the number of sections. One model
/// for the system; the controller, the screens and the start-up write its ratios while the integrator, the force
/// sources and the traction regulator read them: they are atomic.
#include <atomic>
#include <vector>

#include "facades/sensors.h"
#include "kelvo/api.h"

/// The data table of force and current curves by position, field-weakening stage and speed. Nothing fills it.
/// Exported to the host with the four functions of `ftcont` below; outside the namespace, where hosts declare it.
class KELVO_API IFtcData {
public:
    virtual ~IFtcData();
    virtual bool contains(int key) = 0;
    virtual int getPositionCount() = 0;
    virtual int getStageCount() = 0;
    virtual int getExtraCount() = 0;
    /// @param vKmh 0..199  @return false (out 0.0) outside the table
    virtual bool lookupForce(double* out, double vKmh, int position, int stage) = 0;
    virtual bool lookupCurrent(double* out, double vKmh, int position, int stage) = 0;
};

namespace ftcont {

struct FtcCurve {
    double force[200] = {};
    double current[200] = {};
};

class CFtcTable : public IFtcData {
public:
    bool contains(int key) override;
    int getPositionCount() override { return m_positionCount; }
    int getStageCount() override { return m_stageCount; }
    int getExtraCount() override { return m_extraCount; }
    bool lookupForce(double* out, double vKmh, int position, int stage) override;
    bool lookupCurrent(double* out, double vKmh, int position, int stage) override;
    /// Takes the path of the table's file; nothing is read from it.
    bool load(const char* path);

private:
    // The model's const readers look the curves up here.
    friend class CFtcModel;

    /// The lookup of either curve: `force` picks the force values, else the current values.
    bool _lookup(double* out, double vKmh, int position, int stage, bool force) const;

    int m_positionCount = 0;
    int m_stageCount = 0;
    int m_extraCount = 0;
    std::vector<std::vector<FtcCurve>> m_curves;
    std::vector<int> m_keys;
};

/// The model as its users see it: the data table's loading, lookups and limits, the ratios and the largest
/// electric-brake force.
class IFtcModel {
public:
    virtual ~IFtcModel();
    virtual bool load(const char* firstPath, const char* secondPath) = 0;
    virtual void setVoltage(double contactLineVoltage) = 0;
    virtual void setBandageRatio(double ratio) = 0;
    virtual bool isWithinLimits(int position, int stage, double v, double maxCurrent, double maxVoltage) const = 0;
    virtual double current(int position, int stage, double v) const = 0;
    virtual double force(int position, int stage, double v) const = 0;
    /// N, at a speed, m/s; 0.0 below 0.
    virtual double maxElectrobrakeForce(double v) const = 0;
    virtual IFtcData* getData() = 0;
};

/// The electric-brake part of the model: the largest electric-brake force at a speed from the current limits. Its
/// file is taken but not read, so its points stay empty.
class CFtcBrake {
public:
    /// Takes the path of the brake part's file; nothing is read from it.
    bool load(const char* path);
    /// @param v m/s  @param force N, set when the answer is true  @return false below 0 m/s
    bool maxForce(double v, double* force) const;

private:
    std::vector<double> m_points;
};

class CFtcModel final : public IFtcModel, public sensors::ISensorListener {
public:
    bool load(const char* firstPath, const char* secondPath) override;
    void setVoltage(double contactLineVoltage) override;
    void setBandageRatio(double ratio) override { m_bandageRatio = ratio; }
    bool isWithinLimits(int position, int stage, double v, double maxCurrent, double maxVoltage) const override;
    double current(int position, int stage, double v) const override;
    double force(int position, int stage, double v) const override;
    double maxElectrobrakeForce(double v) const override;
    IFtcData* getData() override { return &m_data; }
    /// V, for an armature current, A, a speed, m/s, and a field-weakening stage.
    virtual double motorVoltage(double current, double v, int stage) const;
    virtual double voltageAt(int position, int stage, double v) const;
    /// The same as `motorVoltage`.
    virtual double secondMotorVoltage(double current, double v, int stage) const;
    /// Follows the contact-line voltage. Declared after the model's own operations, which keep their places in its
    /// table of virtual operations.
    void onSensorEvent(int code) override;

    double bandageRatio() const { return m_bandageRatio; }
    double nominalBandage() const { return m_nominalBandage; }  ///< m
    /// N, from the armature and field currents, A, by the magnetisation polynomial.
    double tractionForceOfCurrents(double armatureCurrent, double fieldCurrent) const;

private:
    std::atomic<double> m_voltageRatio{1.0};
    std::atomic<double> m_bandageRatio{1.0};
    double m_nominalBandage = 1.205;  // m
    CFtcTable m_data;
    CFtcBrake m_brake;
};

CFtcModel& theModel();

/// true once `init` has finished.
KELVO_API bool isConstructed();
KELVO_API IFtcData* getIFtcData();
/// The data table's force, N, and current, A, at a position, field-weakening stage and speed, m/s; 0.0 where the
/// table has no value.
KELVO_API double force(int position, int stage, double v);
KELVO_API double current(int position, int stage, double v);
/// Sets the wheel-diameter ratio from a diameter, m; a diameter of 0 or less gives 1.0.
void setBandage(double diameter);
/// 1 / the own train's mass, kg.
void setInverseMass(double inverseMass);
/// m/s²: the largest electric-brake force at v times the inverse mass; 0.0 before the mass is set.
double maxElectrobrakeAccel(double v);
double effectiveCurrent(double current);
double motorVoltage(double current, double v, int stage);
/// A: the current times the polynomial field factor of the stage; 0.0 for a stage outside 0..3.
double fieldCurrent(double current, int stage);
double tractionForceOfCurrents(double armatureCurrent, double fieldCurrent);
/// N, for the locomotive, from the magnetisation table.
double electrobrakeForce(double armatureCurrent, double fieldCurrent);
/// N, for the locomotive, at field-weakening stage 0..3; 0.0 at any other stage.
double tractionForce(double current, int stage);
/// The magnetisation polynomial of a field current, A.
double magnetisation(double fieldCurrent);

}  // namespace ftcont
