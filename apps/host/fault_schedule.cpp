#include "host/fault_schedule.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "host/keys.h"

namespace host::faults {
namespace {

/// The scales a clock fault chooses from: slower and faster than real time, and far faster, as a stand runs.
constexpr std::array kScales = {0.5, 2.0, 5.0, 10.0, 20.0};
constexpr double kScaleLongest = 300.0;  // program s
constexpr double kStopLongest = 60.0;    // s
constexpr double kSilentLongest = 60.0;  // program s
constexpr double kShortest = 1.0;        // s, of each
constexpr double kLateLeast = 0.2;       // s
constexpr double kLateMost = 3.0;        // s
constexpr int kMostFramesLost = 20;
constexpr int kMostCanFaults = 3;
constexpr int kMostGarbageFrames = 50;
/// One trip in this many runs on the simulated locomotive with CAN faults.
constexpr int kLocomotiveTrips = 3;
constexpr std::array kUnitNames = {"the control system", "the brake unit",     "the pressure units",
                                   "the KLUB-U",         "the cartridge unit", "the cab unit"};
/// The link between two systems: cuts on both sides of the 120 s after which a lost partner alarms, losses of a
/// tenth to nine tenths, delays up to twice the communicators' period.
constexpr double kLinkLongest = 300.0;  // program s
constexpr int kLeastLossPercent = 10;
constexpr int kMostLossPercent = 90;
constexpr double kLinkLateMost = 2.0;  // s
constexpr std::array kSenderNames = {"both ways", "from the first system", "from the second system"};
/// A trip takes at most this many power cuts: each costs a restart and the driver's way back to driving.
constexpr int kMostPowerCuts = 2;
/// The stream of the kinds that came after the first ones: the seed's own draws above stay as they were.
constexpr std::uint64_t kLaterKinds = 0x6c61746572000001ULL;
/// One trip in this many meets a jump of its time of day, of up to an hour, or to up to 5 minutes before midnight.
constexpr int kTimeJumpTrips = 3;
constexpr double kLongestJump = 3600.0;          // s
constexpr double kLatestBeforeMidnight = 300.0;  // s
/// Changed, duplicated or reordered datagrams: up to two such faults a trip of two, of a tenth to a half of them.
constexpr int kMostDatagramFaults = 2;
constexpr int kMostDatagramPercent = 50;
constexpr int kMostTruncatedFrames = 20;

/// A jump of the time of day at a random moment.
Fault timeJump(Random& random) {
    Fault f;
    f.at = random.tenths(0.0, kHorizon);
    f.kind = Kind::TimeJump;
    f.jump = static_cast<Jump>(random.between(0, 2));
    f.shift = f.jump == Jump::AcrossMidnight ? random.tenths(kShortest, kLatestBeforeMidnight)
                                             : random.tenths(kShortest, kLongestJump);
    return f;
}

/// The storage faults: a full disk or one file that cannot be written for a while, long enough for the driver to be
/// back on the driving screen after a stray key; and the files that the start reads, one damaged or unreadable after
/// a trip's second power cut. Their stream is the seed's own, mixed with a constant, so that the other faults stay as
/// they were.
constexpr std::uint64_t kStorageStream = 0x53544f5241474531ULL;
constexpr double kStorageShortest = 30.0;  // program s
constexpr double kStorageLongest = 300.0;  // program s
constexpr int kStorageChance = 4;          // one trip in this many meets each of the full disk and the failed writes
constexpr int kReadChance = 2;  // of the power cuts without a damaged file, one in this many: a file unreadable
constexpr std::array kWrittenFiles = {"antizavis", "_param.swp", "~_param.swp", "Train.dat"};
constexpr std::array kStartFiles = {"_param.swp", "~_param.swp", "Train.dat", "antizavis", "wd.dat", "lang_19h.txt"};

template <std::size_t N>
std::string pick(Random& random, const std::array<const char*, N>& names) {
    return names[static_cast<std::size_t>(random.between(0, static_cast<std::int64_t>(N) - 1))];
}

/// The storage faults of a schedule whose other faults are drawn: a second power cut not at a file write may come with
/// a start file damaged just before it, or unreadable at the next start.
void drawStorageFaults(std::uint64_t seed, std::vector<Fault>& faults) {
    Random random(seed ^ kStorageStream);
    std::vector<Fault> storage;
    const auto lasting = [&](Kind kind) {
        Fault f;
        f.at = random.tenths(0.0, kHorizon);
        f.kind = kind;
        f.duration = random.tenths(kStorageShortest, kStorageLongest);
        return f;
    };
    if (random.between(1, kStorageChance) == 1) storage.push_back(lasting(Kind::DiskFull));
    if (random.between(1, kStorageChance) == 1) {
        storage.push_back(lasting(Kind::FileWriteFails));
        storage.back().file = pick(random, kWrittenFiles);
    }
    // Only a trip's second power cut: the first one's restore, which the trips of the seeds drawn before this kind
    // came are judged by, stays as it was.
    bool first = true;
    for (const Fault& cut : faults) {
        if (cut.kind != Kind::PowerCut) continue;
        const bool second = !first;
        first = false;
        if (!second || cut.atFileWrite) continue;
        Fault f;
        f.at = cut.at;  // injected before the cut of the same moment, which ends the run at once
        f.file = pick(random, kStartFiles);
        if (random.between(0, 1) == 1) {
            f.kind = Kind::StartFileDamaged;
            f.damage = random.between(0, 1) == 0 ? Damage::CutShort : Damage::Garbage;
            f.garbage = random.next();
            storage.push_back(f);
        } else if (random.between(1, kReadChance) == 1) {
            f.kind = Kind::FileReadFails;
            storage.push_back(f);
        }
    }
    std::ranges::stable_sort(storage, {}, &Fault::at);
    faults.insert(faults.end(), storage.begin(), storage.end());
}

/// Frames of random bytes from a modem, at a random moment.
Fault garbage(Random& random, Kind kind) {
    Fault f;
    f.at = random.tenths(0.0, kHorizon);
    f.kind = kind;
    f.frames = static_cast<int>(random.between(1, kMostGarbageFrames));
    f.garbage = random.next();
    return f;
}

}  // namespace

std::uint64_t Random::next() {
    std::uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::int64_t Random::between(std::int64_t low, std::int64_t high) {
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(next() % span);
}

double Random::tenths(double low, double high) {
    const auto from = static_cast<std::int64_t>(low * 10.0);
    const auto to = static_cast<std::int64_t>(high * 10.0);
    return static_cast<double>(between(from, to)) / 10.0;
}

namespace {

/// The first kinds: power cuts, keys and the clock's faults, `count` of them.
void drawFirstKinds(Random& random, std::int64_t count, std::vector<Fault>& faults) {
    int powerCuts = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        Fault f;
        f.at = random.tenths(0.0, kHorizon);
        switch (random.between(0, 3)) {
            case 0:
                if (powerCuts < kMostPowerCuts) {
                    ++powerCuts;
                    f.kind = Kind::PowerCut;
                    f.atFileWrite = random.between(0, 1) == 1;
                    break;
                }
                [[fallthrough]];
            case 1: {
                const auto keys = keyNames();
                f.kind = Kind::DriverKey;
                f.key =
                    keys[static_cast<std::size_t>(random.between(0, static_cast<std::int64_t>(keys.size()) - 1))].key;
                break;
            }
            case 2:
                f.kind = Kind::ClockScale;
                f.scale = kScales[static_cast<std::size_t>(random.between(0, kScales.size() - 1))];
                f.duration = random.tenths(kShortest, kScaleLongest);
                break;
            default:
                f.kind = Kind::ClockStop;
                f.duration = random.tenths(kShortest, kStopLongest);
                break;
        }
        faults.push_back(f);
    }
}

/// One fault of the CAN links.
Fault drawCanFault(Random& random) {
    Fault f;
    f.at = random.tenths(0.0, kHorizon);
    switch (random.between(0, 4)) {
        case 0:
            f.kind = Kind::CanUnitSilent;
            f.unit = static_cast<CanUnit>(random.between(0, kUnitNames.size() - 1));
            f.duration = random.tenths(kShortest, kSilentLongest);
            break;
        case 1:
            f.kind = Kind::CanUnitLate;
            f.unit = static_cast<CanUnit>(random.between(0, kUnitNames.size() - 1));
            f.delay = random.tenths(kLateLeast, kLateMost);
            f.duration = random.tenths(kShortest, kSilentLongest);
            break;
        case 2:
            f.kind = Kind::CanReconnect;
            break;
        case 3:
            f.kind = Kind::CanFramesLost;
            f.frames = static_cast<int>(random.between(1, kMostFramesLost));
            break;
        default:
            f.kind = Kind::CanFrameChanged;
            f.byte = static_cast<int>(random.between(0, 7));
            f.mask = static_cast<int>(random.between(1, 255));
            break;
    }
    return f;
}

}  // namespace

std::vector<Fault> drawSchedule(std::uint64_t seed, bool tailUnit) {
    Random random(seed);
    std::vector<Fault> faults;
    drawFirstKinds(random, random.between(1, kMostFaults), faults);
    // Drawn after the others, so that the faults above stay what each seed gave before this kind came.
    if (random.between(0, 1) == 1) {
        Fault f;
        f.at = random.tenths(0.0, kHorizon);
        f.kind = Kind::UnitSilent;
        f.duration = random.tenths(kShortest, kSilentLongest);
        faults.push_back(f);
    }
    // The same: a trip drawn before the CAN faults came stays as it was unless it is one of the locomotive's.
    if (random.between(1, kLocomotiveTrips) == 1) {
        const auto canFaults = random.between(1, kMostCanFaults);
        for (std::int64_t i = 0; i < canFaults; ++i) faults.push_back(drawCanFault(random));
    }
    // The same again: only trips on the locomotive, where the ground modem's identifiers are on the CAN link, and
    // after their other faults.
    if (onLocomotive(faults) && random.between(0, 1) == 1) faults.push_back(garbage(random, Kind::CanModemGarbage));
    if (tailUnit) faults.push_back(garbage(random, Kind::TailModemGarbage));
    Random later(seed ^ kLaterKinds);
    if (later.between(1, kTimeJumpTrips) == 1) faults.push_back(timeJump(later));
    if (tailUnit) {
        Fault f = garbage(later, Kind::TailModemTruncated);
        f.frames = static_cast<int>(later.between(1, kMostTruncatedFrames));
        faults.push_back(f);
    }
    std::ranges::stable_sort(faults, {}, &Fault::at);
    // After the others, in an order of their own, so that the others keep their numbers.
    drawStorageFaults(seed, faults);
    return faults;
}

std::vector<Fault> drawLinkSchedule(std::uint64_t seed) {
    Random random(seed);
    const auto count = random.between(1, kMostLinkFaults);
    std::vector<Fault> faults;
    for (std::int64_t i = 0; i < count; ++i) {
        Fault f;
        f.at = random.tenths(0.0, kHorizon);
        f.sender = static_cast<Sender>(random.between(0, kSenderNames.size() - 1));
        f.duration = random.tenths(kShortest, kLinkLongest);
        switch (random.between(0, 2)) {
            case 0:
                f.kind = Kind::LinkCut;
                break;
            case 1:
                f.kind = Kind::LinkLoss;
                f.lossPercent = static_cast<double>(random.between(kLeastLossPercent, kMostLossPercent));
                break;
            default:
                f.kind = Kind::LinkDelay;
                f.delay = random.tenths(kLateLeast, kLinkLateMost);
                break;
        }
        faults.push_back(f);
    }
    Random later(seed ^ kLaterKinds);
    const auto datagramFaults = later.between(0, kMostDatagramFaults);
    for (std::int64_t i = 0; i < datagramFaults; ++i) {
        Fault f;
        f.at = later.tenths(0.0, kHorizon);
        f.sender = static_cast<Sender>(later.between(0, kSenderNames.size() - 1));
        f.duration = later.tenths(kShortest, kLinkLongest);
        f.kind = std::array{Kind::LinkCorrupt, Kind::LinkDuplicate,
                            Kind::LinkReorder}[static_cast<std::size_t>(later.between(0, 2))];
        f.lossPercent = static_cast<double>(later.between(kLeastLossPercent, kMostDatagramPercent));
        faults.push_back(f);
    }
    if (later.between(1, kTimeJumpTrips) == 1) faults.push_back(timeJump(later));
    std::ranges::stable_sort(faults, {}, &Fault::at);
    return faults;
}

bool isLinkFault(const Fault& fault) {
    switch (fault.kind) {
        case Kind::LinkCut:
        case Kind::LinkLoss:
        case Kind::LinkDelay:
        case Kind::LinkCorrupt:
        case Kind::LinkDuplicate:
        case Kind::LinkReorder:
            return true;
        default:
            return false;
    }
}

std::size_t storageFaultsFrom(const std::vector<Fault>& faults) {
    const auto first = std::ranges::find_if(faults, isStorageFault);
    return static_cast<std::size_t>(first - faults.begin());
}

bool isStorageFault(const Fault& fault) {
    return fault.kind == Kind::DiskFull || fault.kind == Kind::FileWriteFails || fault.kind == Kind::FileReadFails ||
           fault.kind == Kind::StartFileDamaged;
}

std::string startFilePath(std::string_view name) {
    if (name == "antizavis") return std::string(name);
    if (name.starts_with("lang_")) return "../langs/" + std::string(name);
    return "../data/" + std::string(name);
}

bool isCanFault(const Fault& fault) {
    switch (fault.kind) {
        case Kind::CanUnitSilent:
        case Kind::CanUnitLate:
        case Kind::CanReconnect:
        case Kind::CanFramesLost:
        case Kind::CanFrameChanged:
        case Kind::CanModemGarbage:
            return true;
        default:
            return false;
    }
}

bool onLocomotive(const std::vector<Fault>& faults) {
    return std::ranges::any_of(faults, isCanFault);
}

namespace {

/// Of the CAN links' faults and of the tail unit's modem.
std::string describeOnTheLocomotive(const Fault& fault) {
    const char* unit = kUnitNames[static_cast<std::size_t>(fault.unit)];
    switch (fault.kind) {
        case Kind::CanUnitSilent:
            return fmt::format("CAN: {} silent for {:.1f} s", unit, fault.duration);
        case Kind::CanUnitLate:
            return fmt::format("CAN: {} late by {:.1f} s for {:.1f} s", unit, fault.delay, fault.duration);
        case Kind::CanReconnect:
            return "CAN: the connection closed";
        case Kind::CanFramesLost:
            return fmt::format("CAN: {} frames lost", fault.frames);
        case Kind::CanFrameChanged:
            return fmt::format("CAN: a frame's byte {} changed by {:#04x}", fault.byte, fault.mask);
        case Kind::CanModemGarbage:
            return fmt::format("CAN: {} garbage frames from the ground modem", fault.frames);
        case Kind::TailModemGarbage:
            return fmt::format("{} garbage frames from the tail unit's modem", fault.frames);
        default:
            return fmt::format("{} frames from the tail unit's modem cut short", fault.frames);
    }
}

/// Of the link between two systems.
std::string describeOfTheLink(const Fault& fault) {
    const char* sender = kSenderNames[static_cast<std::size_t>(fault.sender)];
    switch (fault.kind) {
        case Kind::LinkCut:
            return fmt::format("link: cut {} for {:.1f} s", sender, fault.duration);
        case Kind::LinkLoss:
            return fmt::format("link: {:g}% lost {} for {:.1f} s", fault.lossPercent, sender, fault.duration);
        case Kind::LinkDelay:
            return fmt::format("link: {:.1f} s late {} for {:.1f} s", fault.delay, sender, fault.duration);
        default:
            return fmt::format("link: {:g}% {} {} for {:.1f} s", fault.lossPercent,
                               fault.kind == Kind::LinkCorrupt     ? "changed"
                               : fault.kind == Kind::LinkDuplicate ? "twice"
                                                                   : "out of order",
                               sender, fault.duration);
    }
}

/// Of the storage.
std::string describeOfTheStorage(const Fault& fault) {
    switch (fault.kind) {
        case Kind::DiskFull:
            return fmt::format("storage: the disk full for {:.1f} s", fault.duration);
        case Kind::FileWriteFails:
            return fmt::format("storage: the writes of {} fail for {:.1f} s", fault.file, fault.duration);
        case Kind::FileReadFails:
            return fmt::format("storage: {} unreadable at the start", fault.file);
        default:
            return fmt::format("storage: {} {} before the start", fault.file,
                               fault.damage == Damage::CutShort ? "cut short" : "overwritten with garbage");
    }
}

std::string describeTimeJump(const Fault& fault) {
    switch (fault.jump) {
        case Jump::Back:
            return fmt::format("time of day back by {:.1f} s", fault.shift);
        case Jump::Forward:
            return fmt::format("time of day forward by {:.1f} s", fault.shift);
        case Jump::AcrossMidnight:
            return fmt::format("time of day set to {:.1f} s before midnight", fault.shift);
    }
    return "?";
}

}  // namespace

std::string describe(const Fault& fault) {
    if (isCanFault(fault) || fault.kind == Kind::TailModemGarbage || fault.kind == Kind::TailModemTruncated)
        return describeOnTheLocomotive(fault);
    if (isLinkFault(fault)) return describeOfTheLink(fault);
    if (isStorageFault(fault)) return describeOfTheStorage(fault);
    switch (fault.kind) {
        case Kind::PowerCut:
            return fault.atFileWrite ? "power cut at the next file write" : "power cut";
        case Kind::DriverKey:
            return fmt::format("key {}", nameOfKey(fault.key));
        case Kind::ClockScale:
            return fmt::format("clock scale {:g} for {:.1f} s", fault.scale, fault.duration);
        case Kind::ClockStop:
            return fmt::format("clock stop for {:.1f} s", fault.duration);
        case Kind::UnitSilent:
            return fmt::format("control system silent for {:.1f} s", fault.duration);
        case Kind::TimeJump:
            return describeTimeJump(fault);
        default:
            return "?";
    }
}

std::string_view kindName(Kind kind) {
    switch (kind) {
        case Kind::PowerCut:
            return "power cut";
        case Kind::DriverKey:
            return "key";
        case Kind::ClockScale:
            return "clock scale";
        case Kind::ClockStop:
            return "clock stop";
        case Kind::UnitSilent:
            return "control system silent";
        case Kind::CanUnitSilent:
            return "CAN unit silent";
        case Kind::CanUnitLate:
            return "CAN unit late";
        case Kind::CanReconnect:
            return "CAN connection closed";
        case Kind::CanFramesLost:
            return "CAN frames lost";
        case Kind::CanFrameChanged:
            return "CAN frame changed";
        case Kind::CanModemGarbage:
            return "ground modem garbage";
        case Kind::TailModemGarbage:
            return "tail unit modem garbage";
        case Kind::LinkCut:
            return "link cut";
        case Kind::LinkLoss:
            return "link loss";
        case Kind::LinkDelay:
            return "link delay";
        case Kind::DiskFull:
            return "disk full";
        case Kind::FileWriteFails:
            return "file write fails";
        case Kind::FileReadFails:
            return "file read fails";
        case Kind::StartFileDamaged:
            return "start file damaged";
        case Kind::LinkCorrupt:
            return "link datagrams changed";
        case Kind::LinkDuplicate:
            return "link datagrams twice";
        case Kind::LinkReorder:
            return "link datagrams reordered";
        case Kind::TailModemTruncated:
            return "tail unit modem frames cut short";
        case Kind::TimeJump:
            return "time of day jump";
    }
    return "?";
}

void printSchedule(std::ostream& out, const std::vector<Fault>& faults) {
    int n = 0;
    for (const auto& f : faults) out << fmt::format("  {} at {:.1f} s: {}\n", ++n, f.at, describe(f));
}

}  // namespace host::faults
