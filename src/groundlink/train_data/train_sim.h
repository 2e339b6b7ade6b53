#pragma once
/// The store of the train composition received from the ground: one general train record and one per-coach loading,
/// the file pair "TrainSim.dat"/"TrainSim.crc" in getPath(8) that carries them across restarts, the rules that choose
/// which of them the train model is to take over, and the comparisons with the train that the model holds.
///
/// Two stores exist: the shared one of `instance`, which the train model, the train screens and the train loader use,
/// and the receiver's own, in which each received record is assembled and written. They meet only through the file
/// pair, which one lock common to both guards; each store's own lock is taken before it.
#include <cstdint>
#include <string>
#include <vector>

#include "facades/groundlink.h"
#include "kernel/sync/mutex.h"

namespace groundlink {

class TrainSim {
public:
    /// Status codes of the file's first line; the controller's train-data state uses the same numbers.
    enum Status : int {
        SC_WAIT_LOAD = 1,  ///< per-coach loading received, not accepted: the only status that is read back
        SC_WAIT_CONFIRM = 2,
        SC_CANCELLED = 3,
        SC_CONFIRMED = 4,
        SC_AUTO_UPDATED = 5,
        SC_NO_DATA = 6,
        SC_EQUAL = 7,
        SC_SLAVE_SYNCED = 8,
        SC_RESTORED = 9,
        SC_GENERAL_RECEIVED = 10,  ///< written after a general record
    };

    /// Mismatch codes of `checkMismatch`.
    enum Mismatch : int {
        MM_WEIGHT = 11,
        MM_LENGTH = 12,
        MM_AXES = 13,
        MM_COACHES = 14,
        MM_NO_INFO = 15,
        MM_INFO_INVALID = 16,
        MM_AXLE_LOAD = 17,
    };

    /// The shared store, built on first use.
    static TrainSim& instance();
    TrainSim();
    TrainSim(const TrainSim&) = delete;
    TrainSim& operator=(const TrainSim&) = delete;

    /// "TrainSim.dat" and "TrainSim.crc" in getPath(8).
    static const std::string& dataPath();
    static const std::string& crcPath();

    TrainSimCoaches getCoaches() const;
    void setCoaches(const TrainSimCoaches& record);
    TrainSimInfo getInfo() const;
    void setInfo(const TrainSimInfo& record);
    bool isInfoUpdatePending() const;
    bool isCoachesUpdatePending() const;

    // The file pair.
    /// Writes both records with a status, then the check file. @return false (the old pair kept, or a data file
    /// without its check value) when either cannot be written
    bool writeTrainAndCoahesToFile(int status);
    /// Rewrites the first line of the stored file as the status, every other byte kept, then the check file.
    void saveStatus(int status);
    /// Writes the check value of the present data file.
    bool writeCrc();
    /// The check file holds the check value of the present data file.
    bool checkCrc();
    /// Reads both records back while the stored status is 1. A file that does not read whole (a missing block, a
    /// label out of place, an unreadable value, a coach count outside 0..254) changes nothing. @return true when both
    /// records were loaded
    bool load();

    /// The text form of both records as the data file stores it (CR LF line ends).
    std::string fileText(int status) const;

    // The update rules.
    /// Loads the stored file and chooses the record to take over. @return true when one was chosen
    bool update();
    /// The general record agrees with the per-coach record (coaches, length within 1 car, 500 t per coach).
    bool isConsistent() const;
    /// Recomputes the mismatch codes and writes them to the train-data log.
    void checkMismatch();
    void getMismatchCodes(std::vector<int>& codes) const;

    // The comparisons with the train model. Lengths in m, weights in kg unless stated.
    bool isEqualPendingCoaches(int count, double length, double weight, int axles) const;
    bool isEqualPendingInfo(int count, double length, double weight, int axles) const;
    bool isEqualPending(int count, double length, double weight, int axles) const;
    /// The first n coaches against the weight entered for the master's part.
    bool isEqualMaster(int n, double weight) const;
    /// @param wholeLength conventional cars  @param weight of the slave's part, t
    bool isEqualSlave(std::uint8_t wholeLength, std::uint8_t coaches, std::uint16_t weight) const;
    /// Sum of W over the last n coaches (16-bit, wrapping).
    std::uint16_t lastCoachesWeight(std::uint8_t n) const;
    struct Part {
        int weight = 0;  ///< t
        int length = 0;  ///< whole conventional cars
        int axles = 0;
    };
    /// Sums over the first n coaches; all 0 when n is not below the number of coaches.
    Part frontPart(int n) const;

private:
    bool compareCoaches(int count, double length, double weight, int axles) const;
    bool compareInfo(int count, double length, double weight, int axles) const;
    bool writeCrcOf(std::string_view bytes);

    mutable os::CMutex _lock{"TrainSim::mxSynchroTrainSim"};
    std::vector<int> _mismatch;
    TrainSimCoaches _coaches;
    TrainSimInfo _info;
    bool _infoUpdatePending = false;
    bool _coachesUpdatePending = false;
};

}  // namespace groundlink
