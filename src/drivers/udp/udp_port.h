#pragma once
/// A serial port over UDP: what the port writes goes out as one datagram with exactly those bytes, and the bytes of
/// every datagram from the peer are appended to a receive buffer from which the port reads as from a serial line.
/// The radio and null-modem links between locomotives use it when they open their port with the datagram device.
///
/// A port whose listen port cannot be bound does not open: it sends nothing either, since its partner's answers
/// would reach whoever holds that port, and a second pair on one machine would disturb the first.
///
/// Threads: the socket process ("UDP") receives and appends; the port's user reads, writes, opens and closes (one
/// at a time, under the serial port's own lock). `_lock` guards the receive buffer; the data event hands over.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/layer/cycle_buffer.h"
#include "kernel/process/process.h"
#include "kernel/serial/com_device.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "platform/net.h"

namespace driver {

/// The link's ports and peer, from "driver.ini" keys "sport<n>", "cport<n>" and "saddr<n>"; 0 counts as missing.
struct UdpLinkSetup {
    std::uint16_t sendPort = 0;
    std::uint16_t listenPort = 0;
    std::string peer = "127.0.0.1";

    static constexpr std::uint16_t kMasterSendBase = 21000;
    static constexpr std::uint16_t kSlaveSendBase = 20000;

    /// @param master  this side sends to n + 21000 and listens on n + 20000; the other side the reverse
    static UdpLinkSetup read(int port, bool master);
};

/// This side of a link counts as the master: distributed traction on and this locomotive its master; or
/// distributed traction off and virtual coupling on with this train not the follower; or both off.
bool isUdpMasterSide();

class UdpPort final : public os::IComDevice {
public:
    static constexpr std::int32_t kBufferSize = 20480;
    static constexpr std::size_t kReceiveArea = 65536;
    static constexpr double kReadWait = 0.05;  ///< s, whatever the caller's time-out
    static constexpr std::int64_t kReceiveSliceMs = 200;

    UdpPort();
    ~UdpPort() override;

    /// Reads the link's set-up, binds the listen port and starts the socket process. @return false when the listen
    /// port cannot be bound (see `refusal`): then nothing is received and nothing sent
    bool open(int port, os::CComPortSettings settings) override;
    /// Wakes the receive, joins the socket process, then closes both sockets.
    void close() override;
    /// Waits up to 0.05 s until `count` bytes are there; fewer are taken as they are and EComPortTimeout thrown.
    void read(void* buffer, std::uint32_t count, double timeout) override;
    /// Sends the bytes as one datagram to the peer while the port is open; a failed send is not reported.
    void write(const void* buffer, std::uint32_t count) override;
    void purge() override {}
    int port() const override { return _port; }
    int state() const { return 0; }
    /// After an open that failed: "UDP port <listen port> is in use: another system listens there".
    std::string refusal() const override { return _refusal; }

    const UdpLinkSetup& setup() const { return _setup; }
    /// The bytes of one datagram from the peer (the socket process's handler). @return false when dropped: larger
    /// than the buffer (a failed check), or not fitting beside the unread bytes
    bool onDatagram(const std::uint8_t* bytes, std::size_t size);

private:
    class Receiver final : public LoopProcess {
    public:
        explicit Receiver(UdpPort& owner) : LoopProcess(1, "UDP", 16384), _owner(owner) {}
        ~Receiver() override;

    protected:
        void code() override;

    private:
        UdpPort& _owner;
        std::unique_ptr<std::uint8_t[]> _area;
    };

    UdpLinkSetup _setup;
    std::string _peerAddress;  ///< the peer's address in dotted decimal, empty when it does not resolve; set by open
    int _port = 0;
    std::string _refusal;  ///< set by an open that failed
    platform::net::UdpSocket _sendSocket;
    platform::net::UdpSocket _receiveSocket;
    os::CEvent _data{false, "UdpPort::data"};
    os::CMutex _lock{"UdpPort"};
    CycleBuffer<std::uint8_t, kBufferSize> _buffer;
    std::unique_ptr<Receiver> _receiver;
};

/// Lets the serial ports open a `UdpPort` as their datagram device.
void registerUdpDevice();

}  // namespace driver
