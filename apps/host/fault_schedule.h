#pragma once
/// The faults of one trip of the fault campaign, drawn from its seed: which fault comes when, on the trip's own clock
/// (program seconds of automatic driving since the trip's first start, added up over the restarts). The same seed
/// gives the same schedule on any machine: the draws use a generator of our own and integer arithmetic, never a
/// standard distribution, whose results the standard leaves to each library. No state; any thread.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "facades/ui.h"

namespace host::faults {

enum class Kind {
    PowerCut,    ///< the process is killed and started again on the same home
    DriverKey,   ///< a key pressed at random
    ClockScale,  ///< the program clock runs at another scale for a while
    ClockStop,   ///< the program clock stops for a while and resumes
    UnitSilent,  ///< the locomotive's control system falls silent for a while (the control devices disconnected)
    // On the simulated locomotive's CAN links only:
    CanUnitSilent,    ///< a unit stops sending and answering for a while
    CanUnitLate,      ///< what a unit sends comes late for a while
    CanReconnect,     ///< the gateway closes the system's CAN-over-TCP connection; the system opens it again
    CanFramesLost,    ///< frames to the system are lost on the way
    CanFrameChanged,  ///< a frame to the system comes with a data byte changed
    CanModemGarbage,  ///< frames of random bytes on the ground modem's identifiers, as from a modem gone wrong
    // On the train's tail unit (a trip with one) only:
    TailModemGarbage,  ///< frames of random bytes from the tail unit's radio modem to the system's modem port
    // Between two systems on one clock only:
    LinkCut,    ///< nothing that a system sends reaches the other for a while
    LinkLoss,   ///< each datagram is lost with a chance for a while
    LinkDelay,  ///< each datagram arrives late for a while
    // Of the storage, drawn from a stream of their own so that the faults above stay what each seed gave before:
    DiskFull,          ///< every write of a file fails for a while
    FileWriteFails,    ///< the writes of one file fail for a while
    FileReadFails,     ///< one file that the start reads cannot be read at the start after a power cut
    StartFileDamaged,  ///< one file that the start reads is cut short or overwritten, just before a power cut
    // Drawn from a stream of the seed of their own, after the kinds above:
    LinkCorrupt,         ///< between two systems: each datagram has one byte changed with a chance for a while
    LinkDuplicate,       ///< ... each datagram comes twice with a chance
    LinkReorder,         ///< ... each datagram is held back with a chance, and those after it overtake it
    TailModemTruncated,  ///< frames from the tail unit's radio modem cut short, as from a modem that loses bytes
    TimeJump,            ///< the time of day set anew, as the master's or the ground's time synchronisation sets it
};

/// How a start file is damaged.
enum class Damage { CutShort, Garbage };

/// How a time jump sets the time of day.
enum class Jump { Back, Forward, AcrossMidnight };

/// Which system's datagrams a fault of the link between two systems takes: both ways, or one.
enum class Sender { Both, First, Second };

/// The units of the simulated locomotive that a CAN fault silences or slows down.
enum class CanUnit { ControlSystem, BrakeUnit, PressureUnits, Klub, Cartridge, CabUnit };

struct Fault {
    double at = 0.0;  ///< s on the trip's clock
    Kind kind = Kind::DriverKey;
    ui::Key key = ui::Key::Enter;  ///< DriverKey
    double scale = 1.0;            ///< ClockScale: program seconds per real second while it lasts
    double duration = 0.0;         ///< ClockScale, UnitSilent: program s; ClockStop: simulated real s
    bool atFileWrite = false;      ///< PowerCut: at the next write of a file that must survive, not between steps
    CanUnit unit = CanUnit::ControlSystem;  ///< CanUnitSilent, CanUnitLate
    double delay = 0.0;                     ///< CanUnitLate: s each frame comes late
    int frames = 0;                         ///< CanFramesLost, CanModemGarbage
    int byte = 0;                           ///< CanFrameChanged: the data byte (modulo the frame's length) ...
    int mask = 0;                           ///< ... and the bits changed in it, 1..255
    std::uint64_t garbage = 0;              ///< CanModemGarbage, TailModemGarbage: the seed of the frames' bytes
    Sender sender = Sender::Both;           ///< LinkCut, LinkLoss, LinkDelay (`duration` too, and `delay`)
    double lossPercent = 0.0;               ///< LinkLoss; LinkCorrupt, LinkDuplicate, LinkReorder: their chance
    std::string file;                       ///< FileWriteFails, FileReadFails, StartFileDamaged: its name
    Damage damage = Damage::CutShort;       ///< StartFileDamaged (`garbage` seeds the bytes)
    Jump jump = Jump::Back;                 ///< TimeJump ...
    double shift = 0.0;                     ///< ... s it moves the time of day (AcrossMidnight: s before midnight)
};

/// Whether the fault is one of the storage.
bool isStorageFault(const Fault& fault);
/// Where a start file lies, from the program folder: "../data/Train.dat", "antizavis", "../langs/lang_19h.txt".
std::string startFilePath(std::string_view name);

/// Whether the fault is one of the CAN links: a trip with one runs on the simulated locomotive, not on the stand.
bool isCanFault(const Fault& fault);
/// Whether the trip runs on the simulated locomotive.
bool onLocomotive(const std::vector<Fault>& faults);

/// s of the trip's clock over which the faults are spread: the first half hour of automatic driving, so that a
/// short trip meets them as well as the whole demo trip does.
constexpr double kHorizon = 1800.0;
/// At most this many faults a trip; at least one.
constexpr int kMostFaults = 8;

/// A small generator with a fixed sequence for every seed (split-mix): the schedule must not change with the
/// standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : _state(seed) {}
    std::uint64_t next();
    /// An integer in [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high);
    /// A time in [low, high] s, in whole tenths of a second.
    double tenths(double low, double high);

private:
    std::uint64_t _state;
};

