/*
 * Simulates a brake unit behind a modem's radio. The modem calls _onAir with each packet; one
 * meant for this unit is recorded, _answer carries out its command and builds the reply, and the
 * reply goes back through the modem. No task moves the line pressure: _advance works it out from
 * the time passed whenever a command arrives or the pressure or valve is asked for. _lock guards
 * all this state and is let go before anything is sent.
 */
#include "rig/sutp_unit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace rig {

namespace {

constexpr int kLowestChannel = 1, kHighestChannel = 16;

// Message types as the unit knows them.
constexpr std::uint8_t kGetModemParameter = 1, kGetUnitParameter = 3, kSetModemParameter = 5, kGetStatus = 9,
                       kGetFullStatus = 11, kServiceBrake = 32, kEmergencyBrake = 44, kRelease = 45;
// A brake or release command must bring its code in the third data byte; with another code it
// changes nothing and gets no answer.
constexpr std::uint8_t kServiceCode = 7, kEmergencyCode = 9, kReleaseFull = 3, kReleaseToRunning = 1;

// What the unit tells of itself.
constexpr std::uint8_t kModemVersion = 0x14;
constexpr std::uint8_t kSoftwareVersion = 11;
constexpr std::uint8_t kSoftwareDay = 11, kSoftwareMonth = 1, kSoftwareYear = 15;  // year less 2000

// At this scale 500000 Pa goes out as 500, and the 10 bits of the field end at 1023.
constexpr double kPressureUnit = 1000;  // Pa in the status's line pressure
constexpr double kChamberUnit = 4000;   // Pa in the status's chamber pressure

// The low 8 bits of 2 plus the first seven bytes: 1, 1, 2, 9, 0, 0, 0 give 15. The frame must hold
// at least 7 bytes.
std::uint8_t sum(const Bytes& frame) {
    unsigned total = 2;
    for (std::size_t i = 0; i < 7; ++i) total += frame[i];
    return static_cast<std::uint8_t>(total & 0xFF);
}

}  // namespace

SutpUnit::SutpUnit(MostModem& modem, int address, int channel)
    : _modem(modem), _address(address), _channel(channel), _lastMove(os::time()) {
    _modem.setRadio([this](const Bytes& packet, int heardOn) { _onAir(packet, heardOn); });
}

SutpUnit::~SutpUnit() {
    // The callback holds this, so it must be gone from the modem before the unit is; the modem has
    // to outlive the unit.
    _modem.setRadio(nullptr);
}

// The address goes high byte first, so 300 becomes 1, 44. The last byte is 0 only until the sum,
// which does not read it, is known.
Bytes SutpUnit::frame(int address, std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3) {
    Bytes bytes = {1,
                   static_cast<std::uint8_t>((address >> 8) & 0xFF),
                   static_cast<std::uint8_t>(address & 0xFF),
                   type,
                   d1,
                   d2,
                   d3,
                   0};
    bytes[7] = sum(bytes);
    return bytes;
}

void SutpUnit::setAnswering(bool on) {
    os::Lock lock(_lock);
    _answering = on;
}

void SutpUnit::setReplyDelay(double seconds) {
    os::Lock lock(_lock);
    _replyDelay = seconds;
}

void SutpUnit::setChargePressure(double pressure) {
    os::Lock lock(_lock);
    _advance();
    _charge = pressure;
    // With the valve closed the line jumps to the new pressure instead of filling at a rate. While
    // braking, line and target stay, but the chamber pressure, reckoned from _charge, shifts at
    // once.
    if (_valve == Closed && _target >= _line) _line = _target = pressure;
}

void SutpUnit::setBand(int band) {
    os::Lock lock(_lock);
    _band = band;
}

void SutpUnit::setDebugCode(int code) {
    os::Lock lock(_lock);
    _debugCode = code;
}

void SutpUnit::setVoltageAnswer(std::uint8_t a1, std::uint8_t a2) {
    os::Lock lock(_lock);
    _voltageA1 = a1;
    _voltageA2 = a2;
}

void SutpUnit::setStatusOverride(std::optional<std::array<std::uint8_t, 3>> status) {
    os::Lock lock(_lock);
    _statusOverride = status;
}

void SutpUnit::sendBeforeNextAnswer(std::vector<Bytes> frames) {
    os::Lock lock(_lock);
    _prelude = std::move(frames);
}

int SutpUnit::channel() const {
    os::Lock lock(_lock);
    return _channel;
}

double SutpUnit::linePressure() {
    os::Lock lock(_lock);
    _advance();
    return _line;
}

double SutpUnit::chamberPressure() {
    os::Lock lock(_lock);
    _advance();
    return std::clamp(kChamberGain * (_charge - _line), 0.0, kChamberFull);
}

int SutpUnit::valveState() {
    os::Lock lock(_lock);
    _advance();
    return _valve;
}

std::vector<SutpUnit::Heard> SutpUnit::heard() const {
    os::Lock lock(_lock);
    return _heard;
}

std::vector<std::uint8_t> SutpUnit::types() const {
    os::Lock lock(_lock);
    std::vector<std::uint8_t> types;
    for (const Heard& h : _heard) types.push_back(h.frame[3]);
    return types;
}

