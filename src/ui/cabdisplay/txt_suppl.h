#pragma once
/// The task that feeds the numeric and text records of the cab display unit's own picture: every 0.5 s it reads the
/// train's state (sensors, route, controller, brakes, distributed traction, virtual coupling, tail unit, ground
/// modem), converts each value into its record's unit and range and hands the records to the screen data sender;
/// which records go depends on the page and mode the driver selected on the unit. It also composes the unit's four
/// free text lines and keeps the nearest temporary speed limit ahead, as a listener of the dynamic limits.
///
/// Threads: the step runs on the task's own thread. The scales are guarded values the display settings dialog
/// writes from the user-interface task; the nearest temporary limit is guarded by the supplier's mutex, since the
/// route database calls the listener from the thread that changed the limits.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "facades/storage.h"
#include "integrator/motion/probeg_records.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "storage/records/dyn_vel_lim.h"

namespace ui {

class IscrDataSender;

class GuiVora_TxtSuppl final : public DiscrProcess, public storage::vlims::IChangeListener {
public:
    static constexpr double kPeriod = 0.5;  ///< s
    static constexpr int kIcons = 11;
    static constexpr int kChartBars = 12;
    static constexpr int kMaxChartBar = 10;

    static GuiVora_TxtSuppl& instance();

    /// Stops the task and waits for its end.
    void shutdown();
    /// A, the width of one bar of the current chart (at least 1 is used).
    int getCurrentScale();
    void setCurrentScale(int amperes);
    /// km/h, the width of one bar of the wheel-speed chart (at least 1 is used).
    int getSpeedScale();
    void setSpeedScale(int kmh);

    /// One step as the task runs it every period.
    void step();
    /// Finds the nearest temporary limit ahead of the train again.
    void onDynVlimsChanged() override;

    // The records and lines of one step, each built and sent as the step does it.
    void sendCoordinate(IscrDataSender& tx);
    void sendSpeedLimit(IscrDataSender& tx);
    void sendSpeedAndAccel(IscrDataSender& tx);
    void sendSautData(IscrDataSender& tx);
    void sendBlocksAhead(IscrDataSender& tx);
    void sendCircuitState(IscrDataSender& tx);
    void sendPressures(IscrDataSender& tx);
    void sendForce(IscrDataSender& tx);
    void sendBhvState(IscrDataSender& tx);
    void sendPartnerForceAndPressures(IscrDataSender& tx);
    void sendCharts(IscrDataSender& tx);
    void sendSimState(IscrDataSender& tx);
    /// The eleven control icon codes of this step.
    std::array<std::uint8_t, kIcons> controlIcons();
    void sendTimetableLines(IscrDataSender& tx);
    std::string line38();
    std::string line42();
    std::string line39();

    GuiVora_TxtSuppl(const GuiVora_TxtSuppl&) = delete;
    GuiVora_TxtSuppl& operator=(const GuiVora_TxtSuppl&) = delete;
    ~GuiVora_TxtSuppl() override;

protected:
    void code() override;

private:
    GuiVora_TxtSuppl();

    /// The train's speed in 0.1 km/h; false when none is known.
    bool _speedTenths(std::uint16_t& speed);
    void _partnerIcons(std::array<std::uint8_t, kIcons>& codes);
    std::uint8_t _linkCode();
    std::int16_t _deviation(double x, double v);
    void _trackTemporaryLimit(double x);

    storage::stations::elem _stopBehind;
    storage::stations::elem _nextStop;
    storage::stations::elem _nextStation;
    bool _late = false;
    storage::vlims::DinamicVelLimElem _nearestLimit;  // begin 0: none
    double _lastX = 0.0;
    bool _listenerPending = true;
    bool _blink = false;
    std::atomic<int> _currentScale{10};
    std::atomic<int> _speedScale{1};
    os::CMutex _lock{"GuiVora_TxtSuppl::mxSynchro"};
    std::atomic<std::uint64_t> _limitSearches{0};  ///< searches for the nearest temporary limit begun
    std::uint64_t _storedLimitSearch = 0;          ///< the latest search whose result was stored; under `_lock`
    std::int32_t _lastSautClass = 0;
    bool _firstStep = true;
    std::array<si::xv, 200> _forecastStorage{};
    integrator::ProbegPointArray _forecastPoints{_forecastStorage.data(), 200, 100.0};
};

}  // namespace ui
