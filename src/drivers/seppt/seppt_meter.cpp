/*
 * Collects the measuring records of four channels from CAN and turns them into scaled values,
 * texts and validity flags on request. Each reception arrives in `onPdo`, which finds channel and
 * kind from the object index, copies the raw bytes with their time and then passes the
 * contact-line voltage to the voltage sensor. The getters scale at read time, because the decimals
 * come in the frequency record, separately from the counters and the voltage. `init` must run
 * before records are taken in, and `publish` before `instance` finds the meter. One lock guards
 * the channel data between receptions and getters.
 */
#include "drivers/seppt/seppt_meter.h"

#include <atomic>
#include <utility>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/electric/voltage_sensor.h"

namespace driver {
namespace {

// Refers to the published meter without owning it; null before `publish` and after that meter's
// `stop`.
std::atomic<SepptMeter*> theMeter{nullptr};

// The record kinds, in the order of their offsets from a channel's base index.
enum Kind { Active = 0, Reactive = 1, Full = 2, Ui = 3, Frequency = 4 };
constexpr std::uint32_t kBase = 0x1470;
// Each channel spans six indices, of which the kinds use offsets 0 to 4; offset 5 has no record.
constexpr std::uint32_t kChannelStep = 6;

// These three raw values are codes in the frequency field, so they must be sorted out before the
// decimals are applied.
constexpr std::uint16_t kNoMeasurement = 0x8000;
constexpr std::uint16_t kBelowRange = 0x8001;
constexpr std::uint16_t kAboveRange = 0xFFFF;

// Lowest byte first: 10 27 00 00 (hex) gives 10000. Each byte is widened before its shift, so a
// top byte of 0x80 or more cannot run into a sign bit. `at` may be at most 4 in the 8-byte record.
std::uint32_t u32(const SepptMeter::Record& r, int at) {
    const auto i = static_cast<std::size_t>(at);
    return static_cast<std::uint32_t>(r[i]) | static_cast<std::uint32_t>(r[i + 1]) << 8 |
           static_cast<std::uint32_t>(r[i + 2]) << 16 | static_cast<std::uint32_t>(r[i + 3]) << 24;
}
void clearU32(SepptMeter::Record& r, int at) {
    for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(at + i)] = 0;
}
std::uint16_t frequencyRaw(const SepptMeter::Record& r) {
    return static_cast<std::uint16_t>(r[0] | r[1] << 8);
}
// Moves the decimal point by repeated multiplication: 12345 with 2 decimals gives about 123.45.
// The result carries binary rounding, so it should not be compared for equality.
double withDecimals(double raw, int decimals) {
    for (int i = 0; i < decimals; ++i) raw *= 0.1;
    return raw;
}
bool isSpecialFrequency(std::uint16_t f) {
    return f == kNoMeasurement || f == kBelowRange || f == kAboveRange;
}
// For channel index 2 and kind Ui this is 0x1470 + 12 + 3 = 0x147F; `onPdo` reverses the sum with
// a division and a remainder by the step.
std::uint32_t indexOf(Kind kind, int channel) {
    return kBase + kChannelStep * static_cast<std::uint32_t>(channel) + static_cast<std::uint32_t>(kind);
}
const char* kindName(Kind kind) {
    static constexpr const char* names[] = {"activeEnergy_", "reactiveEnergy_", "FullEnergy_", "UI_",
                                            "FreqCosSinScale_"};
    return names[kind];
}
bool valid(int c) {
    return c >= 0 && c < SepptMeter::kChannels;
}

}  // namespace

SepptMeter::SepptMeter(canopen::ICanopen& link)
    : _pdos{[&]<std::size_t... I>(std::index_sequence<I...>){
          // The records lie five to a channel, so element 13 is kind 3 of channel index 2 and gets
          // the name "UI_3". `init` and `onPdo` rely on this order when they compute c * 5 + kind.
          return std::array<canopen::CUserRpdo<Record>, 20>{canopen::CUserRpdo<Record>(
              indexOf(static_cast<Kind>(I % 5), static_cast<int>(I / 5)), canopen::kWholePdo,
              std::string(kindName(static_cast<Kind>(I % 5))) + std::to_string(I / 5 + 1), &link)...};
}  // namespace driver
(std::make_index_sequence<20>{})
}
{}

// The pointer is withdrawn first, then the meter leaves the listener lists, while the records that
// hold those lists still exist.
SepptMeter::~SepptMeter() {
    stop();
    for (auto& pdo : _pdos) pdo.listeners().remove(this);
}

void SepptMeter::init() {
    for (Kind kind : {Active, Ui, Frequency, Reactive, Full})
        for (int c = 0; c < kChannels; ++c) {
            auto& pdo = _pdos[static_cast<std::size_t>(c * 5 + kind)];
            pdo.init(nullptr);
            pdo.listeners().addUnique(this);
        }
}

void SepptMeter::publish() {
    theMeter.store(this);
}

// Clears the pointer only if it still refers to this meter, so stopping an old one leaves a newer
// published one in place. The exchange overwrites its first argument on failure, hence the local
// copy.
void SepptMeter::stop() {
    SepptMeter* self = this;
    theMeter.compare_exchange_strong(self, nullptr);
}