/// Whether the fault is one of the link between two systems.
bool isLinkFault(const Fault& fault);

/// The index of the first storage fault of a schedule: they follow all the others, in the order they come, so
/// that the others keep the numbers they had before the storage faults came; the size when there is none.
std::size_t storageFaultsFrom(const std::vector<Fault>& faults);

/// The faults of a seed, in the order they come, then its storage faults in the order they come. A trip with the
/// train's tail unit (on the simulated locomotive) also draws the garbage from the tail unit's modem, last, so that the
/// seed's other faults stay. The kinds that came later (a time jump; frames of the tail unit's modem cut short)
/// come from a stream of their own, and the storage faults from another.
std::vector<Fault> drawSchedule(std::uint64_t seed, bool tailUnit = false);
/// The faults of a seed for a trip of two systems on one clock: the link between them cut, lossy or delayed, at
/// most `kMostLinkFaults` times; from a stream of their own, datagrams changed, duplicated or reordered and a jump
/// of the second system's time of day. The systems' other faults (power cuts, keys, clocks, CAN) are each system's
/// own and are met in the trips of one.
std::vector<Fault> drawLinkSchedule(std::uint64_t seed);
constexpr int kMostLinkFaults = 4;

/// "key enter", "clock scale 5 for 120 s", "storage: the disk full for 60.0 s", "storage: the writes of antizavis
/// fail for 60.0 s", "storage: Train.dat unreadable at the start", "storage: Train.dat cut short before the
/// start", "clock stop for 12.5 s", "power cut at the next file write", "control
/// system silent for 30 s", "CAN: the brake unit silent for 12.5 s", "CAN: the KLUB-U late by 1.5 s for 20.0 s",
/// "CAN: the connection closed", "CAN: 3 frames lost", "CAN: a frame's byte 2 changed by 0x5a", "CAN: 7 garbage
/// frames from the ground modem", "7 garbage frames from the tail unit's modem", "link: cut both ways for 40.0 s",
/// "link: 35% lost from the first system for 120.0 s", "link: 1.5 s late from the second system for 60.0 s",
/// "link: 20% changed both ways for 60.0 s", "link: 20% twice ...", "link: 20% out of order ...", "5 frames from the
/// tail unit's modem cut short", "time of day back by 1234 s", "time of day forward by 60 s", "time of day set to
/// 120 s before midnight".
std::string describe(const Fault& fault);
/// The kind's short name, for the campaign's totals: "power cut", "key", "CAN unit late", "link loss".
std::string_view kindName(Kind kind);
/// One line a fault: "  3 at 1234.5 s: key enter".
void printSchedule(std::ostream& out, const std::vector<Fault>& faults);

}  // namespace host::faults
