// Serial ports on termios devices. Reads poll beside the thread's wake descriptor and the port's interrupt, so that
// `cancel` and `interrupt` end them. Pseudo-terminals stand in for the lines in tests; they refuse some line settings
// (DTR, parity), which only costs those settings.
#include "platform/serial.h"

#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/thread_state.h"

namespace platform::serial {
namespace {

struct PortTable {
    pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
    std::map<int, std::string> paths;
};

PortTable& portTable() {
    static PortTable table;
    return table;
}

bool baudConstant(std::uint32_t baud, speed_t& speed) {
    static const std::pair<std::uint32_t, speed_t> kRates[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& [rate, constant] : kRates) {
        if (rate == baud) {
            speed = constant;
            return true;
        }
    }
    return false;
}

tcflag_t characterSize(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

/// The parity and stop-bit flags of the settings. One and a half stop bits has no termios form; two is the nearest
/// that a receiver expecting 1.5 still reads.
tcflag_t framingFlags(const Settings& settings) {
    tcflag_t flags = 0;
    switch (settings.parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            flags |= PARENB | PARODD;
            break;
        case Parity::Even:
            flags |= PARENB;
            break;
        case Parity::Mark:
            flags |= PARENB | PARODD | CMSPAR;
            break;
        case Parity::Space:
            flags |= PARENB | CMSPAR;
            break;
    }
    if (settings.stopBits != StopBits::One) flags |= CSTOPB;
    return flags;
}

void setModemLine(int fd, int line, bool on) {
    // A pseudo-terminal has no modem lines and refuses; that is no failure of the port.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

void setPortPath(int port, std::string devicePath) {
    PortTable& table = portTable();
    PthreadLock lock(table.guard);
    table.paths[port] = std::move(devicePath);
}

std::string portPath(int port) {
    PortTable& table = portTable();
    PthreadLock lock(table.guard);
    if (const auto found = table.paths.find(port); found != table.paths.end()) return found->second;
    return "/dev/ttyS" + std::to_string(port - 1);
}

/// An open device. Reads and writes may run in two threads; `interrupt` from any.
class PortState {
public:
    PortState(int descriptor, const Settings& portSettings)
        : fd(descriptor), interruptFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), settings(portSettings) {}
    ~PortState() {
        ::close(fd);
        if (interruptFd >= 0) ::close(interruptFd);
    }
    PortState(const PortState&) = delete;
    PortState& operator=(const PortState&) = delete;

    const int fd;
    const int interruptFd;
    const Settings settings;
};

Port::Port() = default;
Port::~Port() {
    close();
}

bool Port::open(int port, const Settings& settings) {
    close();
    const std::string path = portPath(port);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    auto state = std::make_shared<PortState>(fd, settings);

    termios mode{};
    speed_t speed = B9600;
    if (tcgetattr(fd, &mode) != 0 || !baudConstant(settings.baud, speed)) return false;
    cfmakeraw(&mode);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    mode.c_cflag |= CLOCAL | CREAD | characterSize(settings.dataBits);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    cfsetispeed(&mode, speed);
    cfsetospeed(&mode, speed);
    termios framed = mode;
    framed.c_cflag |= framingFlags(settings);
    if (tcsetattr(fd, TCSANOW, &framed) != 0 && tcsetattr(fd, TCSANOW, &mode) != 0) return false;

    setModemLine(fd, TIOCM_DTR, true);
    setModemLine(fd, TIOCM_RTS, true);
    tcflush(fd, TCIOFLUSH);
    _state = std::move(state);
    return true;
}

bool Port::isOpen() const {
    return _state != nullptr;
}

void Port::close() {
    if (!_state) return;
    setModemLine(_state->fd, TIOCM_DTR, false);
    _state.reset();
}

net::IoResult Port::read(void* buffer, std::size_t size, std::int64_t timeoutMs) {
    const auto state = _state;
    if (!state) return {net::IoStatus::Closed, 0};
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    for (;;) {
        const ssize_t n = ::read(state->fd, buffer, size);
        if (n > 0) return {net::IoStatus::Ok, static_cast<std::size_t>(n)};
        if (n < 0 && errno == EINTR) continue;
        // The far end of a pseudo-terminal that went away reads as an error; a real line never does.
        if (n < 0 && errno != EAGAIN) return {errno == EIO ? net::IoStatus::Closed : net::IoStatus::Error, 0};
        if (n == 0 && size == 0) return {net::IoStatus::Ok, 0};
        switch (posix::waitForFd(state->fd, POLLIN, deadline, state->interruptFd)) {
            case posix::FdWait::Ready:
                break;
            case posix::FdWait::Timeout:
                return {net::IoStatus::Timeout, 0};
            case posix::FdWait::Interrupted:
                posix::drainEventFd(state->interruptFd);
                return {net::IoStatus::Closed, 0};
        }
    }
}

std::int64_t Port::write(const void* data, std::size_t size) {
    const auto state = _state;
    if (!state) return -1;
    // As long as the bytes take on the line, and a tenth of a second more.
    const std::uint32_t baud = state->settings.baud == 0 ? 9600 : state->settings.baud;
    const std::int64_t limitMs = 100 + static_cast<std::int64_t>(size) * 10'000 / baud;
    const Deadline deadline = Deadline::afterMs(limitMs);
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(state->fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return done > 0 ? static_cast<std::int64_t>(done) : -1;
        if (posix::waitForFd(state->fd, POLLOUT, deadline, state->interruptFd) != posix::FdWait::Ready) break;
    }
    return static_cast<std::int64_t>(done);
}

void Port::purge() {
    if (_state) tcflush(_state->fd, TCIOFLUSH);
}

void Port::setDtr(bool on) {
    if (_state) setModemLine(_state->fd, TIOCM_DTR, on);
}

void Port::setRts(bool on) {
    if (_state) setModemLine(_state->fd, TIOCM_RTS, on);
}

void Port::interrupt() {
    if (const auto state = _state) posix::signalEventFd(state->interruptFd);
}

}  // namespace platform::serial
