#pragma once
/// The open-system data process: once active, it hands the system's state to the cartridge unit every second as
/// fixed binary records (state, A: version and train, B: position and limits, C: traction and brakes, D: pressures,
/// currents and voltage) and a status text, and sends the lists of dynamic limits and coaches when they change. Two
/// small command records carry key presses and an option value. Inactive, every sending operation does nothing.
///
/// Nothing in the system activates it. The step runs on the process's own thread; the listeners run in the threads
/// that change the limits or save the train, the commands in the user-interface and controller threads. `_lock`
/// guards the state and command records that they share.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "facades/integrator.h"
#include "facades/storage.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace opensys {

using StateRecord = std::array<std::uint8_t, 8>;
using RecordA = std::array<std::uint8_t, 44>;
using RecordB = std::array<std::uint8_t, 100>;
using RecordC = std::array<std::uint8_t, 10>;
using RecordD = std::array<std::uint8_t, 24>;
constexpr std::size_t kListRecordSize = 24;

/// The values one step reads, gathered so that the records can be built without a running system.
struct Snapshot {
    // state record and brake enables
    bool autoDrive = false, connected = false, checkWheelspin = false, tractionActive = false;
    bool pneumaticEnabled = false, electroEnabled = false;
    storage::RouteNumbers route;
    std::uint8_t trainChanges = 0, limitChanges = 0;
    // record A
    std::uint32_t version = 0;
    int tableNumber = 0;
    double mass = 0.0;
    std::uint32_t coaches = 0;
    double rim = 0.0;
    int cogs = 0;
    // record B
    double x = 0.0, v = 0.0;
    storage::KmPiket position;
    double limit = 0.0;
    storage::vlims::NextLimit next;
    double uklon = 0.0;
    double iUst = 0.0, iUstDangerous = 0.0;
    int light = 0;
    // record C
    bool electroBrakeActive = false, tractionFree = true;
    int pneumoState = 0;
    // record D
    double pers = 0.0, pcyl = 0.0, plin = 0.0;
    std::array<double, 4> iarm{};  ///< section 0 motors 1, 2; section 1 motors 1, 2
    std::array<double, 2> ifld{};
    double iMax = 0.0, ucat = 0.0;
    int activeSection = 0;
};

/// The route byte and numbers: type 1 gives them, types 0, 2 and 3 zero; a type above 3 throws the text "Invalid
/// route database type".
void checkRouteType(const storage::RouteNumbers& route);
std::uint8_t brakeEnables(const Snapshot& s);
StateRecord buildState(const Snapshot& s);
RecordA buildA(const Snapshot& s);
RecordB buildB(const Snapshot& s);
RecordC buildC(const Snapshot& s);
RecordD buildD(const Snapshot& s);
/// The cab-signal code of record B: light 1 gives 1, 2 gives 3, 3 gives 4, 4 gives 6, any other 5.
std::int32_t lightCode(int light);
/// One 24-byte record per limit: begin and end kilometre, begin and end picket, then the speed, m/s.
std::vector<std::uint8_t> buildLimitList(const std::vector<storage::vlims::DinamicVelLimElem>& limits);
std::vector<std::uint8_t> buildCoachList(const std::vector<integrator::CoachInfo>& coaches);

class OpenSystem final : public LoopProcess {
public:
    static OpenSystem& instance();
    OpenSystem();

    /// The first call registers the listeners; later calls do nothing.
    void init();
    bool isActive() { return _active.test(); }
    /// Sets the activation and sends both lists once.
    void activate();
    void sendCommand(std::uint8_t command);
    void setOption(std::uint8_t value);
    void sendText(std::string_view text);

protected:
    void code() override;

private:
    class LimitsListener final : public storage::vlims::IChangeListener {
    public:
        explicit LimitsListener(OpenSystem& owner) : _owner(owner) {}
        void onDynVlimsChanged() override;

    private:
        OpenSystem& _owner;
    };
    class TrainListener final : public integrator::ITrainListener {
    public:
        explicit TrainListener(OpenSystem& owner) : _owner(owner) {}
        void onTrainChanged(double mass) override;

    private:
        OpenSystem& _owner;
    };

    Snapshot _read();
    void _limitsChanged();
    void _trainSaved();
    std::string _statusText();

    LimitsListener _limitsListener{*this};
    TrainListener _trainListener{*this};
    bool _initialised = false;
    os::CEvent _active;
    os::CMutex _lock{"OpenSystem"};
    std::uint8_t _trainChanges = 0;          ///< guarded by _lock
    std::uint8_t _limitChanges = 0;          ///< guarded by _lock
    std::array<std::uint8_t, 2> _command{};  ///< guarded by _lock
};

}  // namespace opensys
