#pragma once
/// The tightness meter of the brake network: times how long the main reservoir takes to lose 0.2 atm and then a
/// further 0.5 atm, on the driver's request (manual) or by itself while the train stands charged (automatic), and
/// compares the times with a reference kept in the settings ("SolidityMeter"). Fed by the pressure driver's thread
/// through the pressure sensor (whose lock is taken first), read by the tightness screen; `_lock` guards it.
#include "kernel/sync/mutex.h"
#include "sensors/base/neighbours.h"

namespace sensors {

class TMSolidityMeter {
public:
    enum class State : int {
        Idle = 0,
        StartRequested = 1,
        Measuring = 2,       ///< "идет замер..."
        PressureTooLow = 3,  ///< "низкое давление в ПМ"
        AutoCheck = 4,       ///< "идет автозамер"
    };
    /// The manual result.
    struct Result {
        double t05 = 0.0;  ///< s for a fall of 50000 Pa
        double t05Ref = 0.0;
        int dev05 = 0;     ///< %
        int dev02 = 0;     ///< %
        double t02 = 0.0;  ///< s for a fall of 20000 Pa
        double t02Ref = 0.0;
        double resultTime = 0.0;  ///< program time of the end of the measurement
        double refTime = 0.0;     ///< `resultTime` of the measurement saved as reference
    };
    struct AutoResult {
        double t05 = 0.0;
        double t02 = 0.0;
        double time = 0.0;
        int dev05 = 0;
        int dev02 = 0;
        bool done = false;
    };

    explicit TMSolidityMeter(Neighbours& world = neighbours()) : _world(world) {}

    /// One step of the measurement with the present main-reservoir pressure, Pa.
    void update(double mainReservoirPressure);
    /// The driver's start/stop key.
    void toggle();
    State getState() const;
    double getStepPressure() const;  ///< Pa
    double getStepDuration() const;  ///< s since the present sub-step began; 0 before any
    Result getResult();
    AutoResult getAutoResult() const;
    /// Idle only: the last manual result becomes the reference and is saved.
    void saveReference();

private:
    void _loadReferences();
    void _writeReferences();
    /// One sub-step of a measurement; @return true when it has finished
    bool _measure(double pressure, double& t02, int& dev02, double& t05, int& dev05, double& endTime);

    Neighbours& _world;
    mutable os::CMutex _lock{"TMSolidityMeter::accessSync"};
    int _step = 0;
    Result _result;
    AutoResult _auto;
    State _state = State::Idle;
    double _stepPressure = 0.0;
    double _stepTime = 0.0;
    bool _refsLoaded = false;
};

TMSolidityMeter& theSolidityMeter();

}  // namespace sensors
