#pragma once
/// The series records: lists too long for one record go out as a series, a fixed number of entries a record, each
/// record numbered within its series and carrying the series size. Kind 4 the coach list (8 a record), kind 5 the
/// dynamic speed limits (5), kind 6 the timetable received from the ground (6), kind 17 the coach loading received
/// from the ground (5). A `Series` is a plain value; the registrator guards the four with its "RM::mxSynchro".
#include <cstdint>
#include <vector>

#include "recorder/trip_records/trip_record.h"

namespace recorder {

/// Where a series stands.
class Series {
public:
    /// @param perRecord        entries a record
    /// @param emptyHasARecord  an empty list still makes one record (every kind but the received timetable)
    constexpr Series(int perRecord, bool emptyHasARecord) : _perRecord(perRecord), _emptyHasARecord(emptyHasARecord) {}

    /// Begins the series again over a list of `items`.
    void restart(int items);
    /// Back to the first record, the size kept.
    void rewind();
    /// Records are left to make.
    bool hasRecordsLeft() const { return _number < _size; }
    int perRecord() const { return _perRecord; }
    int number() const { return _number; }
    int size() const { return _size; }
    int itemCount() const { return _itemCount; }

    /// Counts the next record, writes its number and the size into the record, and gives the indices of the list
    /// items it carries: those of the next examined positions that the present list (of `present` items) still
    /// holds. @param items  the item count for this record (kinds 4 and 5 read it again for every record)
    std::vector<int> nextRecord(RegRecord& record, int items, int present);

private:
    int _perRecord;
    bool _emptyHasARecord;
    int _number = 0;
    int _position = 0;
    int _itemCount = 0;
    int _size = 0;
};

struct CoachEntry {
    int type = 0;
    double weight = 0.0;  ///< kg
};
struct LimitEntry {
    double begin = 0.0, end = 0.0;  ///< m
    double v = 0.0;                 ///< m/s
};
struct ScheduleStation {
    std::int32_t number = 0;
    double arrival = 0.0, departure = 0.0;  ///< s of the day
};
struct GroundCoach {
    std::uint32_t t = 0;
    std::int32_t w = 0;
    double l = 0.0;
    bool empty = false;
};

Series coachSeries();
Series limitSeries();
Series scheduleSeries();
Series groundCoachSeries();

/// Each builds the next record of its series; the list is the present one (kinds 4, 5) or the copy taken at the
/// restart (kinds 6, 17).
void buildCoaches(RegRecord& record, Series& series, const std::vector<CoachEntry>& coaches);
void buildLimits(RegRecord& record, Series& series, const std::vector<LimitEntry>& limits);
/// @param requestNumber  the number of the last timetable request sent to the ground
void buildSchedule(RegRecord& record, Series& series, const std::vector<ScheduleStation>& stations, int requestNumber);
void buildGroundCoaches(RegRecord& record, Series& series, const std::vector<GroundCoach>& coaches);

}  // namespace recorder
