// The text supplier's task and its plain records: coordinate, next limit, speed, safety-device data, blocks ahead,
// circuit state, pressures, forces, tail unit, partner, charts and ground modem.
#include "ui/cabdisplay/txt_suppl.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "condevs/connection/connection.h"
#include "controller/functions.h"
#include "drivers/cu600/cu600_unit.h"
#include "drivers/klub/saut_value_store.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "integrator/train/locomotive.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "sensors/electric/voltage_sensor.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"
#include "ui/cabdisplay/fig_bytes.h"
#include "ui/cabdisplay/frames.h"
#include "ui/cabdisplay/vora_transmitters.h"

namespace ui {
namespace {

constexpr std::uint16_t kNoData16 = 0xFFFF;
constexpr std::uint8_t kNoData8 = 0xFF;
// The largest positive 32-bit value marks a missing force, because force fields carry signed
// numbers: 0xFFFFFFFF would read as -1 kN.
constexpr std::uint32_t kNoForce = 0x7FFFFFFF;
// 500000 Pa times this factor gives 50, that is 5.0 atmospheres.
constexpr double kAtmTenths = 10.0 / 100000.0;    // tenths of an atmosphere per Pa
constexpr double kPartnerPressureUnit = 10000.0;  // Pa per unit of the partner's pressures
constexpr double kMaxBehindDistance = 20000.0;    // m: the train behind farther away shows no distance
// Ascending lower bounds of the distance classes. The class is the count of bounds not above the
// distance, so 60 m gives 3 (0, 20 and 50), and the leading 0 makes the lowest class 1.
constexpr std::array<std::uint32_t, 6> kSautClasses{0, 20, 50, 100, 200, 600};  // m
constexpr int kModemRegistered = 4;

// Clamping comes before the narrowing cast, so a negative value becomes 0 and a large one 65535
// instead of wrapping to an unrelated number.
std::uint16_t toU16(double value) {
    return static_cast<std::uint16_t>(std::clamp(util::toInt<std::int32_t>(value), 0, 0xFFFF));
}
// For values from 0 up, adding a half before cutting the fraction rounds to the nearest whole
// number, with 2.5 going to 3.
double nearest(double value) {
    return std::trunc(value + 0.5);
}
// Metres per second to km/h: 10 becomes 36.
double kmh(double v) {
    return v / (1.0 / 3.6);
}

// The numbers are the display's own codes and need not match the sensor's enumeration. A light
// without a case here goes out as 255.
std::uint8_t lightCode(int light) {
    switch (light) {
        case sensors::alsn::Green:
            return 0;
        case sensors::alsn::Yellow:
            return 1;
        case sensors::alsn::RedYellow:
            return 2;
        case sensors::alsn::Red:
            return 3;
        case sensors::alsn::White:
            return 4;
        default:
            return 255;
    }
}

// The partner of a virtual coupling: the train ahead for the follower, the train behind for the leader.
bool partnerFollows() {
    return virtrt::virtrtslave();
}
// Tests the same train that partnerFollows() selects. Callers must pick the partner's data by
// partnerFollows() as well, or they would pair one train's freshness with the other's values.
bool partnerActual() {
    return partnerFollows() ? virtrt::isForwardTrainInfoActual() : virtrt::isBackwordTrainInfoActual();
}

// The result is 1..10: the lowest bar of a chart still gets 1, which leaves 0 free for a chart
// that is not computed. With low 10 and scale 10, a value of 30 gives 3. The inner clamp bounds
// the quotient before 1 is added, and the outer minimum brings 11 back to 10.
std::uint8_t chartBar(double value, double low, int scale) {
    return static_cast<std::uint8_t>(
        std::min(GuiVora_TxtSuppl::kMaxChartBar,
                 1 + std::clamp(util::toInt<std::int32_t>((value - low) / scale), 0, GuiVora_TxtSuppl::kMaxChartBar)));
}

}  // namespace

GuiVora_TxtSuppl::GuiVora_TxtSuppl() : DiscrProcess(0, "canopen:guiTxtSuppl", kPeriod, 0x4000) {}

// The task's thread calls this class's code(), so it has to end before the members and the
// override are gone.
GuiVora_TxtSuppl::~GuiVora_TxtSuppl() {
    shutdown();
}

// Built on the first call, which startTextSupplier() makes before the thread starts; destroyed at
// program exit.
GuiVora_TxtSuppl& GuiVora_TxtSuppl::instance() {
    static GuiVora_TxtSuppl supplier;
    return supplier;
}

// stop() has to precede join(), which would otherwise wait for a task nobody has told to end. The
// destructor calls this again after shutdownTextSupplier(), so both calls must also work on a task
// that has already ended.
void GuiVora_TxtSuppl::shutdown() {
    stop();
    join(-1.0);
}

int GuiVora_TxtSuppl::getCurrentScale() {
    return _currentScale.load();
}
void GuiVora_TxtSuppl::setCurrentScale(int amperes) {
    _currentScale.store(amperes);
}
int GuiVora_TxtSuppl::getSpeedScale() {
    return _speedScale.load();
}
void GuiVora_TxtSuppl::setSpeedScale(int kmh) {
    _speedScale.store(kmh);
}

// A throw skips the records that were still to come in this step and the toggling of `_blink`;
// members already changed keep their new values.
void GuiVora_TxtSuppl::code() {
    // A record that cannot go out (a sender not initialised) ends this step; the next one starts afresh.
    try {
        step();
    } catch (const std::exception& e) {
        logs::get(logs::App) << logs::Error << "[TxtSuppl] " << e.what() << std::endl;
    }
}

// Sends in three groups: what goes out on every page, then what the page selects, then what the
// mode selects. The two selections are independent, so one step can send records for both.
void GuiVora_TxtSuppl::step() {
    // Until the route storage exists nothing is sent, and `_firstStep` stays set, so the mode
    // preset below waits for the first step that really runs.
    if (!storage::isConstructed()) return;
    TFrameMgr* frames = TFrameMgr::instance();
    // Mode 1, the one that carries the partner's force and pressures, is preset for a coupled
    // train. This happens once, so that later steps do not overwrite a mode selected since.
    if (_firstStep) {
        if ((!rt::isOff() || virtrt::virtrtmode()) && frames != nullptr) frames->setModeByValue(1);
        _firstStep = false;
    }
    // Repeated each step, so the frame manager follows a tail unit that appears or disappears
    // while the task runs.
    if (frames != nullptr) {
        if (driver::bhv::exists())
            frames->setTailUnit();
        else
            frames->clearTailUnit();
    }
    // Null until the driver layer registers a sender. The text lines further down do not depend on
    // it and are set even then.
    IscrDataSender* tx = scrDataSender::instance();
    if (tx != nullptr) {
        sendTimetableLines(*tx);
        const auto icons = controlIcons();
        tx->sendControlIcons(icons.data(), kIcons);
        sendSimState(*tx);
        sendCoordinate(*tx);
    }
    // Read once, so the whole step works with one page and one mode. Without a frame manager both
    // are 0, which selects the records of page 0 and mode 0.
    const std::uint32_t page = frames != nullptr ? frames->getPage() : 0;
    const std::uint32_t mode = frames != nullptr ? frames->getModeValue() : 0;
    const auto setLine = [](stringFrame* frame, const std::string& text) {
        if (frame != nullptr) frame->set(text);
    };
    if (page == 0 || page == 1) {
        if (tx != nullptr) {
            sendSpeedLimit(*tx);
            sendSpeedAndAccel(*tx);
            sendBlocksAhead(*tx);
            if (page == 0) sendSautData(*tx);
            if (page == 1) sendCircuitState(*tx);
        }
        if (page == 1) setLine(stringFrame::line38(), line38());
    } else if (page == 2) {
        setLine(stringFrame::line39(), line39());
        setLine(stringFrame::line40(), {});
    }
    if (tx != nullptr) {
        if (mode == 0 || mode == 1) {
            sendPressures(*tx);
            sendForce(*tx);
            if (mode == 0) sendBhvState(*tx);
            if (mode == 1) sendPartnerForceAndPressures(*tx);
        } else if (mode == 2) {
            sendCharts(*tx);
        } else if (mode == 3 && page != 0) {
            // Page 0 has already sent this record above. A second call in the same step would
            // compare the distance class with the one just stored and so drop an alarm raised a
            // moment before.
            sendSautData(*tx);
        }
    }
    if (mode == 1) setLine(stringFrame::line42(), line42());
    // One toggle per completed step, so a full cycle takes two periods, 1 s.
    _blink = !_blink;
}

void GuiVora_TxtSuppl::sendCoordinate(IscrDataSender& tx) {
    const double x = sensors::dps::x();
    const storage::KmPiket kp = storage::FindKmPiketByCoord(x);
    // The fraction is dropped toward zero: -250 gives -2. After clamping to a signed byte the
    // value travels as its bit pattern, here 0xFE.
    const int gradient = storage::profile::findElem(x).U / 100;
    tx.sendCoordinate(static_cast<std::uint16_t>(kp.km), static_cast<std::uint8_t>(kp.pk),
                      static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(gradient, -128, 127))));
}