SepptMeter* SepptMeter::instance() {
    return theMeter.load();
}

// The index alone selects the record: 0x147F is offset 15, so channel index 15 / 6 = 2 and kind 15
// % 6 = 3, the UI record. An offset of 5 stores nothing, and a null address ends the call before
// the sensor is fed.
void SepptMeter::onPdo(const canopen::CanObjAddr* address) {
    if (!address) return;
    os::Lock lock(_lock);
    if (address->index >= kBase && address->index < kBase + kChannelStep * kChannels) {
        const std::uint32_t offset = address->index - kBase;
        const int c = static_cast<int>(offset / kChannelStep);
        const std::uint32_t kind = offset % kChannelStep;
        Channel& ch = _channels[static_cast<std::size_t>(c)];
        if (kind <= Frequency) {
            const Record record = _pdos[static_cast<std::size_t>(c * 5) + kind].get();
            const double now = os::time();
            switch (kind) {
                case Active:
                    ch.active = record;
                    ch.activeTime = now;
                    // Only an active energy record marks its channel as present; `getChannelCount`
                    // reads these bits.
                    _received = static_cast<std::uint8_t>(_received | 1u << c);
                    break;
                case Reactive:
                    ch.reactive = record;
                    ch.reactiveTime = now;
                    break;
                case Full:
                    ch.full = u32(record, 0);
                    break;
                case Ui:
                    ch.ui = record;
                    ch.uiTime = now;
                    break;
                default:
                    ch.frequency = record;
                    ch.frequencyTime = now;
                    // The first record that gives U decimals fixes the divisor.
                    if (ch.divisor < 2.0) {
                        ch.divisor = 1.0;
                        // The high nibble of byte 6 is the number of U decimals: 0x21 gives 100.
                        // With zero decimals the divisor stays 1.0 and the next frequency record
                        // is tried again.
                        for (int i = 0; i < (record[6] >> 4); ++i) ch.divisor *= 10.0;
                    }
                    break;
            }
        }
    }
    _feedUcat();
}

// Channel 1 unless a later one of channels 2 and 3 has a strictly greater raw U.
void SepptMeter::_feedUcat() {
    // The comparison uses raw values, and a tie keeps the lower channel. Channel 4 takes no part.
    // The caller holds the lock.
    int best = 0;
    for (int c = 1; c < 3; ++c)
        if (u32(_channels[static_cast<std::size_t>(c)].ui, 0) > u32(_channels[static_cast<std::size_t>(best)].ui, 0))
            best = c;
    const Channel& ch = _channels[static_cast<std::size_t>(best)];
    const double ucat = u32(ch.ui, 0) / ch.divisor;
    sensors::theVoltageSensor().setUcatFromDriver(&ucat);
}

double SepptMeter::_energy(const Channel& channel, std::uint32_t raw) const {
    // The energy decimals are the high nibble of byte 5 in the channel's latest frequency record.
    // Until one has arrived the nibble is 0 and the counter comes out unscaled.
    return withDecimals(raw, channel.frequency[5] >> 4);
}

// The energy getters have no age limit: the last counter is returned however old it is, and 0
// before the first record. A bad index gives -1.0.
double SepptMeter::getActiveEnergy1(int c) {
    if (!valid(c)) return -1.0;
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    return _energy(ch, u32(ch.active, 0));
}
double SepptMeter::getActiveEnergy2(int c) {
    if (!valid(c)) return -1.0;
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    return _energy(ch, u32(ch.active, 4));
}
double SepptMeter::getReactiveEnergy1(int c) {
    if (!valid(c)) return -1.0;
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    return _energy(ch, u32(ch.reactive, 0));
}
double SepptMeter::getReactiveEnergy2(int c) {
    if (!valid(c)) return -1.0;
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    return _energy(ch, u32(ch.reactive, 4));
}
double SepptMeter::getFullEnergy(int c) {
    if (!valid(c)) return -1.0;
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    return _energy(ch, ch.full);
}

