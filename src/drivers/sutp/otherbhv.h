#pragma once
/// The tail brake unit of the kind "СУТП", reached over a "most-160-8" radio modem: the device that polls the unit's
/// status, sends it the brake, release and running-position commands, moves it to another radio channel, reads its
/// versions and supply voltages and builds its status page, all with one 8-byte request frame and its 8-byte answer.
///
/// The frame: byte 0 the system address 0x01, bytes 1-2 the unit address (high byte first), byte 3 the message type,
/// bytes 4-6 three data bytes, byte 7 the checksum (the 8-bit sum of bytes 0-6, plus 2). The locomotive always asks
/// and the unit answers; a request of type 1 to 12 is answered by the next type, a command (32, 44, 45) by type + 16.
///
/// Threads: every exchange runs on the device's thread ("sutpProcess"), except the running position, which the
/// screens may ask for from theirs: `_exchangeLock` keeps two exchanges apart, so that one never takes the other's
/// answer out of the modem. The unit's reported values, the latches of the trip record and the versions are under the
/// base's `dataLock`, the supply voltages and failure flags under `_voltageLock`; the two are never held together, and
/// no lock of the device is held while the listeners are told of a new valve state.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "drivers/bhv/bhv_device.h"
#include "drivers/radio_modem/modem.h"
#include "kernel/sync/critical_section.h"

namespace driver::bhv {

class otherbhv final : public BhvDevice {
public:
    using Frame = std::array<std::uint8_t, 8>;

    /// The message types of the frame.
    enum MessageType : std::uint8_t {
        GetModemParameter = 1,  ///< "G_M_PARAM"
        ModemParameter = 2,     ///< "AN_M_PARAM"
        GetUnitParameter = 3,   ///< "G_BHV_PARAM"
        UnitParameter = 4,      ///< "AN_BHV_PARAM"
        SetModemParameter = 5,  ///< "S_M_PARAM": the unit's radio channel
        ModemParameterSet = 6,  ///< "AC_M_PARAM"
        SetUnitParameter = 7,   ///< "S_BHV_PARAM", never sent
        UnitParameterSet = 8,   ///< "AC_BHV_PARAM"
        GetStatus = 9,          ///< "GET_STATUS", with the time word
        Status = 10,            ///< "ANS_STATUS"
        GetFullStatus = 11,     ///< "GET_STATUSN", with the date and the locomotive number
        FullStatus = 12,        ///< "ANS_STATUSN"
        ServiceBrake = 32,      ///< "EXEC_TORM"
        EmergencyBrake = 44,    ///< "EXEC_EXTR"
        ReleaseBrake = 45,      ///< "EXEC_REL"
        ServiceBrakeDone = 48,  ///< "A_EXEC_TORM"
        EmergencyDone = 60,     ///< "A_EXEC_EXTR"
        ReleaseDone = 61,       ///< "A_EXEC_REL"
        UnitError = 222,        ///< "ANS_ERROR"
    };

    static constexpr std::uint8_t kSystemAddress = 0x01;
    static constexpr double kAnswerTimeout = 0.9;  ///< s, for every request

    /// The checksum byte of bytes 0-6.
    static std::uint8_t checksum(const Frame& frame);
    /// The name of a message type; a type without one is named by the character of its code.
    static std::string messageName(std::uint8_t type);
    static bool isRequest(std::uint8_t type);
    /// The 24-bit time word of "GET_STATUS": day (bits 19-23), hour (14-18), minute (8-13), second (2-7) and the
    /// quarter of the second (0-1).
    static std::uint32_t timeWord(int day, int hour, int minute, int second, int millisecond);

    /// Takes the modem, which it stops on `stop` and frees with itself.
    explicit otherbhv(std::unique_ptr<IModem> modem);
    ~otherbhv() override;