void GuiVora_TxtSuppl::sendSpeedLimit(IscrDataSender& tx) {
    const storage::vlims::elem next = storage::vlims::findElemNextToCoord(sensors::dps::x(), false);
    // With no limit ahead the record is left out altogether; there is no "no data" form of it.
    if (!next.found) return;
    const storage::KmPiket kp = storage::FindKmPiketByCoord(next.begin);
    // The speed is the one in force where the limit begins, not a value read from the found
    // element, and it is capped by the overall maximum.
    const double v = std::min(integrator::getVelLims(next.begin), storage::vlims::getMaxVLim());
    tx.sendSpeedLimit(static_cast<std::uint16_t>(kp.km), static_cast<std::uint8_t>(kp.pk), toByte(kmh(v)));
}

// On false `speed` is left untouched, so the caller has to supply its own "no data" value.
bool GuiVora_TxtSuppl::_speedTenths(std::uint16_t& speed) {
    if (sensors::misc::isEmulation()) {
        // Metres per second times 36 gives tenths of km/h: 10 becomes 360.
        speed = toU16(sensors::dps::v() * 36.0);
        return true;
    }
    std::uint16_t klub = 0;
    if (driver::klubSpeedKmh(klub)) {
        // This source gives whole km/h, so 72 becomes 720. The product is computed as int and
        // limited before the cast, so it cannot wrap at 16 bits.
        speed = static_cast<std::uint16_t>(std::min(klub * 10, 0xFFFF));
        return true;
    }
    return false;
}

