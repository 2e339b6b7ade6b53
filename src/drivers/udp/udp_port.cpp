#include "drivers/udp/udp_port.h"

#include <algorithm>

#include "drivers/layer/driver_ini.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/serial/com_port.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"

namespace driver {
namespace {

std::uint16_t portValue(const std::string& key, std::uint16_t fallback) {
    long number = 0;
    if (!leadingNumber(readIniValue(key), number) || number == 0) return fallback;
    return static_cast<std::uint16_t>(number);
}

}  // namespace

UdpLinkSetup UdpLinkSetup::read(int port, bool master) {
    UdpLinkSetup setup;
    const auto own = static_cast<std::uint16_t>(port);
    const std::uint16_t toMaster = kSlaveSendBase + own;
    const std::uint16_t toSlave = kMasterSendBase + own;
    const std::string n = std::to_string(port);
    setup.sendPort = portValue("sport" + n, master ? toSlave : toMaster);
    setup.listenPort = portValue("cport" + n, master ? toMaster : toSlave);
    const std::string address = readIniValue("saddr" + n);
    if (!address.empty() && address != "0") setup.peer = address;
    return setup;
}

bool isUdpMasterSide() {
    if (!rt::isOff()) return rt::isMaster();
    if (virtrt::virtrtmode()) return !virtrt::virtrtslave();
    return true;
}

UdpPort::UdpPort() = default;

UdpPort::~UdpPort() {
    close();
}

bool UdpPort::open(int port, os::CComPortSettings) {
    close();
    _port = port;
    _refusal.clear();
    _setup = UdpLinkSetup::read(port, isUdpMasterSide());
    // Senders are compared as addresses: "127.000.000.001" or a host name is the sender 127.0.0.1 of a datagram.
    _peerAddress = platform::net::addressOf(_setup.peer);
    if (_peerAddress.empty())
        logs::get(logs::Comm) << logs::Error << "UDP port " << _port << ": the peer " << _setup.peer
                              << " is no address: nothing is received" << std::endl;
    // The partner answers to the listen port: whoever holds it would take the answers, and what this side sent
    // would reach that holder's partner as its own partner's. So a port that cannot listen does not send either.
    if (!_receiveSocket.bind("0.0.0.0", _setup.listenPort)) {
        _refusal = "UDP port " + std::to_string(_setup.listenPort) + " is in use: another system listens there";
        logs::get(logs::Comm) << logs::Error << "UDP port " << _port << ": cannot listen on " << _setup.listenPort
                              << ", it is in use: the port does not open and sends nothing" << std::endl;
        return false;
    }
    _sendSocket.bind("0.0.0.0", 0);
    _receiver = std::make_unique<Receiver>(*this);
    _receiver->start();
    return true;
}

void UdpPort::close() {
    if (!_receiver) return;
    _receiver->stop();
    _receiveSocket.shutdown();  // a receive in progress returns at once
    _receiver->join(-1.0);
    _receiver.reset();
    _receiveSocket.close();
    _sendSocket.close();
}

void UdpPort::write(const void* buffer, std::uint32_t count) {
    if (!_receiver) return;  // not open
    _sendSocket.sendTo(_setup.peer, _setup.sendPort, buffer, count);
}

bool UdpPort::onDatagram(const std::uint8_t* bytes, std::size_t size) {
    os::Lock lock(_lock);
    if (!_buffer.write(bytes, static_cast<std::int32_t>(std::min<std::size_t>(size, kBufferSize + 1)))) {
        logs::get(logs::Comm) << logs::Warn << "UDP port " << _port << ": " << size
                              << " bytes dropped, the reader is behind" << std::endl;
        return false;
    }
    _data.set();
    return true;
}

void UdpPort::read(void* buffer, std::uint32_t count, double) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto wanted = static_cast<std::int32_t>(std::min<std::uint32_t>(count, kBufferSize));
    const double deadline = os::time() + kReadWait;
    for (;;) {
        {
            os::Lock lock(_lock);
            if (_buffer.count() >= wanted) {
                _buffer.read(out, wanted);
                if (_buffer.empty()) _data.reset();
                if (static_cast<std::uint32_t>(wanted) == count) return;
                throw os::EComPortTimeout();
            }
            _data.reset();  // too few: wait for the next datagram
        }
        const double left = deadline - os::time();
        if (left <= 0.0 || !_data.waitFor(left)) {
            os::Lock lock(_lock);
            _buffer.read(out, wanted);  // what is there, as a serial line gives it before its time-out
            throw os::EComPortTimeout();
        }
    }
}

UdpPort::Receiver::~Receiver() {
    if (isRunning()) terminate();
}

void UdpPort::Receiver::code() {
    if (!_area) _area = std::make_unique<std::uint8_t[]>(kReceiveArea);
    std::string from;
    const platform::net::IoResult result =
        _owner._receiveSocket.receiveFrom(_area.get(), kReceiveArea, kReceiveSliceMs, &from, nullptr);
    if (result.status != platform::net::IoStatus::Ok || result.bytes == 0 || from != _owner._peerAddress) return;
    try {
        _owner.onDatagram(_area.get(), result.bytes);
    } catch (...) {
        platform::rethrowIfCancelled();  // a datagram larger than the buffer failed its check: the next one counts
    }
}

void registerUdpDevice() {
    os::setDatagramDeviceFactory([] { return std::make_unique<UdpPort>(); });
}

}  // namespace driver
