/*
 * Turns the picture's values into the bytes of CANopen TPDOs: wide numbers go low byte first,
 * small codes share a byte in pairs, and longer data is cut into frames of a running number and
 * seven bytes. A transmitter is built on its link, gets its TPDOs bound by initPdos() and is then
 * published through setInstance(), from where the supplier tasks fetch it with instance(). The
 * published pointers do not own their objects, so a registered transmitter must outlive the tasks
 * that use it.
 */
#include "ui/cabdisplay/vora_transmitters.h"

#include <algorithm>
#include <atomic>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace ui {
namespace {

std::atomic<IGuiVora_FigTrans*> theFigureTransmitter{nullptr};
std::atomic<IscrDataSender*> theDataSender{nullptr};

struct FigurePdo {
    std::uint32_t index;
    const char* name;
};
// By figure id; the three limit curves share one name.
constexpr std::array<FigurePdo, GuiVora_FigTrans::kFigures> kFigurePdos{{
    {0x18B0, "prof"},
    {0x18B1, "vcalc"},
    {0x18BA, "vcalc_2"},
    {0x18B2, "grid"},
    {0x18B3, "vlim"},
    {0x18BB, "vlim"},
    {0x18BC, "vlim"},
    {0x18B4, "obj"},
    {0x18B6, "actVelocity"},
    {0x18B7, "longObj"},
    {0x18A4, "TAverageProfile"},
}};

std::uint8_t lo(unsigned v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t hi(unsigned v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
// Each argument contributes its low four bits: `low` is masked, and the cast drops what the shift
// moves past bit 7. High 3 and low 10 give 0x3A.
std::uint8_t nibbles(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint8_t>((high << 4) | (low & 0x0F));
}

template <class Tpdo>
void initAll(std::initializer_list<Tpdo*> pdos) {
    // The list holds one pointer type, so a single call can take only TPDOs of equal length.
    for (Tpdo* pdo : pdos) pdo->init();
}

}  // namespace

// ---- figures ----

GuiVora_FigTrans::GuiVora_FigTrans(canopen::ICanopen& link)
    : _operVlim(0x18B5, canopen::kWholePdo, "operVlim", &link),
      _figRefresh(0x1890, canopen::kWholePdo, "figRefresh", &link) {
    // The position in the table becomes the index sendFigure() uses, so reordering the rows would
    // send figures through the wrong TPDOs.
    for (const FigurePdo& pdo : kFigurePdos)
        _figures.push_back(std::make_unique<canopen::CUserTpdo<Frame>>(pdo.index, canopen::kWholePdo, pdo.name, &link));
}

// The atomic store also publishes the work done before it: a task that reads the new pointer sees
// the TPDOs already initialised.
void GuiVora_FigTrans::setInstance(IGuiVora_FigTrans* transmitter) {
    theFigureTransmitter.store(transmitter);
}
IGuiVora_FigTrans* GuiVora_FigTrans::instance() {
    return theFigureTransmitter.load();
}

// When one TPDO throws, those after it stay unbound, so the transmitter should be registered only
// after this returns.
void GuiVora_FigTrans::initPdos() {
    for (auto& figure : _figures) figure->init();
    _operVlim.init();
    _figRefresh.init();
}

void GuiVora_FigTrans::sendFigure(int id, const std::uint8_t* data, int length) {
    // Held for the whole figure including the pauses, so a call for 20 bytes keeps other senders
    // waiting for at least 3 ms.
    os::Lock lock(_lock);
    const bool known = id >= 0 && id < kFigures;
    Frame frame{};
    std::uint8_t number = 0;
    for (int sent = 0; sent < length;) {
        // The number is one byte and starts again at 0 after 256 frames, that is after 1792 bytes.
        frame[0] = number++;
        const int n = std::min(7, length - sent);
        // The frame is not cleared between rounds. With 20 bytes the third frame carries six new
        // ones, and its last position still holds byte 13 from the frame before.
        std::copy_n(data + sent, n, frame.begin() + 1);
        sent += n;
        // An unknown id sends nothing, yet the loop and its pauses run as usual.
        if (known) _figures[static_cast<std::size_t>(id)]->set(frame);
        os::delay(kFramePause);
    }
}

void GuiVora_FigTrans::sendOperVlim(std::uint8_t speed, std::uint16_t length) {
    os::Lock lock(_lock);
    // A length of 300 m goes out as 0x2C, 0x01.
    _operVlim.set({speed, lo(length), hi(length)});
}

void GuiVora_FigTrans::sendFigRefresh(bool done, int) {
    os::Lock lock(_lock);
    _figRefresh.set({static_cast<std::uint8_t>(done ? 1 : 0), 0});
}

// ---- data records ----

scrDataSender::scrDataSender(canopen::ICanopen& link)
    : _coordinate(0x1897, canopen::kWholePdo, "TCoordinate", &link),
      _speedAndAccel(0x18A0, canopen::kWholePdo, "TSpeedAndAccel", &link),
      _speedLimit(0x1899, canopen::kWholePdo, "TSpeedLimit", &link),
      _circuitState(0x18A3, canopen::kWholePdo, "TCircuitState", &link),
      _operationString(0x18A2, canopen::kWholePdo, "TOperationString", &link),
      _sautData(0x18A8, canopen::kWholePdo, "TSautData", &link),
      _blocksAhead(0x18A6, canopen::kWholePdo, "TBBlocksATrain", &link),
      _controlIcons(0x1891, canopen::kWholePdo, "TControlIcons", &link),
      _stoppingData(0x18A9, canopen::kWholePdo, "TStoppingData", &link),
      _pressures(0x1892, canopen::kWholePdo, "TPressures", &link),
      _bhvState(0x1893, canopen::kWholePdo, "TBHVState", &link),
      _force(0x1894, canopen::kWholePdo, "TForce", &link),
      _forceAndPressRLoco(0x1895, canopen::kWholePdo, "TForceAndPressRLoco", &link),
      // The display unit names these two with a Cyrillic "С".
      _currentsChart(0x18AA, canopen::kWholePdo, "TCurrentsСhart", &link),
      _wheelsSpeedChart(0x18AB, canopen::kWholePdo, "TWheelsSpeedСhart", &link),
      _simState(0x1896, canopen::kWholePdo, "TSIMState", &link) {}

void scrDataSender::setInstance(IscrDataSender* sender) {
    theDataSender.store(sender);
}
IscrDataSender* scrDataSender::instance() {
    return theDataSender.load();
}

// TOperationString shares its TPDO with the cab unit's line 38, which alone writes to it; binding it here only
// checks the length.
void scrDataSender::initPdos() {
    // Grouped by record length for initAll(); the three below have lengths of their own and are
    // bound singly.
    initAll<Tpdo<4>>({&_coordinate, &_speedLimit, &_sautData, &_force});
    initAll<Tpdo<8>>({&_circuitState, &_operationString, &_blocksAhead, &_controlIcons, &_pressures, &_bhvState,
                      &_forceAndPressRLoco, &_currentsChart, &_wheelsSpeedChart});
    _speedAndAccel.init();
    _stoppingData.init();
    _simState.init();
}

void scrDataSender::sendCoordinate(std::uint16_t km, std::uint8_t pk, std::uint8_t gradient) {
    // Kilometre 1234 (0x04D2) becomes 0xD2, 0x04.
    _coordinate.set({lo(km), hi(km), pk, gradient});
}

void scrDataSender::sendSpeedAndAccel(std::uint8_t target, std::uint16_t speed, std::uint16_t accel) {
    _speedAndAccel.set({target, lo(speed), hi(speed), lo(accel), hi(accel)});
}

void scrDataSender::sendSpeedLimit(std::uint16_t km, std::uint8_t pk, std::uint8_t speed) {
    _speedLimit.set({lo(km), hi(km), pk, speed});
}

void scrDataSender::sendCircuitState(std::uint8_t a, std::uint8_t b, std::uint8_t c, const std::uint8_t* text) {
    // Reads exactly five characters, with no length or terminator to go by, so the caller must
    // provide that many.
    _circuitState.set({a, b, c, text[0], text[1], text[2], text[3], text[4]});
}

// Numbering restarts at 0 on each call, and unlike sendFigure() there is no pause between frames.
// Sixteen bytes make three frames, the last with two bytes of data.
void scrDataSender::_sendFramed(canopen::CUserTpdo<Frame>& tpdo, const std::uint8_t* text, int length, bool zeroTail) {
    Frame frame{};
    std::uint8_t number = 0;
    for (int sent = 0; sent < length;) {
        frame[0] = number++;
        const int n = std::min(7, length - sent);
        // Has to come before the copy, which then overwrites the zeros with the new bytes. It
        // matters from the second frame on, as the first starts out zeroed.
        if (zeroTail) std::fill(frame.begin() + 1, frame.end(), 0);
        std::copy_n(text + sent, n, frame.begin() + 1);
        sent += n;
        tpdo.set(frame);
    }
}

void scrDataSender::sendOperationString(const std::uint8_t* text, int length) {
    _sendFramed(_operationString, text, length, false);
}

void scrDataSender::sendSautData(std::uint16_t distance, std::uint8_t allowed, std::uint8_t flags) {
    // The allowed speed comes first in the record, although it is the second parameter.
    _sautData.set({allowed, lo(distance), hi(distance), flags});
}

void scrDataSender::sendBBlocksATrain(const std::uint8_t* codes, std::uint8_t speed, std::uint16_t distance) {
    _blocksAhead.set({codes[0], codes[1], codes[2], codes[3], codes[4], speed, lo(distance), hi(distance)});
}

void scrDataSender::sendControlIcons(const std::uint8_t* p, int count) {
    // The packing below reads up to index 10, so a shorter array would be read past its end.
    if (count < 11) return;
    // The first nine codes get four bits each, the even index in the low half: codes 3 and 10 at
    // positions 0 and 1 make 0xA3. The last two codes keep a whole byte.
    _controlIcons.set({nibbles(p[1], p[0]), nibbles(p[3], p[2]), nibbles(p[5], p[4]), nibbles(p[7], p[6]),
                       static_cast<std::uint8_t>(p[8] & 0x0F), p[9], p[10], 0});
}

void scrDataSender::sendStoppingData(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t e,
                                     std::uint8_t f, std::uint8_t g) {
    _stoppingData.set({a, b, c, d, e, f, g});
}

void scrDataSender::sendPressures(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    _pressures.set({lo(a), hi(a), lo(b), hi(b), lo(c), hi(c), lo(d), hi(d)});
}

void scrDataSender::sendBHVState(const std::uint8_t* data, int length) {
    _sendFramed(_bhvState, data, length, true);
}

void scrDataSender::sendForce(std::uint32_t force) {
    // A negative force keeps its two's complement form: -120 goes out as 0x88, 0xFF, 0xFF, 0xFF.
    _force.set({lo(force), hi(force), lo(force >> 16), hi(force >> 16)});
}

void scrDataSender::sendForceAndPressRLoco(std::uint16_t a, std::uint16_t b, std::uint32_t force) {
    _forceAndPressRLoco.set({lo(a), hi(a), lo(b), hi(b), lo(force), hi(force), lo(force >> 16), hi(force >> 16)});
}

namespace {
// `p` must point to twelve bars. They fill six bytes, the earlier bar of each pair in the low
// half, so 1 and 4 make 0x41; the last two bytes stay 0.
std::array<std::uint8_t, 8> chart(const std::uint8_t* p) {
    std::array<std::uint8_t, 8> record{};
    for (std::size_t k = 0; k < 6; ++k) record[k] = nibbles(p[2 * k + 1], p[2 * k]);
    return record;
}
}  // namespace

void scrDataSender::sendCurrentsChart(const std::uint8_t* bars) {
    _currentsChart.set(chart(bars));
}

void scrDataSender::sendWheelsSpeedChart(const std::uint8_t* bars) {
    _wheelsSpeedChart.set(chart(bars));
}

void scrDataSender::sendSIMState(int level, int flag1, int flag2, int registration) {
    // Level in bits 0 to 2, the flags in bits 3 to 4 and 5 to 6. Level 4 with both flags 2 gives 4
    // + 16 + 64 = 0x54. Larger values are masked so they cannot spill into a neighbour.
    const auto first = static_cast<std::uint8_t>((level & 7) | ((flag1 & 3) << 3) | ((flag2 & 3) << 5));
    _simState.set({first, static_cast<std::uint8_t>(registration & 3)});
}

// The base class leaves sendTextLine() pure, so this is the class that can actually be built.
scrDataSenderEx::scrDataSenderEx(canopen::ICanopen& link)
    : scrDataSender(link),
      _textLine1(0x18B8, canopen::kWholePdo, "", &link),
      _textLine2(0x18B9, canopen::kWholePdo, "", &link) {}

void scrDataSenderEx::initPdos() {
    // The override replaces the base version, so without this call the sixteen data records would
    // stay unbound.
    scrDataSender::initPdos();
    _textLine1.init();
    _textLine2.init();
}

void scrDataSenderEx::sendTextLine(const std::uint8_t* text, int length, bool first) {
    _sendFramed(first ? _textLine1 : _textLine2, text, length, false);
}

}  // namespace ui
