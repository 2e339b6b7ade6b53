#include "rig/panel_units.h"

#include <algorithm>
#include <string_view>

#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rig/pacer.h"

namespace rig {
namespace {

constexpr std::uint32_t kCardState = 0x2DE;  // "CARD_MEC"
// Bits 0-1 the card (3 present), bit 2 its crypto container, bits 3-4 the PIN (3 accepted).
constexpr std::uint8_t kCardInPinAccepted = 0x03 | 0x04 | 0x03 << 3;
// "DRIVER_CARD_MEC": the driver on the card in numbered frames of 8 bytes. Frame 0: 0, the length from the length
// byte on (itself, the 3-byte number, the name), the number, the name's first 3 bytes; frame n: n, 7 more bytes.
constexpr std::uint32_t kDriverData = 0x2EE;
constexpr std::uint32_t kDriverNumber = 1234;
constexpr std::string_view kDriverName = "ИВАНОВ И.И"_cp;

// Channel 1 of the energy meter: its five records in the order active, reactive, full, U and I, frequency.
constexpr std::uint32_t kActiveEnergy1 = 0x19A;
constexpr std::uint32_t kReactiveEnergy1 = 0x19B;
constexpr std::uint32_t kFullEnergy1 = 0x19C;
constexpr std::uint32_t kVoltageCurrent1 = 0x19D;
constexpr std::uint32_t kFrequency1 = 0x19E;
constexpr std::uint32_t kLineVolts = 3000;
constexpr std::uint32_t kAmperes = 250;
constexpr std::uint32_t kActiveKwh = 123456;  // in tenths, as the decimals byte says
constexpr std::uint32_t kReactiveKvarh = 2345;
constexpr std::uint8_t kEnergyDecimals = 1;  // high nibble of byte 5 of the frequency record

void putU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift & 0xFFu));
}
std::vector<std::uint8_t> twoWords(std::uint32_t first, std::uint32_t second) {
    std::vector<std::uint8_t> bytes;
    putU32(bytes, first);
    putU32(bytes, second);
    return bytes;
}

}  // namespace

void PanelUnits::Ticker::body() {
    paceForever(kPeriod, [&](double) {
        for (const BusFrame& frame : _units.records()) _units._bus.send(frame);
    });
}

PanelUnits::PanelUnits(CanGateway& bus, bool cardReader, bool energyMeter)
    : _bus(bus), _cardReader(cardReader), _energyMeter(energyMeter) {}

PanelUnits::~PanelUnits() {
    _ticker.terminate();
}

void PanelUnits::start() {
    _ticker.start();
}

std::vector<BusFrame> PanelUnits::records() const {
    std::vector<BusFrame> frames;
    // The reader's record is mapped whole, 8 bytes: the state byte and seven unused.
    if (_cardReader) {
        frames.push_back({kCardState, false, false, {kCardInPinAccepted, 0, 0, 0, 0, 0, 0, 0}});
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(1 + 3 + kDriverName.size()),
                                        static_cast<std::uint8_t>(kDriverNumber & 0xFFu),
                                        static_cast<std::uint8_t>(kDriverNumber >> 8 & 0xFFu),
                                        static_cast<std::uint8_t>(kDriverNumber >> 16 & 0xFFu)};
        bytes.insert(bytes.end(), kDriverName.begin(), kDriverName.end());
        for (std::size_t at = 0, n = 0; at < bytes.size(); at += 7, ++n) {
            std::vector<std::uint8_t> data(8, 0);
            data[0] = static_cast<std::uint8_t>(n);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min<std::size_t>(7, bytes.size() - at),
                        data.begin() + 1);
            frames.push_back({kDriverData, false, false, std::move(data)});
        }
    }
    if (_energyMeter) {
        frames.push_back({kActiveEnergy1, false, false, twoWords(kActiveKwh, 0)});
        frames.push_back({kReactiveEnergy1, false, false, twoWords(kReactiveKvarh, 0)});
        frames.push_back({kFullEnergy1, false, false, twoWords(kActiveKwh + kReactiveKvarh, 0)});
        frames.push_back({kVoltageCurrent1, false, false, twoWords(kLineVolts, kAmperes)});
        // Frequency 0 (direct current), cos 1 and sin 0 without decimals; U and I without decimals.
        frames.push_back({kFrequency1, false, false, {0, 0, 1, 0, 0, kEnergyDecimals << 4, 0, 0}});
    }
    return frames;
}

}  // namespace rig
