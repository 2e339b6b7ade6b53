#pragma once
/// The two transmitters of the control system's display picture: `GuiVora_FigTrans` carries the figures (profile,
/// grid, speed curves, limits, objects, averaged profile) as numbered 8-byte frames, one TPDO per figure, and
/// `scrDataSender` packs the short data records of the picture's text and symbol areas, one TPDO per record. The
/// display unit on the other side relies on every byte of these layouts.
///
/// The driver layer builds one of each on its main link, initialises their TPDOs and registers them; before that
/// the accessors answer null. Threads: the figure supplier's task calls the figure transmitter, whose mutex keeps
/// the frames of one figure together; the text supplier's task is the only caller of the data sender, which takes
/// no lock.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "kernel/sync/mutex.h"

namespace canopen {
class ICanopen;
}

namespace ui {

class IGuiVora_FigTrans {
public:
    virtual ~IGuiVora_FigTrans() = default;
    /// Sends `length` bytes of figure `id` (0..10) as frames numbered from 0, 1 ms apart.
    virtual void sendFigure(int id, const std::uint8_t* data, int length) = 0;
    /// @param speed   km/h, the operating speed limit
    /// @param length  m, the train's length
    virtual void sendOperVlim(std::uint8_t speed, std::uint16_t length) = 0;
    /// false before the figures of one supplier step, true after the last of them.
    virtual void sendFigRefresh(bool done, int unused) = 0;
};

class GuiVora_FigTrans final : public IGuiVora_FigTrans {
public:
    using Frame = std::array<std::uint8_t, 8>;
    static constexpr int kFigures = 11;
    static constexpr double kFramePause = 0.001;  ///< s after each frame

    explicit GuiVora_FigTrans(canopen::ICanopen& link);

    static void setInstance(IGuiVora_FigTrans* transmitter);
    static IGuiVora_FigTrans* instance();

    /// Binds every TPDO and checks its length against the dictionary; throws "UserTpdoIndex invalid size".
    void initPdos();
    void sendFigure(int id, const std::uint8_t* data, int length) override;
    void sendOperVlim(std::uint8_t speed, std::uint16_t length) override;
    void sendFigRefresh(bool done, int unused) override;

private:
    std::vector<std::unique_ptr<canopen::CUserTpdo<Frame>>> _figures;
    canopen::CUserTpdo<std::array<std::uint8_t, 3>> _operVlim;
    canopen::CUserTpdo<std::array<std::uint8_t, 2>> _figRefresh;
    os::CMutex _lock{"GuiVora_FigTrans::mxSynchro"};
};

class IscrDataSender {
public:
    virtual ~IscrDataSender() = default;
    virtual void sendCoordinate(std::uint16_t km, std::uint8_t pk, std::uint8_t gradient) = 0;
    virtual void sendSpeedAndAccel(std::uint8_t target, std::uint16_t speed, std::uint16_t accel) = 0;
    virtual void sendSpeedLimit(std::uint16_t km, std::uint8_t pk, std::uint8_t speed) = 0;
    virtual void sendCircuitState(std::uint8_t a, std::uint8_t b, std::uint8_t c, const std::uint8_t* text) = 0;
    virtual void sendOperationString(const std::uint8_t* text, int length) = 0;
    /// Record 1 of the timetable lines when `first`, record 2 otherwise.
    virtual void sendTextLine(const std::uint8_t* text, int length, bool first) = 0;
    virtual void sendSautData(std::uint16_t distance, std::uint8_t allowed, std::uint8_t flags) = 0;
    virtual void sendBBlocksATrain(const std::uint8_t* codes, std::uint8_t speed, std::uint16_t distance) = 0;
    /// Sends only with at least 11 codes.
    virtual void sendControlIcons(const std::uint8_t* codes, int count) = 0;
    virtual void sendStoppingData(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t e,
                                  std::uint8_t f, std::uint8_t g) = 0;
    virtual void sendPressures(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) = 0;
    virtual void sendBHVState(const std::uint8_t* data, int length) = 0;
    virtual void sendForce(std::uint32_t force) = 0;
    virtual void sendForceAndPressRLoco(std::uint16_t a, std::uint16_t b, std::uint32_t force) = 0;
    /// 12 values of four bits.
    virtual void sendCurrentsChart(const std::uint8_t* bars) = 0;
    virtual void sendWheelsSpeedChart(const std::uint8_t* bars) = 0;
    virtual void sendSIMState(int level, int flag1, int flag2, int registration) = 0;
};

class scrDataSender : public IscrDataSender {
public:
    using Frame = std::array<std::uint8_t, 8>;

