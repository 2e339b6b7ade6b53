#pragma once
/// Two units that a locomotive may carry on the system's own link besides those of `SimulatedLocomotive`: the
/// driver's card reader, which reports a card inserted and its PIN accepted ("CARD_MEC") and the driver on the card,
/// number 1234, "ИВАНОВ И.И" ("DRIVER_CARD_MEC"), and the energy meter,
/// which reports channel 1 of a direct-current line (its energy counters, 3000 V and 250 A, "activeEnergy_1" to
/// "FreqCosSinScale_1"). Each sends once a second while it is fitted. Identifiers are those of the demo
/// installation's dictionary; the records are packed here from the wire layouts.
///
/// They only send: no node of the bus, they hear nothing. Threads: their own task sends; what is fitted is fixed.
#include <cstdint>
#include <vector>

#include "kernel/process/task.h"
#include "rig/can_gateway.h"

namespace rig {

class PanelUnits {
public:
    static constexpr double kPeriod = 1.0;  ///< s between two reports of each unit

    PanelUnits(CanGateway& bus, bool cardReader, bool energyMeter);
    ~PanelUnits();
    PanelUnits(const PanelUnits&) = delete;
    PanelUnits& operator=(const PanelUnits&) = delete;

    void start();
    /// The frames of one period.
    std::vector<BusFrame> records() const;

private:
    class Ticker final : public Task {
    public:
        explicit Ticker(PanelUnits& units) : Task(0, "PanelUnits"), _units(units) {}

    private:
        void body() override;
        PanelUnits& _units;
    };

    CanGateway& _bus;
    const bool _cardReader;
    const bool _energyMeter;
    Ticker _ticker{*this};
};

}  // namespace rig
