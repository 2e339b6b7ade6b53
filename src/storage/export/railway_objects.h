#pragma once
/// The railway-object table: every object of the current route in route order, with the marks that the trip recorder
/// and the coordinate jumps leave on it, and the compact data record of each object that the recorder logs as the
/// train passes it. One table for the whole program, rebuilt from the current route when the train's speed-limit
/// category changes (and after each route load).
///
/// Lock order: the integrator's lock, "Vlims", then the table lock "storage::RailwayObjects" (all re-entrant). The
/// rebuild runs inside the limit merge, which holds the first two; the collection and the walk take all three.
#include <cstdint>
#include <vector>

namespace storage {

/// One entry of the table; coordinates in whole metres, truncated toward zero.
struct RailwayObject {
    enum Flag : std::uint16_t {
        Passed = 0x01,       ///< begins behind the train
        Recorded = 0x02,     ///< its record went to the recorder (or it has none, with NoRecord)
        JumpedOver = 0x04,   ///< a forward coordinate jump passed it: never recorded
        GivenBack = 0x08,    ///< lies in the stretch a backward jump gave back
        DidNotFit = 0x10,    ///< its record did not fit into the recorder's buffer
        NoRecord = 0x20,     ///< the object has no data record
        WasRecorded = 0x40,  ///< it had been recorded before a jump cleared its marks
    };

    std::int32_t begin = 0;
    std::int32_t type = 0;
    std::int32_t index = 0;
    std::int32_t end = 0;  ///< 0 for a point object
    std::uint16_t flags = 0;
};

/// Bytes of the buffer that the recorder and the menu receive.
constexpr int kObjectRecordBuffer = 26;
/// Bytes that one data record may take.
constexpr int kObjectDataMax = 14;

/// Marks the entries that begin behind x (the train's coordinate when x is 0) and moves the position past them.
void markPassedObjects(double x);
/// An entry before the position is passed and neither recorded nor jumped over.
bool hasUnrecordedObjects();
/// Fills the 26 bytes with the records of passed, unrecorded objects, each followed by the low three bytes of its
/// begin. @return their number
int collectObjectRecords(unsigned char* out);
/// The next entry's record for the dump: its begin, −1 at the end, −2 for an entry without a record (skipped), −3
/// when the record does not fit (the walk stays).
int nextObjectRecord(unsigned char* out, bool restart);
/// Adjusts the marks after the coordinate changed from xOld to xNew (whole metres).
void updateRailwayObjects(int xOld, int xNew);

/// A copy of the table, for the service screens and tests.
std::vector<RailwayObject> railwayObjects();

}  // namespace storage
