#include "support/link_port.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drivers/udp/udp_port.h"

namespace kelvo::test {

namespace {

constexpr int kFirstNumber = 100;
constexpr int kNumbers = 800;

/// Takes (`F_WRLCK`) or gives up (`F_UNLCK`) the byte of `number` for the open file, not the process: a fork shares
/// the lock, and another holder in this process is no owner of it. @return false when another holds it
bool setLock(int file, int number, short type) {
    struct flock byte {};
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = number;
    byte.l_len = 1;
    return ::fcntl(file, F_OFD_SETLK, &byte) == 0;
}

/// Whether a datagram socket can have the port now: without address reuse, a port that any socket holds is refused.
bool isFree(int port) {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

bool hasFreePorts(int number) {
    return isFree(driver::UdpLinkSetup::kSlaveSendBase + number) &&
           isFree(driver::UdpLinkSetup::kMasterSendBase + number);
}

/// The one lock file of every run on the machine, whatever temporary folder a test program gives its own tests.
constexpr const char* kLockPath = "/tmp/kelvo-link-ports.lock";

/// @return the lock file open for writing, or -1 when it cannot be (another user's, not left open to all)
int openLockFile() {
    // An existing file is opened without O_CREAT: in a sticky /tmp that may be refused for another user's file.
    const int file = ::open(kLockPath, O_RDWR | O_CLOEXEC);
    if (file >= 0 || errno != ENOENT) return file;
    const int made = ::open(kLockPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0) return errno == EEXIST ? ::open(kLockPath, O_RDWR | O_CLOEXEC) : -1;  // another run made it first
    ::fchmod(made, 0666);  // past the umask, so that every user's runs can lock it
    return made;
}

}  // namespace

LinkPortNumber::LinkPortNumber() : _lockFile(openLockFile()) {
    const int start = static_cast<int>(::getpid() % kNumbers);
    for (int i = 0; i < kNumbers; ++i) {
        const int number = kFirstNumber + (start + i) % kNumbers;
        if (_lockFile >= 0 && !setLock(_lockFile, number, F_WRLCK)) continue;
        if (hasFreePorts(number)) {
            _number = number;
            return;
        }
        if (_lockFile >= 0) setLock(_lockFile, number, F_UNLCK);
    }
    if (_lockFile >= 0) ::close(_lockFile);
    throw std::runtime_error("no link port number is free");
}

LinkPortNumber::~LinkPortNumber() {
    if (_lockFile >= 0) ::close(_lockFile);
}

}  // namespace kelvo::test