void GuiVora_TxtSuppl::sendSpeedAndAccel(IscrDataSender& tx) {
    // Below 0 until the speed strategy has computed one: no target, not a wrapped high speed.
    const double target = controller::getTargetVelocity();
    const std::uint8_t targetByte = target < 0.0 ? kNoData8 : toByte(kmh(target));
    std::uint16_t speed = kNoData16;
    if (!_speedTenths(speed)) speed = kNoData16;
    // Hundredths of m/s² as a signed 16-bit number in an unsigned field: -0.5 becomes -50 and goes
    // out as 0xFFCE.
    const auto accel = static_cast<std::uint16_t>(util::toInt<std::int16_t>(sensors::dps::a() * 100.0));
    tx.sendSpeedAndAccel(targetByte, speed, accel);
}

// The flags byte is built from two bits: 4 for lost data and 1 for the alarm. The alarm needs a
// non-zero flag and lost data means a zero one, so only 0, 1 and 4 occur.
void GuiVora_TxtSuppl::sendSautData(IscrDataSender& tx) {
    std::uint16_t distance = kNoData16;
    std::uint8_t allowed = kNoData8;
    std::uint8_t flag = 0;
    int lost = 0;
    int alarm = 0;
    driver::SautValueStore* store = driver::SautValueStore::current();
    std::uint8_t byte = 0;
    if (store != nullptr && store->getByteValue(byte)) flag = byte;
    // A missing store, a failed read and a flag of 0 all count as lost.
    if (flag == 0) lost = 1;
    std::uint32_t value = 0;
    if (store != nullptr && store->getDistance(value)) {
        distance = static_cast<std::uint16_t>(value & 0xFFFF);
        const auto sautClass = static_cast<std::int32_t>(
            std::count_if(kSautClasses.begin(), kSautClasses.end(), [&](std::uint32_t c) { return c <= value; }));
        // The alarm marks a step into a nearer class under a white or red-yellow light: from 60 m
        // (class 3) to 45 m (class 2), for instance.
        const sensors::alsn::Light light = sensors::alsn::light();
        if (flag != 0 && (light == sensors::alsn::White || light == sensors::alsn::RedYellow) &&
            sautClass < _lastSautClass)
            alarm = 1;
        // Stored whatever the light, so each comparison is with the latest known distance. The
        // alarm therefore lasts one step unless the class falls again. The initial 0 is below
        // every class, so the first reading raises none.
        _lastSautClass = sautClass;
    }
    if (store != nullptr && store->getAllowedSpeed(value)) allowed = static_cast<std::uint8_t>(value & 0xFF);
    tx.sendSautData(distance, allowed, static_cast<std::uint8_t>(lost * 4 + alarm));
}

