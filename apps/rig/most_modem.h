#pragma once
/// A "most-160-8" radio modem for the system's modem driver to talk to, on the far end of its serial line (the other
/// port of a simulated pair) or of its UDP device. It reads the command texts and the 8-byte packets as they come,
/// with no framing: a text starts with "+TS" ("+TSS", "+TSN", "+TSP<d>", "+TS<dd>"), anything else is a packet. It
/// answers "+TSS" 20 ms later with its 15-byte state, keeps the packet mode, power code and channel that the commands
/// set, and hands each packet to the radio: the unit behind the modem hears it on the modem's channel, and what the
/// unit sends on that channel goes to the line. It packs its replies on its own, not with the system's code, so that
/// a fault there cannot cancel out.
///
/// Threads: the modem's task reads the line, answers and calls the radio handler (without the lock held); the test's
/// thread sets the modem's state and reads what it heard. `_lock` guards all of it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/process/task.h"
#include "platform/sync.h"

namespace rig {

using Bytes = std::vector<std::uint8_t>;

class MostModem {
public:
    /// The far end of a serial line: the system's port is paired with this number.
    struct Serial {
        int port;
    };
    /// The far end of the system's UDP device on port number `port` as the master side sets it up by default: the
    /// modem listens on 21000 + port and sends to 20000 + port, on 127.0.0.1.
    struct Udp {
        int port;
    };

    static constexpr double kReplyDelay = 0.02;  ///< s from "+TSS" to the reply
    static constexpr std::uint32_t kSerialNumber = 0x0A1B2C;
    static constexpr std::uint8_t kSoftwareVersion = 0x15;
    static constexpr std::uint8_t kMetreBand = 0x80;

    /// A command text or a packet as it came from the line.
    struct Heard {
        double time;          ///< program s
        std::string command;  ///< empty for a packet
        Bytes packet;
        int channel;  ///< the modem's channel when it came
    };
    /// Packets on the air: each with the modem's channel. Called on the modem's task.
    using Radio = std::function<void(const Bytes& packet, int channel)>;

    explicit MostModem(Serial line);
    explicit MostModem(Udp line);
    ~MostModem();
    MostModem(const MostModem&) = delete;
    MostModem& operator=(const MostModem&) = delete;

    /// Switches the modem on (its task reads the line) or off (it hears nothing and answers nothing).
    /// @return false when the line does not open (its UDP port is in use): the modem stays off
    bool switchOn();
    void switchOff();
    /// A modem that hears the line but answers nothing and sends nothing on the air.
    void setAnswering(bool on);

    void setRadio(Radio radio);
    /// A packet that the unit behind sends on `channel`: to the line when the modem listens on that channel.
    void fromAir(const Bytes& packet, int channel);
    /// Bytes to the line as they stand (parts of packets, stray bytes).
    void toLine(const Bytes& bytes);

    // The modem's own state, as its state reply shows it.
    void setFaults(std::uint8_t faults);
    /// The modem forgets its set-up, as after a power loss: normal mode, power code 1.
    void forgetSetUp();
    /// Someone else tuned the modem.
    void tuneTo(int channel);
    int channel() const;
    int powerCode() const;
    bool isPacketMode() const;

    /// Everything heard so far, oldest first.
    std::vector<Heard> heard() const;
    /// The command texts heard so far, oldest first.
    std::vector<std::string> commands() const;
    /// The packets heard so far, oldest first.
    std::vector<Bytes> packets() const;
    void forget();

    /// The state reply as the modem would send it now.
    Bytes stateReply() const;

private:
    class Line;
    class SerialLine;
    class UdpLine;
    class Reader final : public Task {
    public:
        explicit Reader(MostModem& modem) : Task(0, "MostModemRig"), _modem(modem) {}

    private:
        void body() override { _modem._serve(); }
        MostModem& _modem;
    };

    void _serve();
    /// Takes the commands and packets complete in `pending`; what is left waits for more bytes.
    void _parse(Bytes& pending);
    void _onCommand(const std::string& command);
    void _onPacket(const Bytes& packet);

    std::unique_ptr<Line> _line;
    mutable platform::Mutex _lock{"MostModemRig"};
    bool _answering = true;
    bool _packetMode = false;
    int _powerCode = 1;
    int _channel = 1;
    std::uint8_t _faults = 0;
    std::vector<Heard> _heard;
    Radio _radio;
    Reader _reader{*this};
};

}  // namespace rig
