/*
 * Shows the state of the MOST radio modem and edits its port and power settings. The state text is
 * decoded from the raw bytes of one status reply, with small helpers for scaled values, band and
 * power names. The set-up dialog works on the controller settings alone: open() loads them into
 * the fields, and accept() sets all three and then writes them once.
 */
#include "ui/radio/most_screens.h"

#include <array>
#include <fmt/format.h>
#include <memory>
#include <optional>

#include "controller/settings/controller_settings.h"
#include "drivers/radio_modem/most_modem.h"
#include "facades/controller.h"
#include "facades/ui.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "ui/core/values.h"

namespace ui {

namespace {

using driver::SMostStatus;

constexpr int kPopupLife = 3;  // s

// The bytes of the state reply that only this screen reads.
constexpr std::size_t kSerialLow = 0, kSerialMiddle = 1, kSerialHigh = 2, kVersionAndBand = 3;
constexpr std::size_t kReceiveVoltage = 7, kTransmitVoltage = 8, kThreshold = 9, kVswr = 13, kOutputPower = 14;
// Version and band share one byte, six low bits and two high bits: 0x85 is version 05 with band
// bits 0x80, the metre band.
constexpr std::uint8_t kVersionMask = 0x3F, kBandMask = 0xC0;
constexpr std::uint8_t kDecimetreBand = 0x00, kMetreBand = 0x80;
constexpr std::uint8_t kNoiseImmuneMode = 0x80, kCrcOn = 0x40;
// The mode byte holds the block size in bits 2 to 5, below the two flags: 0xD4 has both flags set
// and (0xD4 >> 2) & 0x0F = 5, which the screen prints as "5CRC".
constexpr int kBlockSizeShift = 2;
constexpr std::uint8_t kBlockSizeMask = 0x0F;
constexpr double kTenths = 0.1;

/// The fault flags in bit order, with their lines.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 4> kFaults = {{
    {SMostStatus::kNoTransmitFrequency, "Нет част. прд."_cp},
    {SMostStatus::kNoReceiveFrequency, "Нет част. прм."_cp},
    {SMostStatus::kTransmitTimeout, "Таймаут прд."_cp},
    {SMostStatus::kAntennaFault, "Авария АФУ\n  (НЕТ АНТЕННЫ)"_cp},
}};

// The modem sends these quantities as whole tenths in one byte: 15 becomes 1.5, and 25.5 is the
// highest value that fits.
std::string tenths(std::uint8_t value) {
    return util::floatToString(value * kTenths, 3, 1, false);
}

// The byte holds how far the level lies below zero, without a sign, so 95 prints as "-95 дБ".
std::string decibels(std::uint8_t below) {
    return std::to_string(-static_cast<int>(below)) + std::string(" дБ"_cp);
}

// These numbers are the "@1", "@2" and "@3" places of the dialog text and must stay matched to it.
enum Field : std::uint16_t { kPortType = 1, kPort = 2, kPower = 3 };
constexpr int kHighestPortType = 4;
constexpr int kLowestPort = 1, kHighestPort = 99;
constexpr int kHighestPowerCode = 2;

}  // namespace

std::string mostBandName(std::uint8_t bits) {
    if (bits == kDecimetreBand) return std::string("дм"_cp);
    if (bits == kMetreBand) return std::string("м"_cp);
    return "???";
}

std::string mostPowerName(int code) {
    switch (code) {
        case 0:
            return "5W";
        case 1:
            return "10W";
        case 2:
            return "20W";
        // A code without a name is shown as its number, so an unexpected setting stays visible on
        // the screen.
        default:
            return std::to_string(code);
    }
}