void GuiVora_TxtSuppl::sendBlocksAhead(IscrDataSender& tx) {
    int light = sensors::alsn::light();
    // A slave locomotive outside shunting shows the master's light rather than its own, and 0 goes
    // to lightCode() while the link is down.
    if (rt::isSlave() && !controller::isShuntingMode()) light = rt::isConnected() ? rt::masterAlsnLight() : 0;
    std::uint8_t codes[5];
    std::fill(std::begin(codes), std::end(codes), lightCode(light));
    // The follower of a virtual coupling fills only the two ends: its own light first and, while
    // the data is fresh, the light of the train ahead last. The blocks between stay at 255.
    if (virtrt::virtrtslave()) {
        std::fill(std::begin(codes), std::end(codes), 255);
        codes[0] = lightCode(light);
        if (virtrt::isForwardTrainInfoActual()) codes[4] = lightCode(virtrt::forwardTrainAlsnLight());
    }
    std::uint8_t speed = kNoData8;
    std::uint16_t distance = kNoData16;
    if (virtrt::virtrtmode() && partnerActual()) {
        const bool ahead = partnerFollows();
        speed = toByte(nearest(kmh(ahead ? virtrt::forwardTrainV() : virtrt::backwordTrainV())));
        const double gap = ahead ? virtrt::forwardTrainDist() : virtrt::backwordTrainDist();
        // A train 25000 m behind still shows its speed but no distance. For a train ahead there is
        // no such cut-off, only the 16-bit clamp.
        if (ahead || gap <= kMaxBehindDistance) distance = toU16(nearest(gap));
    }
    tx.sendBBlocksATrain(codes, speed, distance);
}