    /// Ends the process, then stops the modem.
    void stop() override;
    std::string kindName() const override;
    bool initialize() override;
    BhvExchangeResult requestStatus() override;
    BhvTimings getTimings() const override { return {1.0, 1.0, 1.2, 1.0, 1.2, 0.7}; }
    /// The modem's problem while the unit does not answer, else the base's text.
    std::string stateText() const override;
    int valveCode() const override;
    std::string valveTextFull() const override;
    std::string valveText() const override;
    std::string valveLetter() const override;
    bool isBraking() const override;
    std::string voltageText() const override;
    std::string voltageBar() const override;
    void fillRecord(std::span<std::uint8_t> record) override;
    bool queryFullStatus() override;
    int getChannel() const override { return _modem->channel(); }
    std::pair<int, int> getChannelRange() const override { return {kLowestChannel, kHighestChannel}; }
    void setAddress(int address) override;
    bool setChannel(int channel, bool announce) override;
    void restartStatus() override;
    bool setPoezdnoe() override;
    std::pair<double, double> getBrakePressureRange() const override;
    BhvExchangeResult brakeCommand(int kind, double pressure) override;
    void onAutoReset() override {}

    /// Reads the supply voltages and failure flags. @return whether the unit answered
    bool requestVoltages();
    /// Pa: the reference of a brake step, the last reported pressure while released, else the tail's charge pressure.
    double brakeReference() const;
    /// Takes the three status bytes of an answer into the device.
    void processStatus(std::uint8_t s1, std::uint8_t s2, std::uint8_t s3);

    // The frame level.
    /// Sends one request frame to the current unit address, without waiting.
    void sendFrame(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3);
    /// One request and its answer, whose data bytes go to `answer` when given. @return whether it came in time
    bool exchange(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3, std::uint8_t answerType,
                  double timeout, std::array<std::uint8_t, 3>* answer = nullptr);
    /// `exchange` up to `tries` times; it gives up early when the device stops.
    bool exchangeRepeated(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3, std::uint8_t answerType,
                          double timeout, int tries, std::array<std::uint8_t, 3>* answer = nullptr);
    /// Classifies, logs and counts one received frame. @param unsolicited  taken before the request was sent
    /// @param otherAnswer  received while waiting, and not the awaited answer
    void parseFrame(const Frame& frame, bool unsolicited, bool otherAnswer);

private:
    static constexpr int kLowestChannel = 1, kHighestChannel = 16;

    /// Whether bytes 1 and 2 carry the current unit address.
    bool _isOwnAddress(const Frame& frame) const;
    /// An answered command: the unit's new state, `released` and the log line of the mode.
    void _commandAnswered(bool released, const std::array<std::uint8_t, 3>& status);

    std::unique_ptr<IModem> _modem;
    os::CCriticalSection _exchangeLock;

    // Under the base's `dataLock`.
    int _voltageBand = 0;
    bool _lastBandZero = true;
    int _valveState = 0;
    double _chamberPressure = 0.0;  ///< Pa
    bool _released = true;
    bool _poezdnoeSent = false;  ///< latch of the trip record
    int _brakeStep = -1;         ///< the last brake step sent, 1000 Pa
    int _debugCode = 0;
    bool _fullStatusSent = false;       ///< latch of the trip record
    bool _shortStatusAnswered = false;  ///< latch of the trip record
    int _swVersion = 0;
    int _swDay = 0, _swMonth = 0, _swYear = 0;  ///< the software date, year less 2000
    int _modemVersion = 0;

    // Under `_voltageLock`.
    mutable os::CCriticalSection _voltageLock;
    int _voltageCode = 0;
    bool _failBrakeLineSensor = false;
    bool _failChamberSensor = false;
    bool _failServiceValve = false;
    bool _failEmergencyValve = false;
    double _rxVoltage = 0.0;  ///< V while receiving
    double _txVoltage = 0.0;  ///< V while transmitting
    bool _voltagesFresh = false;

    // The device's thread only.
    double _nextVoltageRequest;  ///< program s
    int _shortStatusCountdown = 0;
};

}  // namespace driver::bhv
