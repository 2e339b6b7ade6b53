// The dialogue with the VEBR modem: the set-up after an activation or a reset, the measurements between messages,
// the service switches and the M-Link hang watch.
#include <algorithm>
#include <array>
#include <cstdio>

#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/transports/serial_frames.h"
#include "links/vebr/vebr_link.h"

namespace {

namespace vebr = links::vebr;

constexpr double kMeasureInterval = 11.0;     // s between two measurement commands
constexpr double kTransmitterSilence = 16.0;  // s without an own message before the transmitter is keyed
constexpr double kHangSilence = 5 * 60.0;     // s without a data message before equal noise readings mean a hang
constexpr std::array<unsigned, 4> kChannels = {8, 5, 7, 6};  // by the own address modulo 4

}  // namespace

void CVebrLink::queueCommand(std::string_view text) {
    os::Lock lock(_commandLock);
    _pendingCommand = text;
}

void CVebrLink::queueModemCommand(std::size_t index) {
    if (index < kModemCommands.size()) queueCommand(kModemCommands[index]);
}

bool CVebrLink::_setSwitch(std::atomic<bool>& value, bool on) {
    if (value.exchange(on) == on) return false;
    resetModem();
    return true;
}

void CVebrLink::setAdaptive(bool on) {
    _setSwitch(_adaptive, on);
}

void CVebrLink::setProt(bool on) {
    _setSwitch(_prot, on);
}

void CVebrLink::setPrxt(bool on) {
    _setSwitch(_prxt, on);
}

std::string CVebrLink::channelCommand(std::uint16_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "+ch%02u", kChannels[address % kChannels.size()]);
    return text;
}

std::string CVebrLink::adaptiveCommand(std::uint16_t address, bool master) {
    char text[24];
    const unsigned value = address;
    std::snprintf(text, sizeof text, "+num%s%04u%04u%u0", master ? "m" : "s", value, value, value % 2 == 1 ? 1u : 2u);
    return text;
}

std::string CVebrLink::transmitterOnCommand() const {
    // A carrier pattern of the frame length less the carriage return that ends every command.
    const std::size_t pairs = (frameLength() - 6) / 2;
    std::string pattern = {'\x2A', '\x01', '\x01', '\x01'};
    for (std::size_t i = 0; i < pairs; ++i) pattern += "\xFF\x01";
    pattern += '\xFF';
    return pattern;
}

void CVebrLink::_resetModem() {
    _eventFlag = true;  // the trip recorder records every modem reset
    queueModemCommand(kResetCommand);
    counters().add(stateText(vebr::Restarted, true));
    _needReset.reset();
    _initialized.reset();
}

// The step follows the modem's last answer: protocol, then the CQPSK mode, then the channel.
void CVebrLink::_queueSetUpCommand() {
    const int state = _modemState;
    if (state == vebr::ChannelSet || state == vebr::AdaptiveSet) {
        _initialized.set();
        return;
    }
    bool protocolStep = state != vebr::ProtocolConfirmed && state != vebr::ModeConfirmed;
    if (protocolStep && _prot) {
        queueCommand(_prxt ? "+prxt" : "+prot");
        counters().add(stateText(vebr::ProtocolConfirmed, true));
        return;
    }
    if (state != vebr::ModeConfirmed) {
        if (const std::string mode = modeCommand(); !mode.empty()) {
            queueCommand(mode);
            counters().add(links::counterName(true, mode));
            return;
        }
    }
    const auto own = getNetAddress();
    if (_adaptive) {
        queueCommand(adaptiveCommand(own.net.address, own.master == 1));
        counters().add(stateText(vebr::AdaptiveSet, true));
    } else {
        queueCommand(channelCommand(own.net.address));
        counters().add(stateText(vebr::ChannelSet, true));
    }
}

void CVebrLink::_measure(bool testNow) {
    {
        os::Lock lock(_commandLock);
        if (!_pendingCommand.empty()) return;
    }
    if (!testNow || os::timeSince(_commandTime) <= params().period) return;
    if (os::timeSince(_measureTime) <= kMeasureInterval) {
        // Keep-alive: the modem's answer shows that it still works.
        if (os::timeSince(_lastFrameReceiveTime) > params().timeout) {
            queueCommand(kModemCommands[0]);
            counters().add(stateText(vebr::Testing, true));
        }
        return;
    }
    if (_measurePhase == 1 && os::timeSince(_lastCycleSendTime) > kTransmitterSilence) {
        // The ratio needs a transmitter that has been on: the next phase follows without the wait.
        queueCommand(transmitterOnCommand());
        counters().add("[из]вкл прд"_cp);
        _measurePhase = 2;
        return;
    }
    switch (_measurePhase) {
        case 0:
            queueCommand(kModemCommands[0]);
            counters().add(stateText(vebr::Testing, true));
            _measurePhase = 1;
            break;
        case 1:
        case 2:
            queueCommand("+vswr");
            counters().add(stateText(vebr::VswrRead, true));
            _measurePhase = 3;
            break;
        default:
            queueCommand("+rssi");
            counters().add(stateText(vebr::RssiRead, true));
            _measurePhase = 0;
            break;
    }
    _measureTime = os::time();
}

void CVebrLink::checkHang(std::uint32_t value) {
    const auto history = _noiseHistory.toArray();
    const bool same = history.size() == _noiseHistory.capacity() &&
                      std::all_of(history.begin(), history.end(), [&](std::uint32_t v) { return v == value; });
    if (same && os::timeSince(_lastDataReceiveTime) > kHangSilence) {
        ui::play(ui::Sound::Attention);
        ui::message("Внимание!"_cp, "Возможно зависание М-Линк"_cp, 4, 1, 1, 1);
        logs::get(logs::Vebr) << logs::Warn << "Mlink hang detected" << std::endl;
    }
    _noiseHistory.push(value);
}
