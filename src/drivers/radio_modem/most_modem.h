#pragma once
/// The driver of the "most-160-8" radio modem, through which the locomotive talks to the tail unit of type SUTP: its
/// set-up commands, its state query with the 15-byte reply, its channel command and its fixed 8-byte data packets on
/// a serial line at 9600 baud, 8N1. Every state reply is checked against the wanted channel, transmit power and packet
/// mode; a difference asks for a new set-up, which follows in the same pass of the task ("mostProcess").
///
/// Commands are ASCII texts written as they stand, with no terminator: "+TSN" (packet mode), "+TSP0".."+TSP2"
/// (transmit power), "+TS01".."+TS16" (channel) and "+TSS" (state query). Packets are written and read as they stand.
///
/// Threads: as `CModem`; `_statusLock` guards the last state reply. The port type, port number and power code are
/// the controller's settings of section "Comm", read without a lock. The current modem, which the service screens
/// show, is kept under a lock of its own, taken before `_statusLock`.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "drivers/radio_modem/modem.h"
#include "kernel/sync/critical_section.h"

namespace driver {

/// The modem's reply to "+TSS", as it came. Bytes 0-2 serial number (byte 0 lowest), 3 software version (bits 0-5)
/// and band (bits 6-7), 4 faults, 5 channel, 6 temperature, 7 and 8 receive and transmit voltage (tenths of a volt),
/// 9 threshold, 10 noise, 11 signal (dB below 0), 12 mode, 13 VSWR and 14 output power (tenths).
struct SMostStatus {
    static constexpr std::size_t kSize = 15;
    static constexpr std::size_t kFaults = 4, kChannel = 5, kTemperature = 6, kNoise = 10, kSignal = 11, kMode = 12;
    // Bits of the fault byte.
    static constexpr std::uint8_t kNoTransmitFrequency = 0x01, kNoReceiveFrequency = 0x02, kTransmitTimeout = 0x04,
                                  kAntennaFault = 0x08;
    // Bits of the mode byte.
    static constexpr std::uint8_t kPowerCodeMask = 0x03, kPacketMode = 0x80;

    std::array<std::uint8_t, kSize> bytes{};

    int channel() const { return bytes[kChannel]; }
    int powerCode() const { return bytes[kMode] & kPowerCodeMask; }
    bool isPacketMode() const { return (bytes[kMode] & kPacketMode) != 0; }
    bool hasFault(std::uint8_t bit) const { return (bytes[kFaults] & bit) != 0; }
};

/// What the service screens show of the modem that exists.
struct MostModemView {
    /// The base's text ("Нет модема", "Настройка модема" or empty): the faults are read from the reply itself.
    std::string stateText;
    SMostStatus status;  ///< the last state reply; all zero before the first
};

class CMostModem final : public CModem {
public:
    static constexpr std::uint32_t kPacketLength = 8;  ///< bytes
    static constexpr int kTypeCode = 4;                ///< the modem type of `createModem` and of the status record
    static constexpr int kLowestChannel = 1, kHighestChannel = 16;

    static constexpr double kCommandPause = 0.03;    ///< s after each set-up command and after the channel command
    static constexpr double kReplyPause = 0.005;     ///< s after each state reply
    static constexpr double kReadErrorPause = 0.03;  ///< s after a read error
    static constexpr double kReplyTimeout = 0.5;     ///< s, the read argument of a state reply
    static constexpr double kPacketTimeout = 0.03;   ///< s, the read argument of a packet

    /// Logs "Starting modem", builds a modem and opens it on the "Comm" port type and number. Throws kernel::Error
    /// "Cannot open modem port" when the port does not open; that modem is gone again.
    static std::unique_ptr<CMostModem> start();
    /// The modem's counters, the table "Статистика" that the service screens show. Built on first use.
    static CStatistics& statistics();
    /// A copy of what the current modem shows, taken under the lock that its destruction takes too; nothing when no
    /// modem exists. The current modem is the one built last, until it is destroyed.
    static std::optional<MostModemView> current();

    /// A modem on channel 1 whose task has not started: `open` starts it.
    CMostModem();
    ~CMostModem() override;

    /// Opens the port of the "Comm" settings and starts the task; throws as `start` does.
    void open();

    std::string protocol() const override { return "most-160-8"; }
    std::uint32_t packetLength() const override { return kPacketLength; }
    /// The base's text; else "Авария АФУ" while the last state reply reports the antenna-feeder fault.
    std::string stateText() const override;
    bool hasChannels() const override { return true; }
    std::pair<int, int> channelRange() const override { return {kLowestChannel, kHighestChannel}; }
    /// The base's online flag, the modem type in byte 14 (bits 0-2 for the first section, 3-5 for the second), the
    /// flag byte (15 or 19: transmit time-out, antenna fault, power code, a set-up asked for since the last call)
    /// and signal, noise and temperature (16-18 or 20-22).
    void fillStatus(std::span<std::uint8_t> record, bool section) override;

private:
    bool initModem() override;
    bool queryState() override;
    os::CComPortSettings portSettings() const override;
    bool sendData(const std::uint8_t* data, std::uint32_t length) override;
    bool applyChannel(int channel) override;
    void receiveStep() override;

    /// Writes a command text; a failure is logged and counted only.
    void _sendCommand(const std::string& text);
    void _sendChannelCommand(int channel);
    /// Sends "+TSS" and reads the 15-byte reply; throws os::EComPort when it does not come.
    SMostStatus _askState();
    void _parseStatus(const SMostStatus& reply);
    void _askForSetUp(const char* cause);
    SMostStatus _lastStatus() const;

    mutable os::CCriticalSection _statusLock;
    SMostStatus _status;
    /// A state reply asked for a new set-up since `fillStatus` last reported one; a new modem reports it too.
    std::atomic<bool> _setUpAsked{true};
};

/// Type 4 gives `CMostModem::start` (and passes on its failure); any other type throws kernel::Error "Unknown modem
/// type". The second number is not used.
std::unique_ptr<IModem> createModem(int type, int unused);

}  // namespace driver