// A stale voltage is also wiped from the stored record, so `_feedUcat` no longer sees it when it
// picks the largest. The current in bytes 4 to 7 stays until `getI` finds it stale.
double SepptMeter::getU(int c) {
    if (!valid(c)) return -1.0;
    os::Lock lock(_lock);
    Channel& ch = _channels[static_cast<std::size_t>(c)];
    if (os::timeSince(ch.uiTime) > kStale) {
        clearU32(ch.ui, 0);
        return 0.0;
    }
    return withDecimals(u32(ch.ui, 0), ch.frequency[6] >> 4);
}
double SepptMeter::getI(int c) {
    if (!valid(c)) return -1.0;
    os::Lock lock(_lock);
    Channel& ch = _channels[static_cast<std::size_t>(c)];
    if (os::timeSince(ch.uiTime) > kStale) {
        clearU32(ch.ui, 4);
        return 0.0;
    }
    return withDecimals(u32(ch.ui, 4), ch.frequency[6] & 0x0F);
}
// The special codes read as 0.0, the same as a stale record; `frequencyText` tells them apart. A
// raw 500 with 0x10 in byte 7 gives 50.0.
double SepptMeter::getFrequency(int c) {
    if (!valid(c)) return -1.0;
    os::Lock lock(_lock);
    Channel& ch = _channels[static_cast<std::size_t>(c)];
    if (os::timeSince(ch.frequencyTime) > kStale) {
        ch.frequency[0] = ch.frequency[1] = 0;
        return 0.0;
    }
    const std::uint16_t f = frequencyRaw(ch.frequency);
    return isSpecialFrequency(f) ? 0.0 : withDecimals(f, ch.frequency[7] >> 4);
}
// A bad index gives -2.0, since -1.0 lies within the range of a cosine. Sine and cosine share the
// low nibble of byte 7 as their decimals: 95 with 2 decimals is 0.95.
double SepptMeter::getCos(int c) {
    if (!valid(c)) return -2.0;
    os::Lock lock(_lock);
    Channel& ch = _channels[static_cast<std::size_t>(c)];
    if (os::timeSince(ch.frequencyTime) > kStale) {
        ch.frequency[2] = 0;
        return 0.0;
    }
    return withDecimals(ch.frequency[2], ch.frequency[7] & 0x0F);
}
double SepptMeter::getSin(int c) {
    if (!valid(c)) return -2.0;
    os::Lock lock(_lock);
    Channel& ch = _channels[static_cast<std::size_t>(c)];
    if (os::timeSince(ch.frequencyTime) > kStale) {
        ch.frequency[3] = 0;
        return 0.0;
    }
    return withDecimals(ch.frequency[3], ch.frequency[7] & 0x0F);
}

// Staleness starts at `kStale` here but at `kModeStale` in `modeText`, so after 400 s without a
// frequency record this returns 5 while the text still names the last mode.
int SepptMeter::getMode(int c) {
    if (!valid(c)) return 3;
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    if (os::timeSince(ch.frequencyTime) > kStale) return 5;
    const int mode = ch.frequency[4];
    return mode == 0 || mode == 1 || mode == 2 || mode == 255 ? mode : 4;
}

std::string SepptMeter::frequencyText(int c) {
    if (!valid(c)) return "bad index";
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    if (os::timeSince(ch.frequencyTime) > kStale) return std::string("нет обмена по CAN"_cp);
    // The raw value is examined before any scaling, because the codes have a meaning only in that
    // form.
    switch (frequencyRaw(ch.frequency)) {
        case 0:
            return std::string("вход пост. напряж."_cp);
        case kNoMeasurement:
            return std::string("нет измерений"_cp);
        case kBelowRange:
            return std::string("частота < допустим."_cp);
        case kAboveRange:
            return std::string("частота > допустим."_cp);
        default:
            return std::string("в допустим. пределах"_cp);
    }
}

std::string SepptMeter::modeText(int c) {
    if (!valid(c)) return "bad index";
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    if (os::timeSince(ch.frequencyTime) > kModeStale) return std::string("нет обмена по CAN"_cp);
    switch (ch.frequency[4]) {
        case 0:
            return std::string("постоянный ток"_cp);
        case 1:
            return std::string("переменный ток"_cp);
        case 2:
            return std::string("частота вне диапаз."_cp);
        case 255:
            return std::string("нет данных от АЦП"_cp);
        default:
            return std::string("нет сообщений"_cp);
    }
}

// Searches from the top, so gaps are not noticed: with active energy from channels 1 and 3 only,
// the bits are 0101 and the result is 3.
int SepptMeter::getChannelCount() {
    os::Lock lock(_lock);
    for (int c = kChannels; c > 0; --c)
        if (_received & (1u << (c - 1))) return c;
    return 0;
}

std::uint8_t SepptMeter::getValidMask(int c) {
    if (!valid(c)) return 0;
    os::Lock lock(_lock);
    const Channel& ch = _channels[static_cast<std::size_t>(c)];
    std::uint8_t mask = 0;
    // A time of 0.0 means that no such record has arrived, which the age alone would not show
    // while the clock is still low.
    auto fresh = [](double t) { return t != 0.0 && os::timeSince(t) < kModeStale; };
    // Without a recent frequency record no bit is set, because that record holds the decimals for
    // the other values. Fresh UI and active records without a reactive one give 0x33.
    if (os::timeSince(ch.frequencyTime) < kModeStale) {
        if (fresh(ch.uiTime)) mask |= 0x30;
        if (fresh(ch.reactiveTime)) mask |= 0x0C;
        if (fresh(ch.activeTime)) mask |= 0x03;
    }
    const int mode = ch.frequency[4];
    if (isSpecialFrequency(frequencyRaw(ch.frequency)) || mode == 2 || mode == 255) mask = 0;
    return mask;
}

// The new meter does not listen yet and cannot be found through `instance`; `init` and `publish`
// bring that about.
std::unique_ptr<LayerPart> makeEnergyMeter(canopen::ICanopen& link) {
    return std::make_unique<SepptMeter>(link);
}

}  // namespace driver
