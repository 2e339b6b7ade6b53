/*
 * Plays the locomotive's units on the main bus and, if there is a second gateway, the KLUB-U on
 * its bus. A ticker task calls _tick every 0.1 s, which steps the circuits, the air brake and the
 * train physics and then builds the units' cyclic records from that state. Frames from the system
 * change set-points, clocks, brake or display between ticks and may be answered at once. Units'
 * frames pass _route, which drops those of a silent unit and holds back those of a late one. _lock
 * guards the state; frames are collected under it and sent after its release.
 */
#include "rig/locomotive.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/sync/lock.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "rig/pacer.h"

namespace rig {

namespace {

constexpr double kTick = 0.1;     // s between the cyclic records
constexpr int kSlowEvery = 2;     // ticks: currents, pressures, brake unit, KLUB-U at 5 Hz
constexpr int kSecondEvery = 10;  // ticks: cartridge, diagnostic power, sound state, date at 1 Hz

// Command codes of the control system's command record, and its answer.
constexpr std::uint8_t kHello = 0x3F;
constexpr std::uint8_t kAutomaticOn = 0x1B;
constexpr std::uint8_t kAutomaticOff = 0x1A;
constexpr std::uint8_t kTraction = 0x2F;
constexpr std::uint8_t kRegenerative = 0x32;
constexpr std::uint8_t kStopCommand = 0x18;
constexpr std::uint8_t kAutomaticConfirmed = 0x80;  // byte 4 of the answer
constexpr std::uint8_t kTaken = 0x00;               // byte 7 of the answer
constexpr std::uint8_t kRefused = 0xFF;

// The motors' currents follow their set-points at these rates; nothing ever runs ahead of its set-point.
constexpr double kCurrentRise = 60.0;       // A/s
// With a step of 0.1 s a current rises by at most 6 A and falls by at most 20 A.
constexpr double kCurrentFall = 200.0;      // A/s
constexpr double kMotorVoltage = 1500.0;    // V under traction
constexpr double kArmatureLimitUnits = 70;  // ×10 A
constexpr int kMotorPdos = 8;
// Both record sets cover the same 16 motors: 8 current records of two motors each, 4 voltage
// records of four.
constexpr int kVoltagePdos = 4;

// The pressure units' scale: raw = 12024 + 4810 per atm.
constexpr double kRawZero = 12024.0;
// 5 atm gives 12024 + 24050 = 36074; the 16-bit raw value is full at about 11.1 atm.
constexpr double kRawPerAtm = 4810.0;

// The buses' SYNC, and the registration unit's heartbeat.
constexpr std::uint32_t kSync = 0x80;
// The node number is added to this base, so the registration unit's heartbeat has the identifier
// 0x701.
constexpr std::uint32_t kHeartbeat = 0x700;
constexpr std::uint8_t kRegistrationNode = 1;
constexpr std::uint8_t kOperational = 0x05;

constexpr std::uint8_t kAllRelaysClosed = 0x3F;

// The driver works from section 1: its registration unit holds the cartridge, its units are the ones in use.
constexpr std::uint8_t kSection = 1;
constexpr std::uint8_t kCartridgeIn = 0x01;  // the cartridge state byte: bits 0-1 = 1

// The KLUB-U's satellite position: 1e-8 rad, walked along the ground track on the WGS84 ellipsoid in 10 m steps.
constexpr double kPositionUnit = 1e-8;  // rad
constexpr double kWgs84A = 6378137.0;   // m
constexpr double kWgs84E2 = 6.69437999014e-3;
// The heading is looked up once a step, so a heading that begins inside a step applies from the
// next one.
constexpr double kWalkStep = 10.0;  // m
constexpr double kPi = 3.14159265358979323846;

// With hi, splits values into wire bytes; bytes 2 and 3 of a 32-bit value come from lo(v >> 16)
// and hi(v >> 16).
std::uint8_t lo(unsigned v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t hi(unsigned v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Appends a 16-bit value, low byte first, rounded and held to 0..65535: 1500.0 becomes 0x05DC and
// goes out as DC 05, a negative value as 0.
void put16(std::vector<std::uint8_t>& data, double value) {
    const auto v = static_cast<unsigned>(std::clamp(std::round(value), 0.0, 65535.0));
    data.push_back(lo(v));
    data.push_back(hi(v));
}

// Clamps before the cast, since converting a double outside the 16-bit range is undefined; the
// fraction is cut off, not rounded.
std::uint16_t rawPressure(double pascal) {
    return static_cast<std::uint16_t>(std::clamp(kRawZero + kRawPerAtm * pascal / kAtm, 0.0, 65535.0));
}

// Moves a value towards its target without passing it: with dt 0.1, 100 towards 103 stops at 103
// instead of 106, and 100 towards 0 gives 80.
double approach(double value, double target, double dt) {
    return value < target ? std::min(target, value + kCurrentRise * dt) : std::max(target, value - kCurrentFall * dt);
}

constexpr std::int64_t kMsPerDay = 86'400'000;

/// The machine's calendar (on simulated time the simulated one) as ms since the start of day number 0.
std::int64_t calendarMs() {
    // One reading of the clock supplies both date and time, so midnight cannot fall between them.
    // The day is 64 bits wide because the product with kMsPerDay exceeds 32 bits.
    const platform::LocalTime t = os::getLocalTime();
    const std::int64_t day = os::dateToDayNumber(t.year, t.month, t.day);
    return day * kMsPerDay + ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

struct ClockReading {
    int year, month, day, hour, minute, second;
};

// Reverses calendarMs but drops the milliseconds: 45,296,789 ms into a day is second 45296, which
// is 12:34:56. The argument must not be negative, as the day number is cast to unsigned.
ClockReading readingOf(std::int64_t ms) {
    ClockReading r{};
    os::dayNumberToDate(static_cast<std::uint32_t>(ms / kMsPerDay), r.year, r.month, r.day);
    const auto ofDay = static_cast<int>(ms % kMsPerDay / 1000);
    r.hour = ofDay / 3600;
    r.minute = ofDay / 60 % 60;
    r.second = ofDay % 60;
    return r;
}

// Packs two decimal digits, tens in the high nibble: 59 becomes 0x59. Hundreds are dropped.
std::uint8_t toBcd(int value) {
    return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}
// Does not check the nibbles: 0xFF gives 165, which the date and time check in _setCartridgeClock
// then refuses.
int fromBcd(std::uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

/// The cab unit's character code back to code page 1251.
char fromCabCode(std::uint8_t c) {
    // Codes outside the four ranges pass unchanged, ASCII among them. Examples: 0x80 becomes 0xC0,
    // 0xAF becomes 0xEF and 0xE0 becomes 0xF0.
    int out = c;
    if (c >= 0x80 && c <= 0xAF)
        out = c + 0x40;  // А..п
    else if (c >= 0xB0 && c <= 0xC5)
        out = c - 0x10;
    else if (c >= 0xE0 && c <= 0xEF)
        out = c + 0x10;  // р..я
    else if (c >= 0xF6)
        out = c - 0x40;
    return static_cast<char>(out);
}

}  // namespace

// The loop has no exit of its own; terminate() in the destructor ends it. The pacer sets both the
// wake-up time and the step handed to _tick.
void SimulatedLocomotive::Ticker::body() {
    Pacer pacer(kTick, os::time());
    for (;;) {
        os::delayUntil(pacer.deadline());
        _loco._tick(pacer.tick(os::time()));
    }
}

// _physics is built from _settings, because the parameter has been moved from by then; _settings
// must therefore be declared before _physics in the class. klub may be null, and each use of _klub
// here depends on that check.
SimulatedLocomotive::SimulatedLocomotive(CanGateway& main, CanGateway* klub, LocomotiveSettings settings)
    : _main(main), _klub(klub), _settings(std::move(settings)), _physics(_settings.train, _settings.startX) {
    // The track gives degrees; the walk in _groundPosition and the wire format work in radians.
    _latitude = _settings.track.latitude * kPi / 180.0;
    _longitude = _settings.track.longitude * kPi / 180.0;
    _registrationUnit.set(0x2906, 1, {kSection});
    const std::uint32_t n = _settings.locoNumber;
    // Four bytes, lowest first: number 1234 is 0x04D2 and is stored as D2 04 00 00.
    _registrationUnit.set(0x2906, 2, {lo(n), hi(n), lo(n >> 16), hi(n >> 16)});
    _registrationUnit.set(0x2906, 3, {lo(_settings.locoType), hi(_settings.locoType)});
    // The identity that the node table asks of every node.
    _registrationUnit.set(0x1008, 0, {'B', 'R'});
    _registrationUnit.set(0x1009, 0, {'1', '.', '0'});
    _registrationUnit.set(0x100A, 0, {'1', '.', '0'});
    // The four subindexes hold different values, 1 to 4, so a reader that mixes them up gets a
    // visibly wrong identity.
    for (std::uint8_t sub = 1; sub <= 4; ++sub) _registrationUnit.set(0x1018, sub, {sub, 0, 0, 0});
    // Set before the node is attached, so a request from the bus finds a sender. Going through
    // _answerAsRegistrationUnit makes these answers obey the cartridge's silence and lateness.
    _registrationUnit.setSender([this](const BusFrame& answer) { _answerAsRegistrationUnit(answer); });
    _main.attach(&_registrationUnit);
    _main.attach(&_mainNode);
    if (_klub) _klub->attach(&_klubNode);
}

SimulatedLocomotive::~SimulatedLocomotive() {
    // The ticker goes first, because its task uses the gateways, the nodes and the state; after
    // that the nodes leave the buses before they are destroyed.
    _ticker.terminate();
    if (_klub) _klub->detach(&_klubNode);
    _main.detach(&_mainNode);
    _main.detach(&_registrationUnit);
}

// The nodes are attached from construction on, so commands are answered before this call. Cyclic
// records and the release of delayed frames need the ticker.
void SimulatedLocomotive::start() {
    _ticker.start();
}

void SimulatedLocomotive::_tick(double dt) {
    std::vector<Outgoing> now;
    {
        // The block closes before _send, so the buses are not called with _lock held.
        os::Lock lock(_lock);
        // Counted up first, so the first tick is number 1, the first slow records go out on tick 2
        // and the first 1 Hz records on tick 10.
        ++_ticks;
        // Circuits and brake step before the physics, which takes this tick's currents and
        // cylinder pressure. The records below then show one consistent state.
        _stepCircuits(dt);
        _brake.step(dt);
        _physics.step(dt, _armature, _regenerative, _brake.cylinder());
        // What late units sent before goes first, in the order it was sent.
        const double time = os::time();
        // The partition is stable, so frames keep the order in which they were queued. Release
        // happens on ticks only: a frame due at 10.25 s leaves with the first tick at or after
        // that time.
        const auto due =
            std::stable_partition(_delayed.begin(), _delayed.end(), [time](const Delayed& d) { return d.due <= time; });
        for (auto it = _delayed.begin(); it != due; ++it) now.push_back(std::move(it->out));
        _delayed.erase(_delayed.begin(), due);

        const bool slow = _ticks % kSlowEvery == 0;
        // kSecondEvery has to stay a multiple of kSlowEvery: the KLUB-U's date is sent inside the
        // slow branch, and a second falling on another tick would go without it.
        const bool second = _ticks % kSecondEvery == 0;
        // The buses' own SYNC belongs to no unit.
        if (_settings.sendsSync) {
            // Put straight into the list, past _route, so SYNC goes out even while the control
            // system or the KLUB-U is silent or late.
            now.push_back({Unit::ControlSystem, &_main, {kSync, false, false, {}}});
            if (_klub) now.push_back({Unit::Klub, _klub, {kSync, false, false, {}}});
        }
        // The sender field is not filled in here, which lets _send choose the simulator's own node
        // on that bus.
        const auto route = [&](Unit unit, CanGateway* bus, const std::vector<BusFrame>& frames) {
            for (const BusFrame& frame : frames) _route({unit, bus, frame}, now);
        };
        std::vector<BusFrame> frames;
        _controlSystemRecords(frames);
        // The exchange hands the frames over and leaves an empty vector; without it the next unit
        // would send these records again as its own.
        route(Unit::ControlSystem, &_main, std::exchange(frames, {}));
        if (slow) {
            _pressureRecords(frames);
            route(Unit::PressureUnits, &_main, std::exchange(frames, {}));
            _brakeUnitRecords(frames);
            route(Unit::BrakeUnit, &_main, std::exchange(frames, {}));
        }
        if (second) {
            // Heartbeat, cartridge state and clock all count as the cartridge unit's, so silencing
            // that unit stops the three together.
            route(Unit::Cartridge, &_main,
                  {{kHeartbeat + kRegistrationNode, false, false, {kOperational}},
                   {cob::kCartridge1, false, false, {kCartridgeIn}},
                   _cartridgeClockRecord()});
            route(Unit::BrakeUnit, &_main, {{cob::kBduDiagnostic, false, false, {0x01}}});
            route(Unit::CabUnit, &_main, {{cob::kSoundState1, false, false, {0x00}}});
        }
        if (_klub && slow) {
            _klubRecords(frames, second);
            route(Unit::Klub, _klub, frames);
        }
    }
    _send(now);
}

// Call with _lock held: it reads _silent and _late and adds to _delayed. Silence is judged on
// entry, so a frame already waiting in _delayed still goes out if its unit falls silent later.
void SimulatedLocomotive::_route(Outgoing out, std::vector<Outgoing>& now) {
    const auto unit = static_cast<std::size_t>(out.unit);
    if (_silent[unit]) return;
    if (_late[unit] > 0.0)
        _delayed.push_back({os::time() + _late[unit], std::move(out)});
    else
        now.push_back(std::move(out));
}

// Call without _lock. A frame that names its sender keeps it, as the registration unit's answers
// do; the others go out under the simulator's node on the frame's bus.
void SimulatedLocomotive::_send(const std::vector<Outgoing>& frames) {
    for (const Outgoing& out : frames)
        out.bus->send(out.frame, out.from ? out.from : out.bus == &_main ? &_mainNode : &_klubNode);
}

// The registration unit calls this with each answer; it takes _lock itself, so that node must not
// be driven from code that already holds the lock.
void SimulatedLocomotive::_answerAsRegistrationUnit(const BusFrame& answer) {
    std::vector<Outgoing> now;
    _withLock([&] { _route({Unit::Cartridge, &_main, answer, &_registrationUnit}, now); });
    _send(now);
}

void SimulatedLocomotive::_stepCircuits(double dt) {
    // A negative _schemeRequested means that no assembly is pending. The regenerative circuit,
    // scheme 3, stands only after schemeAssembly seconds; until then the old scheme stays.
    if (_schemeRequested >= 0.0 && os::timeSince(_schemeRequested) >= _settings.schemeAssembly) {
        _scheme = 3;
        _schemeRequested = -1.0;
    }
    const bool control = _automatic;
    // A set-point counts only in automatic and in its own circuit; otherwise the target is 0 and
    // the current runs down. From 300 A that takes 1.5 s, so traction current can still be fading
    // after the circuit has changed.
    const double traction = control && _scheme == 2 ? _tractionSetPoint : 0.0;
    const double regenerative = control && _scheme == 3 ? _regenerativeSetPoint : 0.0;
    const double field = control && _scheme == 3 ? _fieldSetPoint : 0.0;
    _armature = approach(_armature, traction, dt);
    _regenerative = approach(_regenerative, regenerative, dt);
    _field = _scheme == 3 ? approach(_field, field, dt) : _armature;  // series motors: the field carries the armature's
}

void SimulatedLocomotive::_controlSystemRecords(std::vector<BusFrame>& out) const {
    // The state record: controller position, zero speed, the control unit's automatic, the circuit, the limit.
    const double v = _physics.v();
    // The driver's speed handle stands at zero (automatic driving needs it), the direction is forward (code 1).
    const std::uint8_t byte0 = static_cast<std::uint8_t>(1u << (std::clamp(_position, 1, 5) - 1)) | 0x20 | 0x40;
    // Automatic regulation, the control unit in automatic; the main breaker's signal and wheel spin when they are on.
    const std::uint8_t byte1 =
        static_cast<std::uint8_t>(0x50 | (_mainBreaker ? 0x01 : 0x00) | (_wheelspin ? 0x04 : 0x00));
    const std::uint8_t byte3 = static_cast<std::uint8_t>((_scheme == 3 ? 0x04 : 0x02) | 0x08);  // max traction
    // Controller position 3 gives byte 0 = 0x04 | 0x20 | 0x40 = 0x64. A position outside 1 to 5 is
    // sent as the nearer end, which also keeps the shift valid.
    out.push_back({cob::kState,
                   false,
                   false,
                   {byte0, byte1, 0x00, byte3, static_cast<std::uint8_t>(kArmatureLimitUnits), 0, 0, 0}});
    std::vector<std::uint8_t> speed;
    // From m/s: 20 m/s gives 720, which is 72.0 km/h.
    put16(speed, v * 36.0);  // 0.1 km/h
    out.push_back({cob::kSpeed, false, false, speed});

    // State and speed go out on every tick, the records below on every second one.
    if (_ticks % kSlowEvery != 0) return;
    // While the regenerative circuit stands, the motors' armature current is the regenerative
    // current.
    const double armature = _scheme == 3 ? _regenerative : _armature;
    for (int k = 0; k < kMotorPdos; ++k) {
        std::vector<std::uint8_t> data;
        for (int motor = 0; motor < 2; ++motor) {
            // Each motor takes four bytes, armature then field, so two motors fill a record. All
            // motors report the same values.
            put16(data, armature);
            put16(data, _field);
        }
        out.push_back({cob::kMotorCurrents + static_cast<std::uint32_t>(k), false, false, data});
    }
    for (int k = 0; k < kVoltagePdos; ++k) {
        std::vector<std::uint8_t> data;
        // The voltage is not modelled: it reads 1500 V as long as any armature current flows and 0
        // otherwise.
        for (int motor = 0; motor < 4; ++motor) put16(data, armature > 0.0 ? kMotorVoltage : 0.0);
        out.push_back({cob::kMotorVoltages + static_cast<std::uint32_t>(k), false, false, data});
    }
    // Whole kilonewtons, rounded: 123,600 N becomes 124. A negative force becomes 0, which keeps
    // the cast to unsigned valid.
    const auto kN = [](double newton) {
        return static_cast<std::uint32_t>(std::max(0.0, std::round(newton / 1000.0)));
    };
    // The control system knows the forces of its own circuits: the braking force is the regenerative brake's alone.
    const std::uint32_t traction = kN(_physics.tractionForce());
    const std::uint32_t brake = kN(_physics.regenerativeForce());
    out.push_back({cob::kForces,
                   false,
                   false,
                   {lo(traction), hi(traction), lo(traction >> 16), hi(traction >> 16), lo(brake), hi(brake),
                    lo(brake >> 16), hi(brake >> 16)}});
    out.push_back({cob::kSignals, false, false, std::vector<std::uint8_t>(8, 0)});
}

void SimulatedLocomotive::_pressureRecords(std::vector<BusFrame>& out) const {
    // The pressures go before the brake unit's records: a state that the brake unit reports comes from pressures the
    // system has already seen. Pressure unit 1: line, equalising reservoir, main reservoir; unit 2's third channel:
    // the brake cylinder.
    const auto record = [](double a, double b, double c) {
        std::vector<std::uint8_t> data;
        for (double p : {a, b, c}) {
            const std::uint16_t raw = rawPressure(p);
            data.push_back(lo(raw));
            data.push_back(hi(raw));
        }
        return data;
    };
    out.push_back(
        {cob::kPressureUnit1, false, false, record(_brake.line(), _brake.reservoir(), _brake.mainReservoir())});
    // The first two channels repeat line and reservoir from unit 1, taken from the same brake
    // state, so both units agree within a tick.
    out.push_back({cob::kPressureUnit2, false, false, record(_brake.line(), _brake.reservoir(), _brake.cylinder())});
}

void SimulatedLocomotive::_brakeUnitRecords(std::vector<BusFrame>& out) const {
    // The input module: no inputs but the brake valve's code, relay power and the six relays.
    const auto kkm = static_cast<std::uint32_t>(_valve);
    // Index 0 of the valve field reads bits 18, 20, 22, 23 of the inputs as the code's bits 0, 2, 4, 5.
    std::uint32_t bits = 0;
    // A valve code 0x05 sets bits 18 and 20, which makes 0x140000 and so 0x14 in byte 2 of the
    // record. The code's bits 1 and 3 are not carried.
    if (kkm & 0x01) bits |= 1u << 18;
    if (kkm & 0x04) bits |= 1u << 20;
    if (kkm & 0x10) bits |= 1u << 22;
    if (kkm & 0x20) bits |= 1u << 23;
    out.push_back({cob::kBduInputs,
                   false,
                   false,
                   {lo(bits), hi(bits), lo(bits >> 16), 0x01,
                    static_cast<std::uint8_t>(_relaysClosed ? kAllRelaysClosed : 0x00), 0x00, 0x00}});
    out.push_back({cob::kBrakeUnitData1,
                   false,
                   false,
                   {0x00, 0x00, static_cast<std::uint8_t>(_brake.unitState()), 0, 0, 0, 0, 0}});
}

// Picks the last aspect that begins at or before the train's position: with aspects from 0, 1000
// and 2500 m, x = 1200 gives the second. The list must not be empty and must be sorted by its
// start; ahead of the first start, the first aspect holds.
const Aspect& SimulatedLocomotive::_aspect() const {
    const double x = _physics.x();
    const Aspect* current = &_settings.aspects.front();
    for (const Aspect& aspect : _settings.aspects)
        if (x >= aspect.from) current = &aspect;
    return *current;
}

// Keeps the position between calls and adds only the way covered since the last one: 25 new metres
// are walked as 10, 10 and 5. A standing train leaves it unchanged. The list of headings must not
// be empty.
std::pair<double, double> SimulatedLocomotive::_groundPosition() {
    const double x = _physics.x();
    while (_walked < x) {
        const double step = std::min(kWalkStep, x - _walked);
        double degrees = _settings.track.headings.front().degrees;
        for (const Heading& heading : _settings.track.headings)
            if (_walked >= heading.from) degrees = heading.degrees;
        // w gives the ellipsoid's two radii of curvature at this latitude: along the meridian for
        // the north-south part of the step, across it for the east-west part. The heading counts
        // clockwise from north, hence cosine for latitude and sine for longitude.
        const double w = std::sqrt(1.0 - kWgs84E2 * std::sin(_latitude) * std::sin(_latitude));
        const double meridian = kWgs84A * (1.0 - kWgs84E2) / (w * w * w);
        const double normal = kWgs84A / w;
        const double h = degrees * kPi / 180.0;
        // Kept from before the update, so that the longitude step uses the same latitude as the
        // radii.
        const double latitude = _latitude;
        _latitude += step * std::cos(h) / meridian;
        _longitude += step * std::sin(h) / (normal * std::cos(latitude));
        _walked += step;
    }
    return {_latitude, _longitude};
}

// Not const like the other record builders, because _groundPosition moves the stored position on.
void SimulatedLocomotive::_klubRecords(std::vector<BusFrame>& out, bool withDate) {
    const Aspect& aspect = _aspect();
    // The allowed speed has nine bits: the low byte goes out twice and bit 8 lands in bits 7 and 6
    // of byte 3. For 300 km/h, 0x12C, that is 2C, 2C and C0.
    const auto allowed = static_cast<unsigned>(std::clamp(aspect.allowedKmh, 0, 511));
    const std::uint8_t light = static_cast<std::uint8_t>(aspect.code & 0x0F);
    out.push_back({cob::kMcoStateA,
                   false,
                   false,
                   {0x00, lo(allowed), lo(allowed),
                    static_cast<std::uint8_t>(((allowed >> 8) & 1) << 7 | ((allowed >> 8) & 1) << 6), 0x00,
                    static_cast<std::uint8_t>(0x20 | light), 0x00, 0x00}});  // EPK on
    // Rounded down to whole km/h: 15.99 m/s is 57.56 km/h and is sent as 57.
    const auto kmh = static_cast<unsigned>(std::clamp(std::floor(_physics.v() * 3.6), 0.0, 511.0));
    out.push_back({cob::kIpdStateA, false, false, {0x00, static_cast<std::uint8_t>(kmh >> 8), lo(kmh), 0, 0, 0, 0, 0}});
    const auto [latitude, longitude] = _groundPosition();
    // Goes through a signed integer, so a southern latitude is sent in two's complement. A quarter
    // turn is about 157 million units and fits.
    const auto lat = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(latitude / kPositionUnit)));
    // The mask clears bit 31, so the longitude occupies 31 bits; 60 degrees is 104,719,755 units.
    const auto lon = static_cast<std::uint32_t>(std::lround(longitude / kPositionUnit)) & 0x7FFFFFFF;
    out.push_back({cob::kAltLong,
                   false,
                   false,
                   {lo(lat), hi(lat), lo(lat >> 16), hi(lat >> 16), lo(lon), hi(lon), lo(lon >> 16), hi(lon >> 16)}});
    if (!withDate) return;
    // The device's clock keeps the calendar, or runs on from where a test set it: year (high byte first), month,
    // day, hours, minutes, seconds.
    const ClockReading now = readingOf(calendarMs() + _klubClockAhead);
    out.push_back(
        {cob::kIpdDate,
         false,
         false,
         {hi(static_cast<unsigned>(now.year)), lo(static_cast<unsigned>(now.year)),
          static_cast<std::uint8_t>(now.month), static_cast<std::uint8_t>(now.day), static_cast<std::uint8_t>(now.hour),
          static_cast<std::uint8_t>(now.minute), static_cast<std::uint8_t>(now.second)}});
}

// "time1": seconds, minutes, hours, day, month, year within the century, each as two BCD digits.
BusFrame SimulatedLocomotive::_cartridgeClockRecord() const {
    const ClockReading c = readingOf(calendarMs() + _cartridgeClockAhead);
    // 12:34:56 begins the record with the bytes 56 34 12, read as hex digits.
    return {cob::kCartridgeClock,
            false,
            false,
            {toBcd(c.second), toBcd(c.minute), toBcd(c.hour), toBcd(c.day), toBcd(c.month), toBcd(c.year % 100)}};
}

// "settime1": the same six bytes and two zeros. The unit runs on from the time set; a date it cannot hold changes
// nothing.
void SimulatedLocomotive::_setCartridgeClock(const std::vector<std::uint8_t>& record) {
    // Exactly eight bytes are accepted; the last two are not looked at.
    if (record.size() != 8) return;
    const int second = fromBcd(record[0]);
    const int minute = fromBcd(record[1]);
    const int hour = fromBcd(record[2]);
    const int day = fromBcd(record[3]);
    const int month = fromBcd(record[4]);
    // The record holds two year digits, so 24 means 2024 and the range ends at 2099.
    const int year = 2000 + fromBcd(record[5]);
    if (!datetime::isValidDate(year, month, day) || !datetime::isValidTime(hour, minute, second, 0)) return;
    const std::int64_t set =
        std::int64_t{os::dateToDayNumber(year, month, day)} * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000;
    // Stores the distance to the calendar, not the time itself: a time one hour ahead becomes
    // 3,600,000 ms, and later readings add it to the running calendar.
    _cartridgeClockAhead = set - calendarMs();
}

void SimulatedLocomotive::_fromSystem(const BusFrame& frame) {
    std::optional<BusFrame> reply;
    Unit replier = Unit::ControlSystem;
    std::vector<Outgoing> now;
    {
        os::Lock lock(_lock);
        // Recorded before the switch acts on it, so heard() also shows frames that a silent unit
        // ignores or that have a wrong length.
        if (frame.id != cob::kDisplay && frame.id != cob::kLineFrames)
            _heard.push_back({frame.id, {os::time(), frame.data}});
        switch (frame.id) {
            case cob::kCommand:
                reply = _answerCommand(frame.data);
                break;
            case cob::kMacroCommand:
                _takeMacroCommand(frame.data);
                break;
            case cob::kDisplay:
                _takeDisplayFrame(frame.data);
                break;
            case cob::kSound1:
                // A 16-bit sound number, low byte first: 2C 01 is 300. Shorter frames are skipped,
                // as the second byte would not exist.
                if (frame.data.size() >= 2) _sounds.push_back(frame.data[0] | frame.data[1] << 8);
                break;
            case cob::kSetCartridgeClock:
                // Silence is tested here because setting the clock has no reply that _route could
                // drop; a silent unit must not take the time either.
                if (!_silent[static_cast<std::size_t>(Unit::Cartridge)]) _setCartridgeClock(frame.data);
                break;
            case cob::kRelayOutput:
                // Only FF in the first byte means on; any other value means off, and an empty
                // frame leaves the state as it was.
                if (!frame.data.empty()) _relayOutput = frame.data[0] == 0xFF;
                break;
            case cob::kBduDiagnostic:
                // Only a remote request is answered; a data frame with this identifier gets no
                // reply.
                if (frame.rtr) reply = BusFrame{cob::kBduDiagnostic, false, false, {0x01}};
                replier = Unit::BrakeUnit;
                break;
            default:
                break;
        }
        if (reply) _route({replier, &_main, std::move(*reply)}, now);
    }
    _send(now);
}

// Layout of the command: code in byte 0, value A in bytes 1-2, value B in byte 3, counter in byte
// 5, value C in bytes 6-7, low bytes first. Silence is tested here as well as in _route, because a
// silent control system must not carry the command out, not merely leave it unanswered.
std::optional<BusFrame> SimulatedLocomotive::_answerCommand(const std::vector<std::uint8_t>& command) {
    if (_silent[static_cast<std::size_t>(Unit::ControlSystem)] || command.size() != 8) return std::nullopt;
    const std::uint8_t code = command[0];
    const std::uint16_t valueA = static_cast<std::uint16_t>(command[1] | command[2] << 8);
    const std::uint8_t valueB = command[3];
    const std::uint16_t valueC = static_cast<std::uint16_t>(command[6] | command[7] << 8);
    const std::uint8_t counter = command[5];
    ++_answerSequence;
    if (code == kHello) {
        // A hello restarts the exchange: whatever the system commanded before no longer holds.
        _automatic = false;
        _tractionSetPoint = _regenerativeSetPoint = _fieldSetPoint = 0.0;
        // Unlike other answers, this one has kRefused in byte 7 and 0 in place of the counter.
        return BusFrame{cob::kAnswer, false, false, {kHello, 0, 0, 0, 0, _answerSequence, 0x00, kRefused}};
    }
    switch (code) {
        case kAutomaticOn:
            _automatic = true;
            break;
        case kAutomaticOff:
            _automatic = false;
            _tractionSetPoint = _regenerativeSetPoint = _fieldSetPoint = 0.0;
            break;
        case kTraction:
            // Outside automatic the set-point is dropped, yet the answer still carries kTaken;
            // byte 4 is then 0 and shows that automatic is off.
            if (!_automatic) break;
            // Any traction set-point, 0 A too, puts the motors back into the traction circuit: the system takes
            // the regenerative circuit apart with one, and a circuit left assembled would go on braking.
            _tractionSetPoint = valueA;
            _operation = valueB;
            _scheme = 2;
            _schemeRequested = -1.0;
            _regenerativeSetPoint = _fieldSetPoint = 0.0;
            break;
        case kRegenerative:
            if (!_automatic) break;
            _regenerativeSetPoint = valueA;
            _fieldSetPoint = valueC;
            _tractionSetPoint = 0.0;
            // Only the first command starts the assembly time. If each repeat restarted it, a
            // system that repeats its set-point faster than schemeAssembly would never get the
            // circuit.
            if (_scheme != 3 && _schemeRequested < 0.0) _schemeRequested = os::time();
            break;
        case kStopCommand:
            _regenerativeSetPoint = _fieldSetPoint = 0.0;
            // Leaves the regenerative circuit at once and cancels a pending assembly; the
            // automatic mode stays on.
            _scheme = 2;
            _schemeRequested = -1.0;
            break;
        default:
            break;
    }
    // The low three bits of the last traction command's value B go to bits 4-6, and bit 0 tells
    // whether armature current flows: operation 3 with current gives 0x31.
    const std::uint8_t stage = static_cast<std::uint8_t>((_operation & 0x07) << 4);
    const std::uint8_t zone = _armature > 0.0 ? 1 : 0;
    return BusFrame{
        cob::kAnswer,
        false,
        false,
        {code, static_cast<std::uint8_t>(stage | zone), 0, 0,
         static_cast<std::uint8_t>(_automatic ? kAutomaticConfirmed : 0x00), _answerSequence, counter, kTaken}};
}

void SimulatedLocomotive::_takeMacroCommand(const std::vector<std::uint8_t>& record) {
    if (record.size() != 8 || record[0] != kSection) return;
    // Each command comes twice, strobe 0 then strobe 1: the unit acts on the rising strobe.
    const bool strobe = record[7] != 0;
    // The seven bytes before the strobe, so both halves of a command can be compared.
    std::vector<std::uint8_t> body(record.begin(), record.begin() + 7);
    if (!strobe) {
        _lastMacro = body;
        return;
    }
    // The strobe 1 record must repeat the strobe 0 record byte for byte; otherwise nothing happens
    // and the stored half stays for a matching one.
    if (body != _lastMacro) return;
    // Cleared so that a second strobe 1 record finds no partner and the command is not carried out
    // twice.
    _lastMacro.clear();
    if (record[1] != 1) return;
    const double valueA = record[3] | record[4] << 8;
    // Reverses rawPressure: 36074 is (36074 - 12024) / 4810 = 5 atm, handed to the brake in
    // pascals.
    _brake.command(record[2], (valueA - kRawZero) / kRawPerAtm * kAtm);
}

// Byte 0 is either a control code or the text position at which the up to seven characters after
// it begin.
void SimulatedLocomotive::_takeDisplayFrame(const std::vector<std::uint8_t>& frame) {
    if (frame.size() != 8) return;
    switch (frame[0]) {
        case 0xA4:  // a screen begins
        case 0xA6:  // blinking on or off
            return;
        case 0xA9:
            if (frame[1] == 0) {
                // The text becomes visible only here, so screen() does not show a half-sent one.
                // _building is not cleared, so characters that the next screen does not send stay
                // from this one.
                _display = _building;
                ++_screens;
            }
            return;
        default:
            break;
    }
    const std::size_t position = frame[0];
    // A zero byte ends the text early, and characters past the end of the display are dropped. A
    // frame with position 16 writes places 16 to 22.
    for (std::size_t i = 1; i < 8 && frame[i] != 0 && position + i - 1 < _building.size(); ++i)
        _building[position + i - 1] = fromCabCode(frame[i]);
}

void SimulatedLocomotive::_fromSystemOnKlub(const BusFrame& frame) {
    if (frame.id != cob::kSysDataQuery || frame.data.empty()) return;
    // Data ids 2 and 3: the table number and the train number that the driver entered on the KLUB-U.
    const std::uint8_t id = frame.data[0];
    // The value follows the id as four bytes, highest first: 2401 is 0x0961, so the answer is 03
    // 00 00 09 61. Other ids get no answer.
    std::uint32_t value = 0;
    if (id == 2)
        value = 12;
    else if (id == 3)
        value = 2401;
    else
        return;
    std::vector<Outgoing> now;
    _withLock([&] {
        _route({Unit::Klub,
                _klub,
                {cob::kSysData,
                 false,
                 false,
                 {id, static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16), hi(value),
                  lo(value)}}},
               now);
    });
    _send(now);
}

// Like the setters below, it changes only the state; the bus sees the new value with the next
// record that carries it.
void SimulatedLocomotive::setControllerPosition(int position) {
    _withLock([&] { _position = position; });
}
void SimulatedLocomotive::setBrakeValve(BrakeValve valve) {
    _withLock([&] { _valve = valve; });
}
void SimulatedLocomotive::setRelaysClosed(bool closed) {
    _withLock([&] { _relaysClosed = closed; });
}
void SimulatedLocomotive::holdSpeed(double v) {
    _withLock([&] { _physics.holdSpeed(v); });
}
void SimulatedLocomotive::setTailVent(std::optional<double> tailLine) {
    _withLock([&] { _brake.setTailVent(tailLine); });
}
// Also applies to an assembly already under way, since _stepCircuits compares the elapsed time
// with this setting on every tick.
void SimulatedLocomotive::setSchemeAssembly(double seconds) {
    _withLock([&] { _settings.schemeAssembly = seconds; });
}
void SimulatedLocomotive::setWheelspin(bool spinning) {
    _withLock([&] { _wheelspin = spinning; });
}
void SimulatedLocomotive::setMainBreakerSignal(bool on) {
    _withLock([&] { _mainBreaker = on; });
}
void SimulatedLocomotive::setSilent(Unit unit, bool silent) {
    // The old value comes back from the same locked step. The node is attached or detached only on
    // a real change, so repeated calls do not attach it twice.
    const bool was = _withLock([&] { return std::exchange(_silent[static_cast<std::size_t>(unit)], silent); });
    // The registration unit answers SDO requests as a node of its own on the bus.
    if (unit != Unit::Cartridge || was == silent) return;
    if (silent)
        _main.detach(&_registrationUnit);
    else
        _main.attach(&_registrationUnit);
}

// In milliseconds, negative for a slow clock; it replaces the earlier offset and does not add to
// it.
void SimulatedLocomotive::setKlubClockAhead(std::int64_t ahead) {
    _withLock([&] { _klubClockAhead = ahead; });
}
// Holds until the system sets the cartridge clock, which overwrites the same offset.
void SimulatedLocomotive::setCartridgeClockAhead(std::int64_t ahead) {
    _withLock([&] { _cartridgeClockAhead = ahead; });
}

// Applies to frames routed from now on; those already waiting keep their due time. After a change
// from 2 s to 0, new frames therefore overtake the old ones. Zero or less sends at once.
void SimulatedLocomotive::setLate(Unit unit, double seconds) {
    _withLock([&] { _late[static_cast<std::size_t>(unit)] = seconds; });
}

// Sends one frame from the caller's thread without waiting for a tick, unless the cab unit is
// silent or late.
void SimulatedLocomotive::pressKey(char key) {
    std::vector<Outgoing> now;
    _withLock([&] {
        _route({Unit::CabUnit, &_main, {cob::kKeyboard1, false, false, {static_cast<std::uint8_t>(key)}}}, now);
    });
    _send(now);
}

double SimulatedLocomotive::x() const {
    return _withLock([&] { return _physics.x(); });
}
double SimulatedLocomotive::v() const {
    return _withLock([&] { return _physics.v(); });
}
double SimulatedLocomotive::armatureCurrent() const {
    return _withLock([&] { return _armature; });
}
double SimulatedLocomotive::regenerativeCurrent() const {
    return _withLock([&] { return _regenerative; });
}
int SimulatedLocomotive::scheme() const {
    return _withLock([&] { return _scheme; });
}
bool SimulatedLocomotive::isAutomatic() const {
    return _withLock([&] { return _automatic; });
}
double SimulatedLocomotive::tractionSetPoint() const {
    return _withLock([&] { return _tractionSetPoint; });
}
// Returns a copy made under the lock, as physics() does: a snapshot that later ticks do not
// change.
AirBrake SimulatedLocomotive::airBrake() const {
    return _withLock([&] { return _brake; });
}
TrainPhysics SimulatedLocomotive::physics() const {
    return _withLock([&] { return _physics; });
}
std::string SimulatedLocomotive::screen() const {
    return _withLock([&] { return _display; });
}
int SimulatedLocomotive::screensShown() const {
    return _withLock([&] { return _screens; });
}
std::vector<int> SimulatedLocomotive::sounds() const {
    return _withLock([&] { return _sounds; });
}
bool SimulatedLocomotive::relayOutputOn() const {
    return _withLock([&] { return _relayOutput; });
}

// Searches the whole record and copies the matches in order of arrival; an identifier that never
// came gives an empty list.
std::vector<SimulatedLocomotive::Heard> SimulatedLocomotive::heard(std::uint32_t id) const {
    return _withLock([&] {
        std::vector<Heard> frames;
        for (const auto& [frameId, heard] : _heard)
            if (frameId == id) frames.push_back(heard);
        return frames;
    });
}

// next is the caller's bookmark: start with 0 and pass the same variable again. With 5 frames
// recorded and next at 3, it returns the last two and sets next to 5. A bookmark beyond the end
// gives an empty list instead of an invalid range.
std::vector<std::pair<std::uint32_t, SimulatedLocomotive::Heard>> SimulatedLocomotive::heardSince(
    std::size_t& next) const {
    return _withLock([&] {
        const auto from = _heard.begin() + static_cast<std::ptrdiff_t>(std::min(next, _heard.size()));
        std::vector<std::pair<std::uint32_t, Heard>> frames(from, _heard.end());
        next = _heard.size();
        return frames;
    });
}

}  // namespace rig
