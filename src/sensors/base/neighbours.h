#pragma once
/// What the sensors read of the rest of the system: the locomotive control system's speed object and cab-section
/// flag, the KLUB-U speed, the controller's settings and modes, the distributed-traction role, the route's signals,
/// the control devices, the traction characteristics, the driver's popups, and the train's present coordinate and
/// speed for the sensors that look at it. Every sensor reads through one `Neighbours`, so that a test can give it a
/// locomotive of its own; `neighbours()` is the system's, which asks the owners (each under its own lock). Any
/// thread may call.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sensors {

class Neighbours {
public:
    virtual ~Neighbours() = default;

    // The locomotive.
    /// The controller's section count ("AmountLocoSections").
    virtual int sectionCount();
    /// Byte 4 of the command exchange's last answer: 0 the system works in the first section, 1 in the second.
    virtual int cabSectionFlag();
    /// The active section, 1 or 2; 0 when unknown.
    virtual int activeSection();
    /// The electric-brake scheme that the locomotive control system reports, 0 to 3.
    virtual int electroBrakeScheme();

    // The locomotive control system's speed object.
    virtual bool hasSpeedObject();
    virtual double speedObjectSpeed();         ///< m/s
    virtual double speedObjectDistance();      ///< m
    virtual double speedObjectAcceleration();  ///< m/s²
    /// The KLUB-U's speed. @return false when there is no KLUB-U or its speed is not valid
    virtual bool klubSpeedKmh(std::uint16_t& kmh);

    // The controller.
    virtual double velocityCoef();  ///< m/s, the speed sensor's correction
    virtual bool isShuntingMode();
    virtual bool needPretripTest();
    virtual bool isYellowMainTrackMode();
    virtual bool isYellowFlashMode();
    virtual bool isCheckMashinistInterrupt();
    virtual bool isMachinistInterruptDirect();

    // Distributed traction.
    virtual bool isRtOff();
    virtual bool isRtSlave();
    virtual double rtPartnerSpeed();  ///< m/s, the partner's sensor speed corrected by the exchanged coefficient

    // The route.
    /// m, the nearest signal at or ahead of x; the route's length when there is none, 0 without a route.
    virtual double nearestSignalAhead(double x);
    /// The type of the nearest signal at or ahead of x (0 without one).
    virtual int signalTypeAhead(double x);
    /// m, the nearest signal behind x; 0 when there is none or without a route.
    virtual double nearestSignalBehind(double x);
    /// The kilometre/picket text of x ("xxx.xx" without a route).
    virtual std::string kmPiketText(double x);
    /// The controller's "CheckUKK": the correction by impulse is on.
    virtual bool isCheckUkk();
    /// The kilometre and picket of x ({0, 0} without a route).
    virtual std::pair<int, int> kmPiket(double x);
    /// m, the current route's length; 0 without a route.
    virtual double routeLength();
    /// A GPS correction point of the route: coordinate (m), type, latitude and longitude (1/600000 degree).
    struct GpsPoint {
        double begin = 0.0;
        int type = 0;
        double latitude = 0.0;
        double longitude = 0.0;
    };
    /// The current route's GPS correction points in route order.
    virtual std::vector<GpsPoint> gpsCorrectionPoints();

    // What the cab-signal strategy asks.
    /// A signal of the route: coordinate (m), speed (m/s) and type.
    struct Signal {
        double x = 0.0;
        double vel = 0.0;
        int type = 0;
    };
    /// The nearest signal at or ahead of x: the route's length and 40 km/h when there is none.
    virtual Signal signalAheadOf(double x);
    /// The nearest signal at or behind x.
    virtual Signal signalBehindOf(double x);
    virtual double databaseLength();  ///< m
    virtual int cabLight();           ///< `alsn::Light`
    virtual int cabPreviousLight();   ///< `alsn::Light`
    virtual bool isStopped();
    /// A dynamic speed limit of the cab-signal strategy: m, m, m/s, kind 0..3.
    struct CabLimit {
        double begin = 0.0;
        double end = 0.0;
        double v = 0.0;
        int kind = 0;
        bool operator==(const CabLimit&) const = default;
    };
    /// Hands the route database one list of limits, which it merges.
    virtual void addCabSignalLimits(const std::vector<CabLimit>& limits);
    virtual bool hasCabSignalLimits();
    virtual void removeCabSignalLimits();
    /// Has the speed curves recomputed from `from` to `to` (m); 0.0 takes the default end.
    virtual void recalcCurves(double from, double to);
    virtual double maxVelocity();  ///< m/s, the route's
    virtual double maxVLim();      ///< m/s, the configured maximum
    virtual double vlimCoef();     ///< the controller's speed-limit coefficient
    /// m/s, the speed of the limit next to x; false when there is none.
    virtual bool limitNextTo(double x, double& v);
    virtual double limitAt(double x);  ///< m/s, the limit in force at x
    virtual double trainMass();        ///< kg, the own train
    // Virtual coupling.
    virtual bool isVirtualFollower();
    virtual bool forwardTrainInfoActual();
    virtual int forwardTrainLight();         ///< `alsn::Light`
    virtual double forwardTrainV();          ///< m/s
    virtual double forwardTrainDist();       ///< m
    virtual double forwardTrainClearTime();  ///< s

    // Traction control and the traction characteristics.
    virtual bool devicesConnected();
    virtual int pneumoBduState();
    virtual bool isTractionScheme();
    virtual int fieldWeakeningStage();
    /// N, signed, for an armature current (A) and a field-weakening stage.
    virtual double tractionForce(double iarm, int stage);
    /// N, signed, for an armature current and a field current (A).
    virtual double electrobrakeForce(double iarm, double ifld);
    virtual void setWheelspin(bool spinning);

    // The driver interface.
    virtual void popup(std::string_view caption, std::string_view text);
    /// The user interface's own message box (shown also while route objects are recorded).
    virtual void messageBox(std::string_view caption, std::string_view text);
    /// The user-mode mask of the cab display.
    virtual int userMode();
    /// The coordinate change that the GPS correction asks for, m. @return false when refused
    virtual bool changeCoordinateFromGps(double x);

    // The train's present motion, as the speed and distance sensor gives it.
    virtual double x();            ///< m
    virtual double v();            ///< m/s, the driving speed
    virtual double sensorSpeed();  ///< m/s, the speed sensor's own speed
    virtual bool isExternalXUsed();
    /// Moves the coordinate (m) through the kernel, which keeps the route, the emulator and the controller in step.
    virtual void setCoord(double x, bool inform);
    /// Starts the coordinate correction by impulse.
    virtual void startImpulseCorrection();
};

/// The system's neighbours.
Neighbours& neighbours();

}  // namespace sensors
