#pragma once
/// What a locomotive knows of its place in a distributed-traction train: its own network address and kind with its
/// distance along the train, on a slave the same of its master, and on the master the number of slaves and the
/// make-up of the whole train (the coupled train of the motion model, "TrainRT.dat"). The records survive restarts in
/// "master.swp" (master) and "slave.swp" (slave), text files of whitespace-separated tokens in the data directory.
///
/// The restoring of the mode stamps the role's defaults and loads the file; the network-address screen changes the
/// records and saves them through the delayed writer; the communicators read the own address for every link, the
/// connection the own kind, the synchronisation units the distance to the master. `_lock` guards the records of each
/// object: every access copies under it.
#include <cstdint>
#include <string>

#include "facades/links.h"
#include "kernel/sync/critical_section.h"

class CTrain;

namespace rt {

class CTrainRT {
public:
    /// One locomotive of the train.
    struct LocoRecord {
        NetAddress address;     ///< kind 1 master, 2 slave, 3 to 5 further slaves, 15 everyone
        double distance = 0.0;  ///< m along the train; in a slave's master record the offset of the master's coordinate
        std::uint32_t end = 0;  ///< 1 "tail", 0 "front"

        friend bool operator==(const LocoRecord&, const LocoRecord&) = default;
    };

    /// The master's make-up (also the object of a locomotive whose role is off) and the slave's.
    static CTrainRT& master();
    static CTrainRT& slave();
    /// The slave's object on a slave, the master's otherwise.
    static CTrainRT& current();

    LocoRecord own() const;
    void setOwn(const LocoRecord& record);
    NetAddress ownAddress() const;
    void setOwnAddress(const NetAddress& address);

    /// The slave's record of its master; the reset record on the master's object.
    LocoRecord masterRecord() const;
    void setMasterRecord(const LocoRecord& record);
    /// The offset between the master's coordinate and the own one, m (the synchronisation of coordinate and train).
    void setMasterDistance(double distance);

    /// The number of slaves that the master keeps in "master.swp".
    std::int32_t slaves() const;
    void setSlaves(std::int32_t count);
    /// The make-up of the whole train: the motion model's coupled train.
    static CTrain& train();

    /// The reset record (address 0, kind 0, distance 0, front) for the own record, and on the slave's object for
    /// the master record too; the master keeps its number of slaves.
    void reset();

    /// The file's text: "master.swp" on the master's object, "slave.swp" on the slave's.
    std::string fileText() const;
    /// Reads a file's text over the role's default records (own address 0 and kind 1 on the master's object, 2 on
    /// the slave's; the master record address 0 and kind 1). A field that is missing or malformed ends the reading
    /// and it and the rest keep their defaults; a kind outside 1 to 15 keeps the default kind.
    void readFileText(const std::string& text);

private:
    explicit CTrainRT(bool isSlave) : _isSlave(isSlave) {}
    // Without taking the lock:
    void _reset();
    /// The role's defaults.
    void _stampRole();

    const bool _isSlave;
    mutable os::CCriticalSection _lock;
    LocoRecord _own;
    LocoRecord _master;
    std::int32_t _slaves = 0;
};

/// Stamps the role's default records: on the master own address 0 and kind 1; otherwise the slave's own address 0
/// and kind 2, its master record address 0 and kind 1. When the mode is restored, before the role's file is loaded.
void initTrainRTRoles();
/// Loads the file of the present role over the role's defaults ("LOADING MASTER TRAIN..." on the console on the
/// master) and reports the change; nothing with the role off or without the file.
void loadTrainRT();
/// Writes the file of the present role through a temporary name; a failure is logged. Nothing with the role off.
/// @return false when the file could not be written
bool saveTrainRT();
/// Has the delayed writer save the make-up 5 s from now (the network-address screen, after it changed an address);
/// a save that fails is tried again 5 s later, until one is written.
void saveTrainRTLater();
/// The kind's name for the network screen: "(???)  ", "ведущий", "ведомый", "ведом.2" to "ведом.4", "*******" for 15,
/// any other "(" the number ")".
std::string netKindName(int kind);

}  // namespace rt
