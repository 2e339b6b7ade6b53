// The received composition records: the classification of the railway's coach kind codes into the train model's
// coach types, the totals derived from the coaches, and the comparisons that recognise a repeated message or match
// entered values.
#include "groundlink/train_data/train_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <set>

#include "facades/groundlink.h"

namespace groundlink {

// Adding 0.5 before floor does the rounding: 805 m is 57.5 cars and gives 58, while 804 m is about
// 57.43 and gives 57.
std::int64_t wholeCars(double metres) {
    return static_cast<std::int64_t>(std::floor(metres / kConventionalCar + 0.5));
}

// The cut drops a fraction of a kilogram in the caller's favour: a difference of 500.9 kg becomes
// 500 and still meets a limit of 500.
std::int64_t weightDifference(double tonnes, double kilograms) {
    return static_cast<std::int64_t>(std::fabs(tonnes * 1000.0 - kilograms));
}

// Overwrites the fields passed in and nothing else; a member that is not a parameter, such as the
// section, keeps its value.
void TrainSimInfo::set(std::uint8_t id_, std::int32_t trainN, std::int32_t locN, std::int16_t locSer,
                       std::int32_t length, std::int32_t weight, std::int32_t coach, std::int32_t coachWithoutBrakes,
                       std::int32_t axes, std::int32_t vmax, const datetime::STimeStamp& time_) {
    id = id_;
    TrainN = trainN;
    LocN = locN;
    Loc_ser = locSer;
    Length = length;
    Weight = weight;
    Coach = coach;
    CoachWithoutBrakes = coachWithoutBrakes;
    Axes = axes;
    Vmax = vmax;
    time = time_;
}

// The id, the train number and the time are left out, so the same composition sent again at a
// later time still compares equal.
bool TrainSimInfo::operator==(const TrainSimInfo& o) const {
    return Length == o.Length && Weight == o.Weight && LocN == o.LocN && Coach == o.Coach &&
           CoachWithoutBrakes == o.CoachWithoutBrakes && Axes == o.Axes && Vmax == o.Vmax && Loc_ser == o.Loc_ser;
}

// Only zero marks a value as missing here; the speed, the locomotive data and the coaches without
// brakes may be zero.
bool TrainSimInfo::isValid() const {
    return Length != 0 && Weight != 0 && Coach != 0 && Axes != 0;
}

// Takes metres and kilograms, while the record holds metres and tonnes. The count must match
// exactly; length may differ by one whole car and weight by 500 kg per coach, so 60 coaches allow
// 30,000 kg.
bool TrainSimInfo::isEqual(int count, double length, double weight) const {
    if (count != Coach) return false;
    if (std::llabs(wholeCars(Length) - wholeCars(length)) > 1) return false;
    return weightDifference(Weight, weight) <= 500LL * Coach;
}

void TrainSimCoaches::clear() {
    *this = TrainSimCoaches{};
}

// The pointer leads into the coach list itself, so it must not be kept across a change of that
// list. An index outside the list, negative ones included, gives null.
const TrainSimCoach* TrainSimCoaches::coach(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= coaches.size()) return nullptr;
    return &coaches[static_cast<std::size_t>(index)];
}

// Sets the header values only: the coach list stays as it was, and the totals are taken as given,
// not checked against it.
void TrainSimCoaches::set(std::uint8_t id_, std::int32_t totalCoaches, std::int32_t totalEmpty,
                          std::int32_t totalLoading, float totalLength, std::int32_t totalAxes, std::int32_t trainType,
                          const datetime::STimeStamp& time_) {
    id = id_;
    Total_coaches = totalCoaches;
    Total_empty = totalEmpty;
    Total_loading = totalLoading;
    Total_length = totalLength;
    Total_axes = totalAxes;
    Train_type = trainType;
    time = time_;
}

// Neither the time nor the coach list is compared, so two records with equal totals but different
// coaches count as equal.
bool TrainSimCoaches::operator==(const TrainSimCoaches& o) const {
    return id == o.id && Total_coaches == o.Total_coaches && Total_empty == o.Total_empty &&
           Total_length == o.Total_length && Total_loading == o.Total_loading && Total_axes == o.Total_axes &&
           Train_type == o.Train_type;
}

// Recomputes the type, axles and overload mark of each coach and then the totals. It starts from
// zero, so it may be run again after the list changes. Total_coaches is not touched here.
void TrainSimCoaches::calcTotals() {
    Total_loading = 0;
    Total_length = 0.0f;
    Total_axes = 0;
    Total_empty = 0;
    Train_type = 0;
    bool emptyOfHeavyType = false;
    for (TrainSimCoach& c : coaches) {
        c.ozemb = coachType(c.asoup);
        // coachType() yields 1 to 15, which keeps the index inside the 16 entries and off the zero
        // in entry 0; the division by the axle count below depends on that.
        c.ax = axleTable()[static_cast<std::size_t>(c.ozemb)];
        if (c.E == 1) {
            ++Total_empty;
            if (c.ozemb == 5 || c.ozemb == 7 || c.ozemb == 11) emptyOfHeavyType = true;
        }
        Total_loading += c.W;
        Total_length = static_cast<float>(static_cast<double>(Total_length) + static_cast<double>(c.L));
        Total_axes += c.ax;
        // The limit is 26 per axle and must be exceeded: 104 on 4 axles is exactly 26 and passes,
        // 108 gives 27 and sets the mark.
        c.overLoad = c.W / c.ax > 26 ? 1 : 0;
    }
    // With no empty coach the type stays 0; one empty coach of type 5, 7 or 11 is enough for 2,
    // and other empties give 1.
    if (Total_empty != 0) Train_type = emptyOfHeavyType ? 2 : 1;
}