    explicit scrDataSender(canopen::ICanopen& link);

    static void setInstance(IscrDataSender* sender);
    static IscrDataSender* instance();

    /// Binds every TPDO and checks its length against the dictionary; throws "UserTpdoIndex invalid size".
    virtual void initPdos();

    void sendCoordinate(std::uint16_t km, std::uint8_t pk, std::uint8_t gradient) override;
    void sendSpeedAndAccel(std::uint8_t target, std::uint16_t speed, std::uint16_t accel) override;
    void sendSpeedLimit(std::uint16_t km, std::uint8_t pk, std::uint8_t speed) override;
    void sendCircuitState(std::uint8_t a, std::uint8_t b, std::uint8_t c, const std::uint8_t* text) override;
    void sendOperationString(const std::uint8_t* text, int length) override;
    void sendSautData(std::uint16_t distance, std::uint8_t allowed, std::uint8_t flags) override;
    void sendBBlocksATrain(const std::uint8_t* codes, std::uint8_t speed, std::uint16_t distance) override;
    void sendControlIcons(const std::uint8_t* codes, int count) override;
    void sendStoppingData(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t e,
                          std::uint8_t f, std::uint8_t g) override;
    void sendPressures(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) override;
    void sendBHVState(const std::uint8_t* data, int length) override;
    void sendForce(std::uint32_t force) override;
    void sendForceAndPressRLoco(std::uint16_t a, std::uint16_t b, std::uint32_t force) override;
    void sendCurrentsChart(const std::uint8_t* bars) override;
    void sendWheelsSpeedChart(const std::uint8_t* bars) override;
    void sendSIMState(int level, int flag1, int flag2, int registration) override;

protected:
    /// Frames of 7 bytes each behind the frame number; after the text the last frame keeps the previous frame's
    /// bytes, or zeros when `zeroTail`.
    static void _sendFramed(canopen::CUserTpdo<Frame>& tpdo, const std::uint8_t* text, int length, bool zeroTail);

private:
    template <std::size_t N>
    using Tpdo = canopen::CUserTpdo<std::array<std::uint8_t, N>>;

    Tpdo<4> _coordinate;
    Tpdo<5> _speedAndAccel;
    Tpdo<4> _speedLimit;
    Tpdo<8> _circuitState;
    Tpdo<8> _operationString;
    Tpdo<4> _sautData;
    Tpdo<8> _blocksAhead;
    Tpdo<8> _controlIcons;
    Tpdo<7> _stoppingData;
    Tpdo<8> _pressures;
    Tpdo<8> _bhvState;
    Tpdo<4> _force;
    Tpdo<8> _forceAndPressRLoco;
    Tpdo<8> _currentsChart;
    Tpdo<8> _wheelsSpeedChart;
    Tpdo<2> _simState;
};

class scrDataSenderEx final : public scrDataSender {
public:
    explicit scrDataSenderEx(canopen::ICanopen& link);
    void initPdos() override;
    void sendTextLine(const std::uint8_t* text, int length, bool first) override;

private:
    canopen::CUserTpdo<Frame> _textLine1;
    canopen::CUserTpdo<Frame> _textLine2;
};

}  // namespace ui