void GuiVora_TxtSuppl::sendCircuitState(IscrDataSender& tx) {
    // The sign is dropped and the unit is ten, so 450 and -450 both give 45.
    const auto tens = [](double value) { return toByte(std::abs(value) / 10.0); };
    std::string text;
    if (sensors::misc::isSI())
        text = std::string("СИ!"_cp);
    else
        text = std::to_string(condevs::traction::GetZone()) + ":" + std::to_string(condevs::traction::GetCurOP());
    // The record has room for exactly five characters: "3:7" gets two spaces and a longer text is
    // cut. The recoding loop below relies on this length.
    text.resize(5, ' ');
    std::uint8_t recoded[5];
    for (std::size_t i = 0; i < 5; ++i) recoded[i] = driver::recodeCabChar(static_cast<std::uint8_t>(text[i]));
    tx.sendCircuitState(tens(sensors::current::IarmMax()), tens(sensors::current::IfldMax()),
                        tens(sensors::theVoltageSensor().UengMax()), recoded);
}

void GuiVora_TxtSuppl::sendPressures(IscrDataSender& tx) {
    const auto atm = [](double pa) { return toU16(pa * kAtmTenths); };
    tx.sendPressures(atm(sensors::pressure::Pers()), atm(sensors::pressure::Plin(consts::TSection(0))),
                     atm(sensors::pressure::Pcyl(consts::TSection(0))),
                     controller::isEnabledPmrs() ? atm(sensors::pressure::Pmrs()) : kNoData16);
}

// One signed field serves both directions: traction enters with its own sign, FCurRecup() is
// negated. At low current, schemes other than 1 and 2 give 0.
void GuiVora_TxtSuppl::sendForce(IscrDataSender& tx) {
    double force = 0.0;
    if (!sensors::current::isLowCurrentForScheme()) {
        force = sensors::traction::FCurTraction();
    } else {
        const int scheme = sensors::current::electricSchemeCurrentState();
        if (scheme == 1 || scheme == 2) force = -sensors::recup::FCurRecup();
    }
    // -120000 N becomes -120 and is sent as 0xFFFFFF88.
    tx.sendForce(static_cast<std::uint32_t>(util::toInt<std::int32_t>(force / 1000.0)));
}

void GuiVora_TxtSuppl::sendBhvState(IscrDataSender& tx) {
    // Pressure sits at the start, the text in bytes 12 to 15, and what lies between stays zero.
    std::uint8_t record[16]{};
    const bool online = driver::bhv::exists() && driver::bhv::isOnline();
    // An existing unit that is offline loses its pressure here but still gets its state text
    // below.
    put16(record, online ? toU16(nearest(driver::bhv::pressure() * kAtmTenths)) : kNoData16);
    // Without a unit there is no state text to show.
    if (driver::bhv::exists()) {
        const std::string state = driver::bhv::stateMark();
        // Copying at most four characters into a zeroed buffer lets a shorter mark end in zeros;
        // the buffer has no terminator, so its length is passed on.
        std::uint8_t text[4]{};
        std::copy_n(state.begin(), std::min<std::size_t>(state.size(), 4), text);
        driver::recodeText(record + 12, text, 4);
    }
    tx.sendBHVState(record, 16);
}

void GuiVora_TxtSuppl::sendPartnerForceAndPressures(IscrDataSender& tx) {
    const auto pressure = [](double pa) { return toU16(nearest(pa / kPartnerPressureUnit)); };
    const auto kN = [](double n) { return static_cast<std::uint32_t>(util::toInt<std::int32_t>(nearest(n / 1000.0))); };
    // The real link to another locomotive takes precedence over a virtual coupling, which supplies
    // a force but no pressures. With neither, the record still goes out, so old partner values are
    // replaced by "no data".
    if (!rt::isOff()) {
        if (rt::isMaster())
            tx.sendForceAndPressRLoco(pressure(rt::remotePers()), pressure(rt::remotePlin()), kN(rt::remoteTraction()));
        else
            tx.sendForceAndPressRLoco(pressure(rt::partnerPers()), pressure(rt::partnerPlin()),
                                      kN(rt::remoteTractForce()));
    } else if (virtrt::virtrtmode() && partnerActual()) {
        const double force = partnerFollows() ? virtrt::forwardTrainF() : virtrt::backwordTrainF();
        // floor() after adding a half rounds to the nearest on both sides of zero: -1600 N gives
        // -2.
        tx.sendForceAndPressRLoco(
            kNoData16, kNoData16,
            static_cast<std::uint32_t>(util::toInt<std::int32_t>(std::floor(force / 1000.0 + 0.5))));
    } else {
        tx.sendForceAndPressRLoco(kNoData16, kNoData16, kNoForce);
    }
}

