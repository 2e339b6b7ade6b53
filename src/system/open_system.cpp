/*
 * Reports the running system to an outside consumer through cu200. Each pass of code() reads one
 * Snapshot, lets the build functions pack it into fixed binary records, sends these and adds a
 * status text. The list of speed limits and the list of coaches travel outside that rhythm, when a
 * listener hears of a change, and counters in the state record tell the consumer that they
 * changed. Sending begins with activate(): until then code() waits and the other senders return at
 * once. _lock guards the command record and the two counters.
 */
#include "system/open_system.h"

#include <cmath>

#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/recorder.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/system.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "kernel/version.h"
#include "storage/records/dyn_vel_lim.h"

namespace opensys {

namespace {

constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 16384;
constexpr std::int32_t kProcessId = 3;
constexpr double kStepPeriod = 1.0;  // s
/// s: the longest single wait for the activation before the stop request is looked at again.
constexpr double kActivationSlice = 1.0;
// 5 km/h, about 1.39 m/s; buildB() places the warning speed this far below the limit.
constexpr double kWarningMargin = 5.0 / 3.6;  // m/s
constexpr double kPaPerTenthAtm = 10000.0;
constexpr double kRecordBConstant = 0.2;
constexpr std::uint8_t kRecordAMarker = 1;

// Flags of the state record.
constexpr std::uint16_t kAutoBit = 0x0001;
constexpr std::uint16_t kConnectedBit = 0x0002;
constexpr std::uint16_t kWheelspinBit = 0x0004;
constexpr std::uint16_t kAlwaysBit = 0x0008;
constexpr std::uint16_t kTractionInactiveBit = 0x0800;
constexpr std::uint16_t kNoBrakingBit = 0x1000;

/// Writes little-endian fields at byte offsets of a zeroed record.
class Packer {
public:
    Packer(std::uint8_t* bytes, std::size_t size) : _bs{bytes, static_cast<std::uint32_t>(size), 0} {}
    // T decides how many bytes are written, so the callers name it explicitly; left to deduction,
    // an int literal would take four bytes.
    template <class T>
    void at(std::size_t offset, T value) {
        // The bitstream counts in bits: offset 12 becomes position 96. Setting the position each
        // time lets fields be written in any order and leaves the gaps between them zero.
        _bs.position = static_cast<std::uint32_t>(offset * 8);
        _bs.write(&value, sizeof(T) * 8);
    }

private:
    util::bitstream _bs;
};

/// A quantity as a byte: divided, truncated toward zero, the low 8 bits kept.
std::uint8_t byteOf(double value, double divisor) {
    // Values beyond a byte wrap instead of stopping at 255: with divisor 10, 2600 gives 260 and is
    // sent as 4, and -30 gives -3 and is sent as 253.
    return static_cast<std::uint8_t>(util::toInt<std::int32_t>(value / divisor) & 0xFF);
}

// Only type 1 has route numbers that go out; for the other types the records carry zeros in their
// place.
bool isDatabaseRoute(const storage::RouteNumbers& route) {
    return route.databaseType == 1;
}

}  // namespace

// Types 1 to 3 pass silently, 0 passes with a warning, and a higher one throws a C string. code()
// calls this before it sends a record with the route, so such a route is not sent.
void checkRouteType(const storage::RouteNumbers& route) {
    if (route.databaseType > 3) throw "Invalid route database type";
    if (route.databaseType == 0) logs::get(logs::App) << logs::Warn << "undefined route" << std::endl;
}

// Bit 0 stands for the pneumatic brake, bit 1 for the electric one, so both enabled give 3. The
// state record and records A and C share this byte and must keep the same coding.
std::uint8_t brakeEnables(const Snapshot& s) {
    return static_cast<std::uint8_t>((s.pneumaticEnabled ? 1 : 0) | (s.electroEnabled ? 2 : 0));
}

StateRecord buildState(const Snapshot& s) {
    StateRecord r{};
    // This bit is set whatever the snapshot holds, so the flag word is never 0.
    std::uint16_t flags = kAlwaysBit;
    if (s.autoDrive) flags |= kAutoBit;
    if (s.connected) flags |= kConnectedBit;
    if (s.checkWheelspin) flags |= kWheelspinBit;
    // This flag and the next report an absence, so they are set when the inputs are false.
    // Automatic driving, connected, traction active, brakes enabled and no wheelspin check give
    // 0x0001 + 0x0002 + 0x0008 = 0x000B.
    if (!s.tractionActive) flags |= kTractionInactiveBit;
    if (!s.pneumaticEnabled && !s.electroEnabled) flags |= kNoBrakingBit;
    Packer p(r.data(), r.size());
    p.at<std::uint16_t>(0, flags);
    // One byte for both numbers: route 200 with work division 100 sums to 300 and is sent as 44.
    // Different routes can thus share a value; record A carries the two numbers separately.
    const std::uint32_t routeByte = isDatabaseRoute(s.route) ? (s.route.route + s.route.workDivision) & 0xFF : 0;
    p.at<std::uint8_t>(2, static_cast<std::uint8_t>(routeByte));
    // The change counters go out as single bytes, so after 255 comes 0 again: a different value
    // means a change, a smaller one does not mean an older state.
    p.at<std::uint8_t>(3, s.trainChanges);
    p.at<std::uint8_t>(4, s.limitChanges);
    p.at<std::uint8_t>(5, brakeEnables(s));
    // A tenth of the rim, rounded rather than truncated as byteOf() does: 1250 gives 125. Record A
    // has the full value.
    p.at<std::uint8_t>(6, static_cast<std::uint8_t>(util::round(s.rim / 10) & 0xFF));
    return r;
}

// The offsets are the consumer's layout, so a field may not be moved or widened. Bytes that no
// call writes stay zero.
RecordA buildA(const Snapshot& s) {
    RecordA r{};
    Packer p(r.data(), r.size());
    p.at<std::uint8_t>(0, kRecordAMarker);
    p.at<std::uint32_t>(4, s.version);
    // Without a database route bytes 10 to 13 keep their zeros.
    if (isDatabaseRoute(s.route)) {
        p.at<std::uint16_t>(10, static_cast<std::uint16_t>(s.route.route));
        p.at<std::uint16_t>(12, static_cast<std::uint16_t>(s.route.workDivision));
    }
    p.at<std::uint16_t>(14, static_cast<std::uint16_t>(s.tableNumber));
    p.at<double>(16, s.mass);
    p.at<std::uint32_t>(24, s.coaches);
    p.at<std::uint8_t>(28, brakeEnables(s));
    p.at<double>(32, s.rim);
    p.at<std::int32_t>(40, s.cogs);
    return r;
}

// Translates the numbers of sensors::alsn::light() into those of record B. The codes are not
// consecutive: 2 is never produced, and 5 stands for 0 and for every light outside 1 to 4.
std::int32_t lightCode(int light) {
    switch (light) {
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 6;
        default:
            return 5;
    }
}

RecordB buildB(const Snapshot& s) {
    RecordB r{};
    Packer p(r.data(), r.size());
    p.at<double>(0, s.x);
    p.at<std::int32_t>(8, s.position.km);
    p.at<std::int32_t>(12, s.position.pk);
    p.at<double>(16, s.v);
    // The warning speed: a limit of 60 km/h (16.67 m/s) gives 15.28 m/s, that is 55 km/h.
    p.at<double>(24, s.limit - kWarningMargin);
    p.at<double>(32, s.limit);
    p.at<double>(40, s.next.v);
    // The distance still to run to the next limit, followed by its coordinate: a train at 12000 m
    // and a limit from 12500 m give 500.
    p.at<double>(48, s.next.begin - s.x);
    p.at<double>(56, s.next.begin);
    // Sent as a whole number of hundredths: 0.35 becomes 35. The four bytes after it stay zero, so
    // that the next double begins at a multiple of 8.
    p.at<std::int32_t>(64, static_cast<std::int32_t>(util::round(s.uklon * 100)));
    p.at<double>(72, s.iUst);
    p.at<double>(80, s.iUstDangerous);
    p.at<double>(88, kRecordBConstant);
    p.at<std::int32_t>(96, lightCode(s.light));
    return r;
}

RecordC buildC(const Snapshot& s) {
    RecordC r{};
    Packer p(r.data(), r.size());
    // The electric brake takes precedence: 2 while it is active, whatever the traction reports;
    // otherwise 0 for free traction and 1 for any other state.
    p.at<std::uint8_t>(0, s.electroBrakeActive ? 2 : (s.tractionFree ? 0 : 1));
    // States 1..3 keep their number, the running position (4) and every unknown state give 0.
    const std::uint8_t pneumo =
        (s.pneumoState >= 1 && s.pneumoState <= 3) ? static_cast<std::uint8_t>(s.pneumoState) : 0;
    p.at<std::uint8_t>(4, pneumo);
    p.at<std::uint8_t>(8, brakeEnables(s));
    return r;
}

RecordD buildD(const Snapshot& s) {
    RecordD r{};
    // Pressures go out in tenths of an atmosphere: 500000 Pa gives 50.
    r[0] = byteOf(s.pers, kPaPerTenthAtm);
    r[1] = byteOf(s.pcyl, kPaPerTenthAtm);
    r[2] = byteOf(s.plin, kPaPerTenthAtm);
    // The four armature currents that _read() stores, own section first, fill bytes 3 to 6; bytes
    // 7 and 8 stay zero.
    for (std::size_t i = 0; i < s.iarm.size(); ++i) r[3 + i] = byteOf(s.iarm[i], 10);
    r[9] = byteOf(s.ifld[0], 10);
    r[10] = byteOf(s.ifld[1], 10);
    // The divisors differ from field to field and set its step: here 400 is sent as 80, and in the
    // voltage below 3000 is sent as 60.
    r[11] = byteOf(s.iMax, 5);
    r[16] = byteOf(s.ucat, 50);
    Packer p(r.data(), r.size());
    p.at<std::int32_t>(20, s.activeSection);
    return r;
}

// Record i begins at i * kListRecordSize, and the consumer gets the number of records separately.
// No limits give an empty vector.
std::vector<std::uint8_t> buildLimitList(const std::vector<storage::vlims::DinamicVelLimElem>& limits) {
    std::vector<std::uint8_t> bytes(limits.size() * kListRecordSize, 0);
    Packer p(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < limits.size(); ++i) {
        const auto& l = limits[i];
        const std::size_t at = i * kListRecordSize;
        p.at<std::int32_t>(at + 0, l.beginKm);
        p.at<std::int32_t>(at + 4, l.endKm);
        p.at<std::int32_t>(at + 8, l.beginPk);
        p.at<std::int32_t>(at + 12, l.endPk);
        p.at<double>(at + 16, l.v);  // the consumer reads the limit's speed here
    }
    return bytes;
}

std::vector<std::uint8_t> buildCoachList(const std::vector<integrator::CoachInfo>& coaches) {
    std::vector<std::uint8_t> bytes(coaches.size() * kListRecordSize, 0);
    Packer p(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < coaches.size(); ++i) {
        // A missing coach keeps its place as a record of zeros, so the index in the list remains
        // the position in the train.
        if (!coaches[i].exists) continue;
        const std::size_t at = i * kListRecordSize;
        p.at<std::int32_t>(at + 0, coaches[i].type);
        p.at<double>(at + 8, coaches[i].weight);
        p.at<double>(at + 16, coaches[i].load);
    }
    return bytes;
}

namespace {

// An rt master reports the Rt train, any other unit the single one. The role is asked anew at each
// call.
integrator::TrainKind mainTrain() {
    return rt::isMaster() ? integrator::TrainKind::Rt : integrator::TrainKind::Single;
}

template <std::size_t N>
void send(cu200::OpenSystemRecord kind, const std::array<std::uint8_t, N>& record) {
    // The final 1 is the number of records; the two lists pass their own length there.
    cu200::sendOpenSystemRecord(kind, record.data(), record.size(), 1);
}

std::uint32_t packedVersion() {
    const auto& v = kernel::theVersion;
    return static_cast<std::uint32_t>(v.major) << 24 | static_cast<std::uint32_t>(v.minor) << 16 |
           static_cast<std::uint32_t>(v.build) << 8 | static_cast<std::uint32_t>(v.revision);
}

}  // namespace

OpenSystem& OpenSystem::instance() {
    static OpenSystem process;
    return process;
}

OpenSystem::OpenSystem() : LoopProcess(kPriority, "OpenSystem", kStackSize, kProcessId) {}

void OpenSystem::init() {
    // A repeated call must not register the listeners a second time.
    if (_initialised) return;
    storage::vlims::addChangeListener(&_limitsListener);
    integrator::addTrainListener(mainTrain(), &_trainListener);
    _initialised = true;
}

void OpenSystem::activate() {
    // Set before the two handlers are called, because both return at once while the process is
    // inactive. The calls give the consumer the present lists without waiting for a first change,
    // and they also raise both change counters.
    _active.set();
    _limitsListener.onDynVlimsChanged();
    _trainListener.onTrainChanged(0.0);
}

void OpenSystem::sendCommand(std::uint8_t command) {
    if (!isActive()) return;
    // Held until the record is sent, so that a setOption() on another thread cannot alter it
    // between filling and sending.
    os::Lock lock(_lock);
    _command[0] = command;
    cu200::sendOpenSystemRecord(cu200::OpenSystemRecord::Command, _command.data(), _command.size(), 1);
    // The command is cleared so that the next setOption(), which sends the same record, does not
    // repeat it. The option in byte 1 is kept and goes along with later commands.
    _command[0] = 0;
}

void OpenSystem::setOption(std::uint8_t value) {
    if (!isActive()) return;
    os::Lock lock(_lock);
    _command[1] = value;
    cu200::sendOpenSystemRecord(cu200::OpenSystemRecord::Command, _command.data(), _command.size(), 1);
}

void OpenSystem::sendText(std::string_view text) {
    if (!isActive()) return;
    cu200::sendOpenSystemText(text, {});
}

void OpenSystem::LimitsListener::onDynVlimsChanged() {
    _owner._limitsChanged();
}

void OpenSystem::TrainListener::onTrainChanged(double) {
    _owner._trainSaved();
}

void OpenSystem::_limitsChanged() {
    if (!isActive()) return;
    {
        // The lock covers the counter alone; the list is read and sent without it, so _read()
        // never waits for a transmission.
        os::Lock lock(_lock);
        ++_limitChanges;
    }
    const auto limits = storage::vlims::getDynVlims();
    const auto bytes = buildLimitList(limits);
    cu200::sendOpenSystemRecord(cu200::OpenSystemRecord::DynVlims, bytes.data(), bytes.size(), limits.size());
}

void OpenSystem::_trainSaved() {
    if (!isActive()) return;
    {
        os::Lock lock(_lock);
        ++_trainChanges;
    }
    // Taken once, so that the number of coaches and the coaches themselves belong to the same
    // train even if the role changes meanwhile.
    const auto kind = mainTrain();
    std::vector<integrator::CoachInfo> coaches(integrator::trainCoachCount(kind));
    for (unsigned i = 0; i < coaches.size(); ++i) coaches[i] = integrator::trainCoach(kind, i);
    const auto bytes = buildCoachList(coaches);
    cu200::sendOpenSystemRecord(cu200::OpenSystemRecord::Coaches, bytes.data(), bytes.size(), coaches.size());
}

// Gathers the inputs of all records in one go, so that the records of a pass describe nearly the
// same moment and the build functions need no access to the running system.
Snapshot OpenSystem::_read() {
    Snapshot s;
    s.autoDrive = controller::isAuto();
    s.connected = condevs::isconnected();
    s.checkWheelspin = controller::isCheckWheelspin();
    s.tractionActive = condevs::traction::isActive();
    s.pneumaticEnabled = controller::isEnabledPneumatic();
    s.electroEnabled = controller::isEnabledElectro();
    s.route = storage::getRouteNumbers();
    {
        os::Lock lock(_lock);
        s.trainChanges = _trainChanges;
        s.limitChanges = _limitChanges;
    }
    s.version = packedVersion();
    s.tableNumber = kernel::getTableNumber();
    s.mass = integrator::trainMass(mainTrain());
    s.coaches = integrator::trainCoachCount(mainTrain());
    s.rim = sensors::dps::rim();
    s.cogs = sensors::dps::cogs();
    s.x = sensors::dps::x();
    s.v = sensors::dps::v();
    // Position, limits and slope are looked up for the stored coordinate rather than a fresh one,
    // so they agree with each other and with the x that is sent; s.x must therefore be read before
    // them.
    s.position = storage::FindKmPiketByCoord(s.x);
    s.limit = storage::vlims::findElemSpeed(s.x);
    s.next = storage::vlims::findElemNextToCoord(s.x);
    s.uklon = integrator::uklonResistence(s.x);
    s.iUst = controller::getIUst();
    s.iUstDangerous = controller::getIUstDangerous();
    s.light = sensors::alsn::light();
    s.electroBrakeActive = brake::isElectroBrakeActive();
    s.tractionFree = condevs::traction::isFree();
    s.pneumoState = static_cast<int>(condevs::pneumoBdu::state());
    s.pers = sensors::pressure::Pers();
    s.pcyl = sensors::pressure::Pcyl(consts::OwnSection);
    s.plin = sensors::pressure::Plin(consts::OwnSection);
    s.iarm = {sensors::current::Iarm(consts::OwnSection, 1), sensors::current::Iarm(consts::OwnSection, 2),
              sensors::current::Iarm(consts::OtherSection, 1), sensors::current::Iarm(consts::OtherSection, 2)};
    s.ifld = {sensors::current::Ifld(consts::OwnSection), sensors::current::Ifld(consts::OtherSection)};
    s.iMax = sensors::current::IMax();
    s.ucat = sensors::voltage::Ucat();
    s.activeSection = driver::getActiveSection();
    return s;
}

// Outside automatic driving the text is the prompt to press the start key. Otherwise the first
// line names the last operation during braking, or else the brake director's text, and the second
// gives the cause of the speed target, a note on a permissive light, or nothing.
std::string OpenSystem::_statusText() {
    if (!controller::isAuto()) return std::string("НАЖМИТЕ ПУСК"_cp) + "\n";
    std::string text = brake::isBrakingActivity() ? tractor::getLastOperDescr(false) : brake::directorText();
    text += "\n";
    // The update comes before the cause is asked for, and the cause is shown only when there is a
    // target.
    if (controller::updateSpeedTarget())
        text += " (" + controller::getSpeedTargetCause() + ")";
    else if (sensors::alsn::isPermissiveLight(sensors::alsn::light()) && controller::isPoUdaleniju())
        text += std::string("по удалению"_cp);
    return text;
}

void OpenSystem::code() {
    // Waiting in slices of one second lets a stop request be noticed even if the activation never
    // comes.
    while (!_active.waitFor(kActivationSlice))
        if (isStopRequested()) return;
    Snapshot s = _read();
    checkRouteType(s.route);
    send(cu200::OpenSystemRecord::State, buildState(s));
    // The route is read and checked again because it may have changed while the state record was
    // being sent; the other values of record A still come from the first reading.
    s.route = storage::getRouteNumbers();
    checkRouteType(s.route);
    send(cu200::OpenSystemRecord::A, buildA(s));
    send(cu200::OpenSystemRecord::B, buildB(s));
    send(cu200::OpenSystemRecord::C, buildC(s));
    send(cu200::OpenSystemRecord::D, buildD(s));
    sendText(_statusText());
    // The pause follows the work, so a pass lasts this second plus the time for reading and
    // sending.
    os::delay(kStepPeriod);
}

}  // namespace opensys

namespace openSystem {
// The code travels as the option byte, not as a command, and only its low 8 bits survive: 257
// arrives as 1.
void sendEventCode(int code) {
    opensys::OpenSystem::instance().setOption(static_cast<std::uint8_t>(code));
}
void sendCommand(std::uint8_t command) {
    opensys::OpenSystem::instance().sendCommand(command);
}
bool isEnabled() {
    return opensys::OpenSystem::instance().isActive();
}
// The argument has no effect; reporting is switched on by OpenSystem::activate().
void setEnabled(bool) {}
}  // namespace openSystem