namespace {

bool among(std::uint16_t code, std::initializer_list<std::uint16_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

using CodeSet = std::set<std::uint16_t>;

// The sets are built on the first call and shared afterwards, so classifying a coach costs only
// lookups.
const CodeSet& listA() {
    static const CodeSet s{200,  201,  204,  206,  207,  208,  209,  211,  221,  382,  383,  900,  902,  904,
                           905,  908,  909,  912,  917,  924,  926,  962,  964,  967,  972,  976,  5100, 5102,
                           5106, 5107, 5200, 5201, 5204, 5205, 5206, 5207, 5208, 5209, 5210, 5211, 5212, 5290,
                           5900, 5903, 5906, 5910, 5912, 5913, 5916, 5918, 5924, 5925, 5983, 5987};
    return s;
}
const CodeSet& listB() {
    static const CodeSet s{400,  404,  911,  913,  914,  915,  921,  922,  927,  928,  929,  935,  937,
                           938,  940,  941,  942,  943,  944,  945,  946,  947,  948,  949,  963,  965,
                           968,  969,  984,  985,  3936, 3938, 5101, 5104, 5391, 5400, 5403, 5404, 5405,
                           5406, 5407, 5901, 5902, 5907, 5917, 5926, 5927, 5929, 5932, 5933, 5934, 5939,
                           5940, 5941, 5942, 5943, 5944, 5945, 5946, 5947, 5949, 5960, 5965, 5985, 5986};
    return s;
}
const CodeSet& listC() {
    static const CodeSet s{704,  706,  720,  721,  730,  731,  732,  733,  748,  750,  760,  762,
                           764,  766,  768,  769,  770,  772,  773,  774,  776,  778,  780,  919,
                           932,  936,  970,  974,  5080, 5081, 5087, 5700, 5718, 5731, 5732, 5740,
                           5750, 5790, 5792, 5793, 5795, 5799, 5936, 5970, 5972, 5976};
    return s;
}
const CodeSet& listD() {
    static const CodeSet s{586, 600, 601, 602, 603,  608,  609,  700,  702,  903,  906,  907,  910,  916, 920,
                           923, 934, 986, 987, 5105, 5600, 5601, 5608, 5610, 5660, 5680, 5681, 5794, 5904};
    return s;
}
const CodeSet& listE() {
    static const CodeSet s{370,  372,  374,  376,  378,  380,  384,  800,  801,  802,  803,  806,  808,  810,  814,
                           816,  818,  824,  826,  830,  836,  838,  840,  842,  918,  956,  960,  5340, 5341, 5380,
                           5392, 5800, 5801, 5810, 5830, 5842, 5870, 5872, 5950, 5951, 5952, 5953, 5961};
    return s;
}
const CodeSet& listF() {
    static const CodeSet s{300,  302,  304,  901,  925,  930,  931,  933,  950,  951,  982,  5300, 5302, 5305, 5330,
                           5905, 5908, 5909, 5919, 5920, 5931, 5935, 5937, 5938, 5948, 5958, 5959, 5968, 5978, 5982};
    return s;
}

}  // namespace

// Turns a railway code into a type that also serves as index into axleTable(), so a new type needs
// an entry there as well.
int TrainSimCoaches::coachType(std::uint16_t code) {
    // The first test that matches decides: 360 and 5392 stand in more than one.
    if (code == 364) return 11;
    if (among(code, {360, 5984})) return 10;
    if (among(code, {366, 5366})) return 12;
    if (among(code, {360, 844})) return 14;
    if (among(code, {362, 368, 5361})) return 13;
    // 5392 is caught here and becomes 15, so its entry in listE() has no effect; likewise 360 has
    // already left with 10.
    if (among(code, {360, 5620, 5392, 612})) return 15;
    if (among(code, {10, 20, 30, 40})) return 1;
    if (among(code, {790, 794, 798, 5796, 5797})) return 7;
    if (among(code, {320, 330, 350, 351, 5500, 5502, 5503, 5505, 5506})) return 3;
    if (listA().contains(code)) return 2;
    if (listB().contains(code)) return 4;
    if (listC().contains(code)) return 5;
    if (listD().contains(code)) return 6;
    if (listE().contains(code)) return 8;
    if (listF().contains(code)) return 9;
    // An unknown code gets the same type as listD(), which counts as 4 axles.
    return 6;
}

// Indexed by coach type, so the order of the entries matters: type 7 has 8 axles, type 10 has 6.
const std::array<int, 16>& TrainSimCoaches::axleTable() {
    static const std::array<int, 16> table{0, 4, 4, 4, 4, 4, 4, 8, 4, 4, 6, 6, 6, 6, 8, 8};
    return table;
}

// An empty list gives false, so this does not tell whether there are coaches at all.
bool TrainSimCoaches::hasZeroLengthCoach() const {
    return std::any_of(coaches.begin(), coaches.end(), [](const TrainSimCoach& c) { return c.L == 0.0f; });
}

// Relies on the marks set by calcTotals() or read from the file; an empty list gives true.
bool TrainSimCoaches::noOverload() const {
    return std::none_of(coaches.begin(), coaches.end(), [](const TrainSimCoach& c) { return c.overLoad != 0; });
}

// The counterpart of the general record's comparison, but Total_length is already in conventional
// cars, so only the entered length is converted from metres.
bool TrainSimCoaches::isEqual(int count, double length, double weight) const {
    if (count != Total_coaches) return false;
    // The stored length is cut while the entered one is rounded: 57.9 becomes 57 and 812 m becomes
    // 58, a difference of one that still passes.
    const auto stored = static_cast<std::int64_t>(Total_length);
    if (std::llabs(stored - wholeCars(length)) > 1) return false;
    return weightDifference(Total_loading, weight) <= 500LL * Total_coaches;
}

}  // namespace groundlink
