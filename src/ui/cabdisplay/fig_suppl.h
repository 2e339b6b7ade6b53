#pragma once
/// The task that draws the control system's display picture of the route around the train: every 0.5 s (or every
/// 3 s while the display does not ask for graphics) it computes the figures of a window from 3000 m behind to
/// 5000 m ahead of the train (relative profile, kilometre/picket grid, forecast and limit curves, the recent actual
/// speed, point and extended objects, the averaged profile) and hands them to the figure transmitter.
///
/// Threads: the step runs on the task's own thread and owns the buffers and lists. The route loader calls
/// `requestRestart` (a guarded flag), the screens call the minimum height range (supplier mutex) and `getGridMarks`
/// (grid mutex, under which the grid figure is also built).
#include <array>
#include <cstdint>
#include <vector>

#include "kernel/diagnostics/exec_time.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "ui/cabdisplay/average_profile.h"

namespace ui {

class IGuiVora_FigTrans;

/// Selects the content of the three limit figures: main, resulting and dynamic limits apart when true, only the
/// resulting limits when false. Set by the display settings dialog.
extern std::atomic<bool> separateVlimCurves;

class GuiVora_FigSuppl final : public DiscrProcess {
public:
    static constexpr double kPeriod = 0.5;       ///< s
    static constexpr double kIdleRefresh = 3.0;  ///< s between steps while the display shows no graphics
    static constexpr double kBehind = 3000.0;    ///< m of the window behind the train
    static constexpr double kAhead = 5000.0;     ///< m of the window ahead of the train
    static constexpr double kSampleStep = 99.0;  ///< m between actual-speed samples
    static constexpr double kPointStep = 100.0;  ///< m between the points of the profile and forecast figures
    static constexpr int kProfilePoints = 81;
    static constexpr int kForecastPoints = 51;
    static constexpr int kSpeedSamples = 31;
    static constexpr int kMaxGridRecords = 15;
    static constexpr int kMaxVlimRecords = 20;
    static constexpr int kMaxObjRecords = 20;
    static constexpr int kMaxLongObjRecords = 10;
    static constexpr int kObjLimit = 383;     ///< write position of the obj figure from which no record is added
    static constexpr int kLongObjLimit = 74;  ///< the same for longObj
    static constexpr int kMaxName = 16;       ///< characters of a signal or station name

    /// Figure ids of the transmitter.
    enum Figure : int {
        Prof = 0,
        Vcalc = 1,
        Vcalc2 = 2,
        Grid = 3,
        Vlim1 = 4,
        Vlim2 = 5,
        Vlim3 = 6,
        Obj = 7,
        ActVelocity = 8,
        LongObj = 9,
        AverageProfileFigure = 10,
    };

    /// A grid record as a service window reads it.
    struct GridMark {
        bool first = false;
        bool decreasing = false;
        std::uint16_t km = 0;
        std::uint8_t pk = 0;
        std::int16_t distance = 0;  ///< m from the train
    };

    static GuiVora_FigSuppl& instance();

    /// The next step clears and rebuilds everything (after a new route). Any thread.
    void requestRestart();
    /// Stops the task, waits for its end, then clears the lists.
    void shutdown();
    /// m, lower bound of the profile figure's height span (0..99).
    short getMinHeightRange();
    void setMinHeightRange(short metres);
    std::vector<GridMark> getGridMarks();

    /// One step as the task runs it every period.
    void step();

    GuiVora_FigSuppl(const GuiVora_FigSuppl&) = delete;
    GuiVora_FigSuppl& operator=(const GuiVora_FigSuppl&) = delete;
    ~GuiVora_FigSuppl() override;

protected:
    void code() override;

private:
    struct PicketMark {
        std::uint8_t flags = 0;  ///< 0x80 when the pickets of the mark's part decrease
        std::uint16_t km = 0;
        std::uint8_t pk = 0;
        double x = 0.0;
    };
    struct Reference {
        double height = 0.0;  ///< m
        double x = 0.0;       ///< m
    };
    struct VlimSpan {
        double begin = 0.0;
        double end = 0.0;
        double v = 0.0;  ///< m/s
    };

    GuiVora_FigSuppl();

    void _clearLists();
    void _updateWindow();
    void _buildPicketMarks();
    Reference _findReferenceStation();
    void _sendProf(IGuiVora_FigTrans& tx);
    void _sendGrid(IGuiVora_FigTrans& tx);
    void _sendVcalc(IGuiVora_FigTrans& tx);
    void _sendVcalc2(IGuiVora_FigTrans& tx);
    void _sendActVelocity(IGuiVora_FigTrans& tx);
    void _sendVlims(IGuiVora_FigTrans& tx);
    int _packVlims(const std::vector<VlimSpan>& limits, bool shift, bool clamp, double trainLength, std::uint8_t* out);
    void _sendOperVlim(IGuiVora_FigTrans& tx);
    void _sendObj(IGuiVora_FigTrans& tx);
    void _sendLongObj(IGuiVora_FigTrans& tx);
    void _sendAverageProfile(IGuiVora_FigTrans& tx);

    AverageProfile _average{routeProfile()};
    bool _restart = true;
    os::CMutex _restartLock{"GuiVora_FigSuppl::restart"};
    std::vector<PicketMark> _marks;
    os::CMutex _gridLock;
    std::array<std::uint8_t, 2 + 6 * kMaxGridRecords> _grid{};
    std::array<std::uint8_t, kProfilePoints + 4> _prof{};
    std::array<std::array<std::uint8_t, 2 + 3 * kMaxVlimRecords>, 3> _vlims{};
    std::array<std::uint8_t, 403> _obj{};
    std::array<std::uint8_t, kSpeedSamples> _samples{};
    std::array<std::uint8_t, 81> _longObj{};
    std::array<std::uint8_t, AverageProfile::kBufferSize> _averageBuffer{};
    std::array<std::uint8_t, kForecastPoints> _vcalc{};
    std::array<std::uint8_t, kForecastPoints> _vcalc2{};
    double _x = 0.0;
    double _from = 0.0;
    double _to = 0.0;
    double _lastSampleX = 0.0;
    Reference _reference;
    short _minHeightRange = 25;
    bool _rebuild = true;
    os::CMutex _lock{"GuiVora_FigSuppl::mxSynchro"};
    double _lastRun = -1.0e300;
    ExecTmCntr _stepCounter{"FigSuppl"};
    ExecTmCntr _averageCounter{"AvgProf"};
};

}  // namespace ui
