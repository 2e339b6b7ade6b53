#include "host/faults/can_faults.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "groundlink/modem/modem_pdos.h"
#include "host/faults/unit_faults.h"

namespace host::faults {
namespace {

/// Program s the system may take to open a closed CAN connection again before the report says it did not.
constexpr double kReconnectLongest = 60.0;
/// Program s after lost or changed frames until the report counts them.
constexpr double kCanSettle = 5.0;
/// Program s after garbage frames from the ground modem until the report tells what the system made of them: within
/// the time in which the system counts the modem's link as alive after a message.
constexpr double kGarbageSettle = 1.0;
/// Bytes of each garbage frame: the modem's messages are all of 8.
constexpr int kGarbageBytes = 8;
/// The command exchange with the control system counts its errors 1 to 8.
constexpr int kExchangeErrors = 9;

rig::SimulatedLocomotive::Unit rigUnit(CanUnit unit) {
    using Unit = rig::SimulatedLocomotive::Unit;
    switch (unit) {
        case CanUnit::ControlSystem:
            return Unit::ControlSystem;
        case CanUnit::BrakeUnit:
            return Unit::BrakeUnit;
        case CanUnit::PressureUnits:
            return Unit::PressureUnits;
        case CanUnit::Klub:
            return Unit::Klub;
        case CanUnit::Cartridge:
            return Unit::Cartridge;
        case CanUnit::CabUnit:
            return Unit::CabUnit;
    }
    return Unit::ControlSystem;
}

}  // namespace

void CanFaults::inject(const Fault& f, const TraceSample& /*s*/, double now) {
    auto& loco = _trip.rig->loco;
    auto& bus = _trip.rig->bus;
    switch (f.kind) {
        case Kind::CanUnitSilent:
            loco.setSilent(rigUnit(f.unit), true);
            _underWay.push_back({now + f.duration, f, 0});
            return;
        case Kind::CanUnitLate:
            loco.setLate(rigUnit(f.unit), f.delay);
            _underWay.push_back({now + f.duration, f, 0, loco.registrationRequests()});
            return;
        case Kind::CanReconnect:
            _underWay.push_back({now + kReconnectLongest, f, bus.connections()});
            bus.dropConnection();
            return;
        case Kind::CanFramesLost:
            _underWay.push_back({now + kCanSettle, f, bus.framesLost()});
            bus.loseFrames(f.frames);
            return;
        case Kind::CanFrameChanged:
            _underWay.push_back({now + kCanSettle, f, bus.framesChanged()});
            bus.changeNextFrame(static_cast<std::size_t>(f.byte), static_cast<std::uint8_t>(f.mask));
            return;
        case Kind::CanModemGarbage:
            _underWay.push_back({now + kGarbageSettle, f, groundlink::modemLinkState().alive ? 1 : 0});
            _sendGarbage(f);
            return;
        default:
            return;
    }
}

/// A unit answers again, or in time again, and the driver sees what the system told him; the system has connected
/// again, or has not for `kReconnectLongest`; the frames were lost or changed.
void CanFaults::watch(const TraceSample& s) {
    for (auto it = _underWay.begin(); it != _underWay.end();) {
        if (!_ended(*it, s.t)) {
            ++it;
            continue;
        }
        it = _underWay.erase(it);
    }
}

bool CanFaults::_ended(const UnderWay& c, double t) {
    if (c.fault.kind == Kind::CanReconnect) {
        if (_trip.rig->bus.connections() > c.before) {
            _trip.report.line(
                fmt::format("seen the system connected again after {:.1f} s", t - (c.end - kReconnectLongest)));
            return true;
        }
        if (t < c.end) return false;
        _trip.report.line(fmt::format("seen the system did not connect again in {:.0f} s", kReconnectLongest));
        return true;
    }
    if (t < c.end) return false;
    _end(c);
    return true;
}

void CanFaults::_end(const UnderWay& c) {
    switch (c.fault.kind) {
        case Kind::CanUnitSilent:
            _trip.rig->loco.setSilent(rigUnit(c.fault.unit), false);
            reportLatestMessage(_trip);
            break;
        case Kind::CanUnitLate:
            _reportLateUnit(c);
            _trip.rig->loco.setLate(rigUnit(c.fault.unit), 0.0);
            reportLatestMessage(_trip);
            break;
        case Kind::CanFramesLost:
            _trip.report.line(fmt::format("seen {} frames lost on the way", _trip.rig->bus.framesLost() - c.before));
            break;
        case Kind::CanFrameChanged:
            _trip.report.line(
                fmt::format("seen {} frame changed on the way", _trip.rig->bus.framesChanged() - c.before));
            break;
        case Kind::CanModemGarbage:
            // The system took the frames for the modem's: its link to the ground counts as alive.
            _trip.report.line(fmt::format("seen the ground link {} after the garbage, {} before",
                                          groundlink::modemLinkState().alive ? "alive" : "silent",
                                          c.before != 0 ? "alive" : "silent"));
            reportLatestMessage(_trip);
            break;
        default:
            break;
    }
}

/// What the system shows of a late unit before it is in time again. The registration unit's SDO answers come
/// late, and the system's reader of the locomotive's identity asks again. The control system's answers come late
/// to the command exchange, which counts a gap of more than its answer time-out as the link lost (the loss warning
/// under automatic driving) and an echo later than its command time-out as an error of its own.
void CanFaults::_reportLateUnit(const UnderWay& c) {
    if (c.fault.unit == CanUnit::Cartridge) {
        _trip.report.line(fmt::format("seen the system ask the registration unit {} times",
                                      _trip.rig->loco.registrationRequests() - c.requestsBefore));
    } else if (c.fault.unit == CanUnit::ControlSystem) {
        std::string codes;
        for (int code = 1; code < kExchangeErrors; ++code)
            if ((c.exchangeErrors & (1u << code)) != 0) codes += fmt::format("{}{}", codes.empty() ? "" : ",", code);
        _trip.report.line(
            fmt::format("seen the control system's exchange {} while late, the system's speed up to "
                        "{:.1f} km/h off the locomotive's",
                        codes.empty() ? std::string("without an error") : "in error " + codes, c.speedOff * kMsToKmh));
    }
}

/// Random bytes on the identifiers of the ground modem's messages to the system, as the system's dictionary
/// gives them: its receivers must refuse them without harm.
void CanFaults::_sendGarbage(const Fault& f) {
    canopen::ICanopen* node = driver::getCanNode();
    if (node == nullptr) return;
    Random random(f.garbage);
    for (int i = 0; i < f.frames; ++i) {
        const auto& pdo = groundlink::kModemRpdos[static_cast<std::size_t>(
            random.between(0, static_cast<std::int64_t>(groundlink::kModemRpdos.size()) - 1))];
        rig::BusFrame frame{node->getRpdoInfo(pdo.index).cobId.id, false, false, {}};
        for (int b = 0; b < kGarbageBytes; ++b) frame.data.push_back(static_cast<std::uint8_t>(random.next()));
        _trip.rig->bus.send(frame);
    }
}

void CanFaults::observe(const TraceSample& s) {
    if (!_trip.rig) return;
    for (auto& c : _underWay)
        if (c.fault.kind == Kind::CanUnitLate && c.fault.unit == CanUnit::ControlSystem) {
            const int code = driver::vora::curExchError();
            if (code > 0 && code < kExchangeErrors) c.exchangeErrors |= 1u << code;
            c.speedOff = std::max(c.speedOff, std::fabs(driver::vora::speed() - s.v));
        }
}

bool CanFaults::_anyOfTheControlSystem(Kind kind) const {
    return std::ranges::any_of(_underWay, [kind](const UnderWay& c) {
        return c.fault.kind == kind && c.fault.unit == CanUnit::ControlSystem;
    });
}

bool CanFaults::silencesTheControlSystem() const {
    return _anyOfTheControlSystem(Kind::CanUnitSilent);
}

bool CanFaults::delaysTheControlSystem() const {
    return _anyOfTheControlSystem(Kind::CanUnitLate);
}

}  // namespace host::faults