std::string mostModemStateText() {
    // Asked once and kept for the whole method, so the state text and the status bytes belong to
    // the same answer. `status` and `b` refer into it and are valid only while it lives.
    const std::optional<driver::MostModemView> modem = driver::CMostModem::current();
    if (!modem) return std::string("Модем выключен"_cp);
    const SMostStatus& status = modem->status;
    const auto& b = status.bytes;

    std::string text;
    if (!modem->stateText.empty()) text += modem->stateText + "\n";
    bool faulty = false;
    // Faults are independent bits, so several lines can appear together, in the order of the
    // table.
    for (const auto& [bit, line] : kFaults) {
        if (!status.hasFault(bit)) continue;
        text += std::string(line) + "\n";
        faulty = true;
    }
    // "Working" needs both an empty state text and no fault from the table; either one alone
    // suppresses it.
    if (modem->stateText.empty() && !faulty) text += std::string("Работает"_cp) + "\n";
    text += std::string("КСВ: "_cp) + tenths(b[kVswr]) + "\n";
    text += std::string("Мощность: "_cp) + tenths(b[kOutputPower]) + "\n";
    // Printed as two hexadecimal digits after the band bits are cut off; without the mask a
    // metre-band modem would show 0x80 too much.
    text += fmt::format("{}{:02x}\n", "Версия ПО: "_cp, b[kVersionAndBand] & kVersionMask);
    // The serial number arrives lowest byte first and is printed highest first: bytes 0x56, 0x34,
    // 0x12 read as 123456.
    text += fmt::format("{}{:02x}{:02x}{:02x}\n", "Зав. номер: "_cp, b[kSerialHigh], b[kSerialMiddle], b[kSerialLow]);
    text += std::string("Диапазон: "_cp) + mostBandName(b[kVersionAndBand] & kBandMask) + "\n";
    text += "\n--------------------\n";
    const std::uint8_t mode = b[SMostStatus::kMode];
    text += std::string("Режим: "_cp) + std::string((mode & kNoiseImmuneMode) ? "Помехоуст."_cp : "Обычный"_cp) + "\n";
    // The parentheses around the choice are needed, because "+" binds tighter than "?:".
    text += std::string("Разм. блока: "_cp) + std::to_string((mode >> kBlockSizeShift) & kBlockSizeMask) +
            ((mode & kCrcOn) ? "CRC" : "") + "\n";
    text += std::string("Канал: "_cp) + std::to_string(status.channel()) + "\n";
    text += std::string("Температура: "_cp) + std::to_string(b[SMostStatus::kTemperature]) + "\n";
    text += std::string("Напр. прм.: "_cp) + tenths(b[kReceiveVoltage]) + "\n";
    text += std::string("Напр. прд.: "_cp) + tenths(b[kTransmitVoltage]) + "\n";
    text += std::string("Шум: "_cp) + decibels(b[SMostStatus::kNoise]) + "\n";
    text += std::string("Сигнал: "_cp) + decibels(b[SMostStatus::kSignal]) + "\n";
    text += std::string("Порог: "_cp) + decibels(b[kThreshold]) + "\n";
    text += std::string("Уст. мощн.: "_cp) + mostPowerName(status.powerCode()) + "\n";
    return text;
}

CModemSetupDlg::CModemSetupDlg(std::string_view title, std::uint8_t mask)
    : CUIMultyValueDialog(title, 0,
                          "модем МОСТ:\nТип порта:@1^1\nНомер порта:@2^2\nМощность прд.:@3^1\nТипы:0-232,1-485, \n     "
                          "2-ethernet,\n     3-CAN-RS232 \n"_cp,
                          mask) {}

// The fields are filled from the settings at each opening, so values typed earlier but not
// accepted do not come back. The bounds keep the power code within the three that mostPowerName()
// can name.
void CModemSetupDlg::open() {
    setValue(std::make_unique<CUIIntValue>(kPortType, controller::mostComType(), 0, kHighestPortType));
    setValue(std::make_unique<CUIIntValue>(kPort, controller::mostCom(), kLowestPort, kHighestPort));
    setValue(std::make_unique<CUIIntValue>(kPower, controller::mostTxPower(), 0, kHighestPowerCode));
    selectValue(kPortType);
}

void CModemSetupDlg::accept() {
    controller::setMostComType(getIntValue(kPortType));
    controller::setMostCom(getIntValue(kPort));
    controller::setMostTxPower(getIntValue(kPower));
    // Written once, after all three setters, so that the stored settings include the whole set of
    // new values.
    controller::writeSettings();
    messageBox("Хорошо"_cp, "параметры изменены"_cp, kPopupLife, 0, 0, 0);
}

}  // namespace ui
