#pragma once
/// The output side of the ground-link data modem: the process "Lork Output" that once a second tells the ground
/// server the locomotive's state (readiness, motion, block position and coordinate; the open requests every fifth
/// step), the train at the minute tick, the software, timetable load and database at the twenty-minute tick, and the
/// energy meter's block on mode and motion changes; it watches the open requests for their time-outs, runs the
/// data-reception test and opens the timetable and train-data requests once, when the modem is first on line.
///
/// Threads: the step runs on its own thread, `sendArrival` on the controller's, the request operations on their
/// callers'. `_sendLock` ("LorkOut::mxSynchro", re-entrant) serialises the messages that carry the output side's
/// fields and `sendArrival`; it is taken before the output side's lock, and neither is held while the receivers are
/// called.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "facades/groundlink.h"
#include "groundlink/modem/modem_pdos.h"
#include "groundlink/modem/out_device.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

namespace canopen {
class ICanopen;
}

namespace groundlink {

class LorkOut final : public DiscrProcess, public OutDevice, public ISimEventListener {
public:
    static constexpr double kStepPeriod = 1.0;           ///< s
    static constexpr double kMinuteTick = 60.0;          ///< s
    static constexpr double kTwentyMinuteTick = 1200.0;  ///< s
    static constexpr double kRequestTimeout = 122.0;     ///< s
    static constexpr double kDataTestTimeout = 240.0;    ///< s
    static constexpr int kResPeriod = 5;                 ///< steps between two "RES_A"
    static constexpr int kEnergyBlockLength = 93;        ///< bytes

    LorkOut(canopen::ICanopen& driver, int priority);
    ~LorkOut() override;

    void init() override;
    void start() override;
    /// Stops and joins the process.
    void stopOutput();

    void sendEnergy(int reason) override;
    int getEnergySEPPT(int reason) override;
    void checkRequestTimeouts() override;
    void runDataTest() override;
    void sendArrival(std::uint8_t byte, std::uint32_t esr) override;
    /// Opens or closes the timetable request, acting only on a change; the answer stays.
    void querySched(bool on);
    /// Adds or removes the process as a listener of the event server (nothing in the system calls it).
    void subscribe(bool on);
    void onSimEvent(int event) override;

    /// The energy block as last built.
    std::array<std::uint8_t, 255> energyBlock();

protected:
    void code() override;

private:
    void _body();
    void _write(ModemMessage kind, const Payload& bytes);
    void _sendReady();
    void _sendRes();
    void _repeatArrival();
    void _sendBlock();
    void _sendTravel();
    void _sendTravelAlt();
    void _sendTrain();
    void _sendSoftware();
    void _sendLoadData();
    void _sendDb();
    /// The receivers learn when the test request has closed, however it closed.
    void _followTestRequest();

    std::vector<std::unique_ptr<ModemTpdo>> _tpdos;  ///< in the order of `kModemTpdos`
    mutable os::CMutex _sendLock{"LorkOut::mxSynchro"};
    int _resCountdown = kResPeriod;
    std::atomic<bool> _arrivalRepeat{false};  ///< set by the first arrival, never cleared
    bool _startRequests = false;
    bool _testRequestWasOpen = false;
};

}  // namespace groundlink
