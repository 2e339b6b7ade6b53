#pragma once
/// Two SULR radio modems and the air between them, for tests: each modem sits on a serial port of its own computer.
/// A data frame (kind 1) from one computer reaches the other computer as received data (kind 2) with a new
/// checksum; the test (kind 3), KDG pause (kind 5) and range (kind 6) commands are answered to the computer that
/// sent them with a frame of the same kind. The modems pack and read frames on their own, not with the system's
/// code. The air can be cut.
///
/// Threads: one task per modem reads its computer's port and writes to both; any thread cuts the air and reads the
/// record. `_lock` guards the record and the switch.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/process/task.h"
#include "platform/serial.h"
#include "platform/sync.h"

namespace rig {

class SulrAir {
public:
    /// A frame that a computer gave its modem.
    struct Heard {
        double time = 0.0;  ///< program seconds
        int modem = 0;      ///< 0 or 1
        std::vector<std::uint8_t> frame;
    };

    /// @param portA, portB  the modems' ends of the two computers' serial lines
    SulrAir(int portA, int portB);
    ~SulrAir();
    /// Opens both modems' lines and starts their tasks. @return false when a line does not open (its port unpaired or
    /// taken): that modem stays off
    bool start();
    /// Nothing passes over the air while cut; the modems still answer their commands.
    void cut(bool on);
    std::vector<Heard> heard() const;

private:
    class Modem;
    void _fromComputer(int modem, const std::vector<std::uint8_t>& frame);

    mutable platform::Mutex _lock{"rig.sulrAir"};
    std::vector<Heard> _heard;
    bool _cut = false;
    std::array<std::unique_ptr<Modem>, 2> _modems;
};

}  // namespace rig
