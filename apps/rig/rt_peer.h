#pragma once
/// A partner locomotive of distributed traction on a null-modem line, for tests: as the master it sends a syncro
/// frame once a second and, some seconds after it heard the slave, counted frames 0, 1, 2 ... once a second; as a
/// slave it answers each syncro frame with its own until the master confirms its identity, then stays silent until
/// counted frames come, and answers each of those with a counted frame of its own. It packs and reads the frames
/// and the syncro bodies on its own, not with the system's code, so that a fault there cannot cancel out. The bodies
/// of counted frames come from the test.
///
/// The line is a serial port (a null-modem pair) or the datagram link of the unit drivers, on which each datagram
/// carries one frame.
///
/// Threads: the peer's task reads the line and answers; any thread sends raw bytes and reads what was heard.
/// `_lock` guards the record and the state.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kernel/process/task.h"
#include "platform/net.h"
#include "platform/serial.h"
#include "platform/sync.h"

namespace rig {

using Bytes = std::vector<std::uint8_t>;

/// A locomotive's identity as the handshake carries it.
struct LocoId {
    std::uint8_t series = 5;
    std::uint16_t model = 0;
    std::uint32_t number = 0;
    std::uint8_t sections = 1;

    friend bool operator==(const LocoId&, const LocoId&) = default;
};

/// The record that both sides exchange while they look for each other.
struct Syncro {
    bool emcy = false;
    LocoId own;
    int version = 10;
    int type = 0;
    int cmd = 0;  ///< 1: `confirmed` holds the identity of the partner whose record this one confirms
    LocoId confirmed;
};
/// The 12-byte body, bit by bit from the lowest bit of the first byte.
Bytes syncroBody(const Syncro& record);
Syncro readSyncro(const Bytes& body);

/// CRC-16/MODBUS, the rig's own: reflected 0xA001 from 0xFFFF, bit by bit.
std::uint16_t modbusCrc(const std::uint8_t* bytes, std::size_t length);
/// A message frame of the line: 0x9B, kind 0, length, address field, counter (0xFD for a syncro frame), body,
/// checksum low byte first.
Bytes nullModemFrame(std::uint16_t address, std::uint8_t sourceKind, std::uint8_t destinationKind, std::uint8_t counter,
                     const Bytes& body);

/// After a read that found the line closed or failed, which answers at once, the rig's readers rest a little: a line
/// taken by another opener must not spin their task, which would then never reach a wait and see its cancel.
void restAfterFailedRead(platform::net::IoStatus status);

class NullModemPeer final : public Task {
public:
    enum class Role { Master, Slave };
    /// A frame from the system as the peer read it.
    struct Heard {
        double time = 0.0;  ///< program seconds of its last byte
        Bytes frame;        ///< the whole frame, checksum included
        bool crcGood = false;
        std::uint8_t kind() const { return frame.size() > 1 ? frame[1] : 0; }
        std::uint8_t counter() const { return frame.size() > 6 ? frame[6] : 0; }
        Bytes body() const { return frame.size() > 9 ? Bytes(frame.begin() + 7, frame.end() - 2) : Bytes{}; }
    };
    /// The body of the peer's counted frame with that counter.
    using BodyMaker = std::function<Bytes(std::uint8_t counter)>;

    /// @param port  the serial port number of the peer's end of the line
    NullModemPeer(int port, Role role, LocoId id, std::uint16_t address);
    /// On datagrams to and from 127.0.0.1. @param listenPort, sendPort  the peer's own and the system's UDP ports
    NullModemPeer(std::uint16_t listenPort, std::uint16_t sendPort, Role role, LocoId id, std::uint16_t address);
    ~NullModemPeer() override;

    /// Opens the line, then starts the task. A line that does not open (a serial port unpaired or taken, a UDP port
    /// in use) leaves the peer off: `isRunning` tells the caller.
    void startTask() override;

    void setBody(BodyMaker body);
    /// The master switches to counted frames this long after it first heard the slave, s.
    void setSwitchDelay(double seconds);
    /// The slave answers a counted frame this long after it, s.
    void setReplyDelay(double seconds);
    /// The kind of pairing the syncro records announce: 0 distributed traction (the default), 1 virtual coupling.
    void setCouplingKind(int kind);
    /// Stops answering (and, as the master, sending) until `resume`.
    void mute();
    void resume();

    /// Bytes to the system as they stand, for broken frames.
    void sendRaw(const Bytes& bytes);
    std::vector<Heard> heard() const;
    /// Waits until the peer has read `count` frames in all. @param seconds program seconds
    bool waitForFrames(std::size_t count, double seconds);
    /// The slave has seen its identity confirmed; the master has sent its first counted frame.
    bool isWorking() const;

protected:
    void body() override;

private:
    bool _openLine();
    /// Reads up to `count` bytes, waiting at most `ms` for the first. @return the number read
    std::size_t _read(std::uint8_t* into, std::size_t count, std::int64_t ms);
    std::optional<Heard> _readFrame();
    void _onFrame(const Heard& frame);
    void _sendSyncro(const std::optional<LocoId>& confirm);
    void _sendCounted();
    void _write(const Bytes& bytes);

    const Role _role;
    const LocoId _id;
    const std::uint16_t _address;
    const int _portNumber;  ///< 0 on datagrams
    const std::uint16_t _listenPort = 0, _sendPort = 0;
    platform::serial::Port _port;
    platform::net::UdpSocket _socket;
    bool _bound = false;                  ///< the socket listens; the owner's, set before the task starts
    std::vector<std::uint8_t> _datagram;  ///< what is left of the last datagram; the task's own

    mutable platform::Mutex _lock{"rig.rtPeer"};
    std::vector<Heard> _heard;
    BodyMaker _body;
    double _switchDelay = 2.5;  // s
    double _replyDelay = 0.1;   // s
    int _couplingKind = 0;
    bool _muted = false;
    bool _working = false;
    std::optional<LocoId> _partner;
    double _partnerFirstHeard = 0.0;
    std::uint8_t _counter = 0;
};

}  // namespace rig