void SutpUnit::forget() {
    os::Lock lock(_lock);
    _heard.clear();
}

void SutpUnit::_onAir(const Bytes& packet, int channel) {
    double delay = 0.0;
    std::optional<Bytes> answer;
    std::vector<Bytes> prelude;
    {
        os::Lock lock(_lock);
        // The size is checked before any byte is read. What fails here is neither recorded nor
        // answered.
        if (channel != _channel || packet.size() != 8 || packet[0] != 1 || packet[7] != sum(packet) ||
            packet[1] != ((_address >> 8) & 0xFF) || packet[2] != (_address & 0xFF))
            return;
        _heard.push_back({os::time(), packet, channel});
        // A silenced unit still records the request but does not carry it out, and the prelude
        // waits for a later one.
        if (!_answering) return;
        delay = _replyDelay;
        answer = _answer(packet);
        // Taken once, and sent even when the request itself gets no answer.
        prelude.swap(_prelude);
    }
    for (const Bytes& other : prelude) _modem.fromAir(other, channel);
    if (!answer) return;
    // The wait holds up the calling thread but not the lock. The answer was built before it, so
    // its status is that of the request's arrival.
    os::delay(delay);
    _modem.fromAir(*answer, channel);
}

// The caller holds _lock. No value means the unit stays silent.
std::optional<Bytes> SutpUnit::_answer(const Bytes& request) {
    _advance();
    const std::uint8_t type = request[3], d1 = request[4], d3 = request[6];
    auto reply = [&](std::uint8_t answerType, std::array<std::uint8_t, 3> data) {
        return frame(_address, answerType, data[0], data[1], data[2]);
    };
    switch (type) {
        case kGetModemParameter:
            return reply(2, {kModemVersion, 0, 0});
        case kGetUnitParameter:
            if (d1 == 0) return reply(4, {_voltageA1, _voltageA2, 0});
            if (d1 == 1) return reply(4, {kSoftwareDay, kSoftwareMonth, kSoftwareYear});
            if (d1 == 2) return reply(4, {kSoftwareVersion, 0, 0});
            return std::nullopt;
        case kSetModemParameter: {
            // The acknowledgement goes out where the request came; the unit then listens on the new channel.
            Bytes ack = reply(6, {0, 0, 0});
            // A channel out of range is acknowledged all the same, but the unit stays where it
            // was.
            if (d1 >= kLowestChannel && d1 <= kHighestChannel) _channel = d1;
            return ack;
        }
        case kGetStatus:
            return reply(10, _statusBytes());
        case kGetFullStatus:
            return reply(12, _statusBytes());
        case kServiceBrake:
            if (d3 != kServiceCode) return std::nullopt;
            // The drop counts from the charge pressure, not from the present line: with a charge
            // of 500000 Pa, 50 gives a target of 450000 however often it is sent. If the line is
            // already lower, the valve is closed and the line rises to the target.
            _target = std::max(_charge - d1 * kPressureUnit, 0.0);
            _valve = _line > _target ? Service : Closed;
            _rate = kServiceRate;
            return reply(48, _statusBytes());
        case kEmergencyBrake:
            if (d3 != kEmergencyCode) return std::nullopt;
            _target = 0.0;
            // Stays so even at zero pressure, until another brake or release command, since
            // _advance closes only a service application.
            _valve = Emergency;
            _rate = kEmergencyRate;
            return reply(60, _statusBytes());
        case kRelease:
            if (d3 != kReleaseFull && d3 != kReleaseToRunning) return std::nullopt;
            _target = _charge;
            _valve = Closed;
            _rate = kReleaseRate;
            return reply(61, _statusBytes());
        default:
            return std::nullopt;
    }
}

// Needs _lock held, and must run before _target or _rate changes, or the time already passed would
// count at the new rate. At 10000 Pa/s, 3 s take a line from 500000 to 470000; 10 s would
// overshoot a target of 450000, so it stops there.
void SutpUnit::_advance() {
    const double now = os::time();
    const double step = _rate * std::max(now - _lastMove, 0.0);
    _lastMove = now;
    if (_line > _target)
        _line = std::max(_line - step, _target);
    else
        _line = std::min(_line + step, _target);
    if (_valve == Service && _line <= _target) _valve = Closed;  // lapped
}

std::array<std::uint8_t, 3> SutpUnit::_statusBytes() const {
    if (_statusOverride) return *_statusOverride;
    const int line = std::clamp(static_cast<int>(std::lround(_line / kPressureUnit)), 0, 1023);
    const double chamber = std::clamp(kChamberGain * (_charge - _line), 0.0, kChamberFull);
    // The first byte holds the line's top two bits, then the valve from bit 2, the debug code from
    // bit 4 and the band from bit 6. A line of 500 splits into 1 and 244; debug code 1 and band 2
    // add 16 and 128 to the first byte.
    return {static_cast<std::uint8_t>((line >> 8) | (_valve << 2) | ((_debugCode & 3) << 4) | ((_band & 3) << 6)),
            static_cast<std::uint8_t>(line & 0xFF), static_cast<std::uint8_t>(std::lround(chamber / kChamberUnit))};
}

}  // namespace rig
