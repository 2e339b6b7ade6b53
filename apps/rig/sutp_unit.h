#pragma once
/// A tail brake unit of the kind SUTP on the air behind the rig's "most-160-8" modem: it hears the 8-byte request
/// frames on its radio channel, answers those addressed to it after a short delay, and drives a model of the brake
/// line at the tail of the train from the commands it gets. It builds and checks its frames with its own code, not
/// the system's, so that a fault there cannot cancel out.
///
/// The brake line: released, it fills to the unit's charge pressure; a service braking of step s lowers it to the
/// charge pressure less s x 1000 Pa with the service valve open, and laps (valve closed) when it gets there; an
/// emergency braking empties it with the emergency valve open until the next release. The wagon's brake chamber
/// follows the reduction. All of it moves on the program clock.
///
/// Threads: the modem's task hears the frames and answers (the reply delay is slept there); the test's thread sets
/// the unit up and reads what it heard. `_lock` guards all of it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/sync.h"
#include "rig/most_modem.h"

namespace rig {

class SutpUnit {
public:
    static constexpr double kReplyDelay = 0.1;         ///< s from a request to its answer
    static constexpr double kChargePressure = 480000;  ///< Pa, the tail's line when charged
    static constexpr double kServiceRate = 10000;      ///< Pa/s, the line's fall through the service valve
    static constexpr double kEmergencyRate = 100000;   ///< Pa/s, through the emergency valve
    static constexpr double kReleaseRate = 5000;       ///< Pa/s, the line's rise while it fills
    static constexpr double kChamberGain = 2.5;        ///< Pa in the brake chamber per Pa of reduction
    static constexpr double kChamberFull = 400000;     ///< Pa, the chamber's highest pressure

    /// A request heard on the unit's channel with its own address.
    struct Heard {
        double time;  ///< program s
        Bytes frame;
        int channel;
    };

    /// Attaches the unit to the modem's radio; it detaches again when destroyed.
    SutpUnit(MostModem& modem, int address, int channel = 1);
    ~SutpUnit();
    SutpUnit(const SutpUnit&) = delete;
    SutpUnit& operator=(const SutpUnit&) = delete;

    /// A frame as the unit and the locomotive build it: system address 1, the unit address, the type, three data
    /// bytes and the checksum.
    static Bytes frame(int address, std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3);

    /// A unit that hears but never answers.
    void setAnswering(bool on);
    void setReplyDelay(double seconds);
    /// The charge pressure, Pa; a released line is at it at once.
    void setChargePressure(double pressure);
    /// The supply voltage band (0-3) and the debug code (0-3) of the status bytes.
    void setBand(int band);
    void setDebugCode(int code);
    /// The data bytes of the voltage answer (parameter 0).
    void setVoltageAnswer(std::uint8_t a1, std::uint8_t a2);
    /// The status bytes sent in place of the model's; nothing: the model's again.
    void setStatusOverride(std::optional<std::array<std::uint8_t, 3>> status);

    /// Frames that go on the air, one after the other, between the next request heard and its answer: other units'
    /// answers, another locomotive's requests, damaged frames.
    void sendBeforeNextAnswer(std::vector<Bytes> frames);

    int channel() const;
    /// The line's state, moved to the program time first.
    double linePressure();     ///< Pa
    double chamberPressure();  ///< Pa
    int valveState();          ///< 0 closed, 2 service, 3 emergency
    /// The requests heard, oldest first.
    std::vector<Heard> heard() const;
    /// Their message types, oldest first.
    std::vector<std::uint8_t> types() const;
    void forget();

private:
    enum Valve : int { Closed = 0, Service = 2, Emergency = 3 };

    void _onAir(const Bytes& packet, int channel);
    /// The answer to a request, or nothing.
    std::optional<Bytes> _answer(const Bytes& request);
    /// Moves the line to the program time; under `_lock`.
    void _advance();
    std::array<std::uint8_t, 3> _statusBytes() const;

    MostModem& _modem;
    const int _address;
    mutable platform::Mutex _lock{"SutpUnitRig"};
    int _channel;
    bool _answering = true;
    double _replyDelay = kReplyDelay;
    double _charge = kChargePressure;
    double _line = kChargePressure;
    double _target = kChargePressure;
    double _rate = kReleaseRate;
    int _valve = Closed;
    double _lastMove;
    int _band = 3;
    int _debugCode = 0;
    std::uint8_t _voltageA1 = 0x1D;  // 12.6 V receiving, 12.4 V transmitting
    std::uint8_t _voltageA2 = 0x00;
    std::optional<std::array<std::uint8_t, 3>> _statusOverride;
    std::vector<Bytes> _prelude;
    std::vector<Heard> _heard;
};

}  // namespace rig
