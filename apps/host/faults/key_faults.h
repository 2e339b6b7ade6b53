#pragma once
/// Keys pressed at random. One settle after each, tells what it did (automatic driving off, the screen changed, or
/// nothing); "up" on the driving screen is the driver's jump to the nearest signal, watched until what it did
/// shows. The driver then closes what the key opened. Runs in the faulted run's thread (fault_kind.h).
#include <array>
#include <optional>
#include <string>

#include "host/faults/driver.h"
#include "host/faults/fault_kind.h"
#include "host/faults/resume_judge.h"

namespace host::faults {

class KeyFaults : public FaultKind {
public:
    KeyFaults(TripState& trip, Driver& driver, ResumeJudge& resume) : _trip(trip), _driver(driver), _resume(resume) {}
    bool takes(const Fault& fault) const override { return fault.kind == Kind::DriverKey; }
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    void observe(const TraceSample& s) override;
    /// A key that may move the coordinate has not yet shown what it did: the speed is not judged meanwhile.
    bool jumpPending() const { return _jump.has_value(); }

private:
    /// A stray key and the moment it came.
    struct Pressed {
        double at;  ///< program s, when to look at what it did
        std::array<std::string, kScreenRows> screen;
        bool automatic;
        ui::Key key;
        double t, x, v;  ///< program s, m, m/s
    };
    void _watchKey(const TraceSample& s);
    void _watchJump(const TraceSample& s);

    TripState& _trip;
    Driver& _driver;
    ResumeJudge& _resume;
    std::optional<Pressed> _key;
    std::optional<Pressed> _jump;  ///< a key that may move the coordinate, until it has shown what it did
};

}  // namespace host::faults