namespace {
// Bars of one chart over n values: 1 + (value - lowest) / scale, at most 10; every bar 0 unless `computed`.
template <class ValueOf>
std::array<std::uint8_t, GuiVora_TxtSuppl::kChartBars> chartBars(int n, ValueOf valueOf, int scale,
                                                                 bool (*computed)(int, double)) {
    std::array<std::uint8_t, GuiVora_TxtSuppl::kChartBars> out{};
    std::array<double, GuiVora_TxtSuppl::kChartBars> values{};
    // Indexes passed to `valueOf` start at 1. `n` must not exceed kChartBars, which sendCharts()
    // ensures.
    for (int i = 0; i < n; ++i) values[i] = valueOf(i + 1);
    // Only the first `n` values are searched, since the zeros behind them would pull the minimum
    // down. Values 200, 230 and 260 with scale 10 give bars 1, 4 and 7.
    const double low = *std::min_element(values.begin(), values.begin() + n);
    const double high = *std::max_element(values.begin(), values.begin() + n);
    // A scale of 0 would divide by zero.
    scale = std::max(scale, 1);
    if (computed(scale, high))
        for (int i = 0; i < n; ++i) out[i] = chartBar(values[i], low, scale);
    return out;
}
// Currents are charted only when the highest exceeds the width of one bar.
bool aboveScale(int scale, double high) {
    return scale < high;
}
// With every wheel at standstill the chart stays empty instead of showing a row of ones.
bool anyMoving(int, double high) {
    return high > 0.0;
}
}  // namespace

void GuiVora_TxtSuppl::sendCharts(IscrDataSender& tx) {
    // Four values per section: two sections fill eight bars and leave the last four at 0, three
    // fill all twelve, and more are cut off.
    const int n = std::min(4 * CLocomotiv::sections(), kChartBars);
    const auto currents = chartBars(
        n, [](int k) { return sensors::current::IarmOfIndex(k); }, getCurrentScale(), aboveScale);
    const auto wheels = chartBars(
        n, [](int k) { return sensors::dps::valueOfIndex(k) / 10.0; }, getSpeedScale(), anyMoving);
    tx.sendCurrentsChart(currents.data());
    tx.sendWheelsSpeedChart(wheels.data());
}

void GuiVora_TxtSuppl::sendSimState(IscrDataSender& tx) {
    const groundlink::ModemLinkState modem = groundlink::modemLinkState();
    // Zeros mean no live modem. The live branch below never produces them for the flags or the
    // registration, which are 1 or 2 there.
    if (!modem.alive) {
        tx.sendSIMState(0, 0, 0, 0);
        return;
    }
    // Signal 0 gives level 1, 50 gives 4 and 100 gives 6. The record keeps three bits of the
    // level, so 7 is the highest that fits.
    const int level = (modem.signal + 10) / 20 + 1;
    const int flag = modem.flag ? 2 : 1;
    tx.sendSIMState(level, flag, flag, modem.state == kModemRegistered ? 1 : 2);
}

}  // namespace ui

// The system process starts and stops the supplier through the interface's facade.
namespace ui {

// The listener joins the route database's list here, before the task's thread exists.
void startTextSupplier() {
    storage::vlims::addChangeListener(&GuiVora_TxtSuppl::instance());
    GuiVora_TxtSuppl::instance().start();
}
// Ends the task only. The supplier object lives until program exit and its listener is not taken
// off the list here.
void shutdownTextSupplier() {
    GuiVora_TxtSuppl::instance().shutdown();
}

}  // namespace ui
