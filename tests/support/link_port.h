#pragma once
/// The port number of a UDP link for a system that a test runs on real time, beside other tests and other build
/// trees on the same machine. A link with port number n listens on 20000 + n or 21000 + n (`driver::UdpLinkSetup`);
/// two systems that got one number would hear each other's partners. A number is held from its choice until its
/// object goes: a lock on its byte of /tmp/kelvo-link-ports.lock, the one file of every run on the machine, shared
/// with the processes forked meanwhile, keeps every other holder off it, and both of its ports are free when it is
/// chosen. Where that file cannot be opened for writing (another user's, not left open to all), the free ports
/// alone decide.
/// Used by the thread that runs the test.
namespace kelvo::test {

class LinkPortNumber {
public:
    /// The first number in 100..899, from one chosen by the process id on, that nobody holds and whose ports are
    /// free. @throws std::runtime_error when there is none
    LinkPortNumber();
    ~LinkPortNumber();
    LinkPortNumber(const LinkPortNumber&) = delete;
    LinkPortNumber& operator=(const LinkPortNumber&) = delete;

    int value() const { return _number; }

private:
    int _number = 0;
    int _lockFile = -1;
};

}  // namespace kelvo::test
