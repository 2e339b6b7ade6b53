/*
 * Checks the traction and electric brake model twice over: through the free functions of ftcont,
 * which work on one shared model, and through a CFtcModel of its own. Expected forces are worked
 * out by hand from table values, currents and the motor count. Because the shared model keeps its
 * inverse mass and bandage between calls, tests that change them set them back at the end. Further
 * tests fix the binary layout of the model, its virtual table and field offsets, and check the
 * mass curve built from a train.
 */
#include "integrator/traction/ftc_model.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <gtest/gtest.h>

#include "integrator/train/weight_curve.h"

namespace {

// The model's fields are private; an explicit instantiation may name them, which yields their member pointers.
template <class Tag, auto Member>
struct MemberOf {
    // The friend is defined when the template is instantiated, and argument-dependent lookup on
    // the tag finds it. Its result is the member pointer passed as the template argument.
    friend constexpr auto member(Tag) { return Member; }
};
// Empty tag types: each selects one overload of member and so stands for one private field.
struct VoltageRatio {};
struct BandageRatio {};
struct NominalBandage {};
struct Data {};
struct Brake {};
// These declarations make the names known to offsetIn. Their return type is deduced, so a call
// compiles only after the matching instantiation below has supplied the body.
constexpr auto member(VoltageRatio);
constexpr auto member(BandageRatio);
constexpr auto member(NominalBandage);
constexpr auto member(Data);
constexpr auto member(Brake);
// Access checks do not apply to the arguments of an explicit instantiation, which is why private
// fields can be named here. Each tag may be used once, since a second instantiation with it would
// define the same function again.
template struct MemberOf<VoltageRatio, &ftcont::CFtcModel::m_voltageRatio>;
template struct MemberOf<BandageRatio, &ftcont::CFtcModel::m_bandageRatio>;
template struct MemberOf<NominalBandage, &ftcont::CFtcModel::m_nominalBandage>;
template struct MemberOf<Data, &ftcont::CFtcModel::m_data>;
template struct MemberOf<Brake, &ftcont::CFtcModel::m_brake>;

template <class Tag>
std::uintptr_t offsetIn(const ftcont::CFtcModel& model) {
    return reinterpret_cast<std::uintptr_t>(&(model.*member(Tag{}))) - reinterpret_cast<std::uintptr_t>(&model);
}

/// The place of a virtual operation in its class's table, the two destructor entries first; -1 for one that is not
/// virtual. A pointer to a virtual member holds one plus the operation's byte offset in the table.
template <class Pointer>
long slotOf(Pointer operation) {
    // In the Itanium C++ ABI a pointer to member function is two words: the function or table
    // position, and an adjustment of this.
    static_assert(sizeof(Pointer) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t raw[2];
    // The bytes are copied because a member pointer cannot be cast to an integer.
    std::memcpy(raw, &operation, sizeof raw);
    // An odd first word marks a virtual operation. With 8-byte pointers, 17 means byte offset 16
    // and so slot 2, the first after the destructor entries. An even word is a plain function
    // address.
    return raw[0] % 2 == 1 ? static_cast<long>((raw[0] - 1) / sizeof(void*)) : -1;
}

// Two sections (the controller's default): 8 motors.
constexpr double kMotors = 8.0;

// The force is flux * 65.7 * armature current * motors; the first argument is the armature
// current, the second the field current. The table holds flux in thousandths, hence the factor
// 0.001 below.
TEST(TractionCharacteristics, ForcesFromTheMagnetisationTable) {
    // Column 0, row 100 A: flux 0.212.
    EXPECT_NEAR(ftcont::electrobrakeForce(100.0, 100.0), 0.212 * 65.7 * 100 * kMotors, 1e-6);
    // Row 200 A, 500 A of armature current: between columns 435 and 870 A.
    const double y = 402 + (425 - 402) * (870.0 - 500) / 435;
    // At 200 A of field the flux falls from 425 at 435 A to 402 at 870 A, so 500 A gives about
    // 421.6 thousandths.
    EXPECT_NEAR(ftcont::electrobrakeForce(500.0, 200.0), y * 0.001 * 65.7 * 500 * kMotors, 1e-6);
    // Between rows: 225 A of field current, half way from row 200 to row 250 at column 0.
    EXPECT_NEAR(ftcont::electrobrakeForce(100.0, 225.0), (426 + 526) / 2.0 * 0.001 * 65.7 * 100 * kMotors, 1e-6);
    // Above 900 A the field counts as 900 A; above 1200 A the armature selects as 1200 A but multiplies as given.
    EXPECT_DOUBLE_EQ(ftcont::electrobrakeForce(1300.0, 1000.0),
                     ftcont::electrobrakeForce(1200.0, 900.0) * 1300.0 / 1200.0);
}

TEST(TractionCharacteristics, PointsWithoutValueGiveNoForce) {
    EXPECT_EQ(ftcont::electrobrakeForce(150.0, 100.0), 0.0);
    EXPECT_EQ(ftcont::electrobrakeForce(900.0, 175.0), 0.0);
    // Traction ends just above 1200 A, which itself still gives a force, whereas the brake force
    // above goes on past that current.
    EXPECT_EQ(ftcont::tractionForce(1200.5, 0), 0.0);
    EXPECT_GT(ftcont::tractionForce(1200.0, 0), 0.0);
    // Stages run from 0 to 3; a number outside gives no force instead of reading past the
    // coefficients.
    for (const int stage : {-1, 4, 100}) EXPECT_EQ(ftcont::tractionForce(500.0, stage), 0.0) << stage;
    // Stage 1 sends 0.74 of the armature current through the field, here 370 A, and from there on
    // the force is that of the brake formula.
    EXPECT_NEAR(ftcont::tractionForce(500.0, 1), ftcont::electrobrakeForce(500.0, 500.0 * 0.74), 1e-9);
}

TEST(TractionCharacteristics, LargestElectricBrakeForceFollowsTheCurrentLimits) {
    // With an inverse mass of 1 the acceleration equals the force in number, so the two can be
    // compared directly.
    ftcont::setInverseMass(1.0);
    EXPECT_DOUBLE_EQ(ftcont::maxElectrobrakeAccel(17.5), ftcont::electrobrakeForce(625.0, 850.0));
    // Above 17.5 m/s, that is 63 km/h, the field drops from 850 to 650 A and the armature current
    // grows by 75 A over 17 km/h. At 17.6 m/s that adds about 1.6 A to the 625 A.
    EXPECT_DOUBLE_EQ(ftcont::maxElectrobrakeAccel(17.6), ftcont::electrobrakeForce(625.0 + 0.1 * 3.6 * 75 / 17, 650.0));
    // At 30 m/s the same slope would give about 823 A, so the cap of 700 A applies.
    EXPECT_DOUBLE_EQ(ftcont::maxElectrobrakeAccel(30.0), ftcont::electrobrakeForce(700.0, 650.0));
    EXPECT_EQ(ftcont::maxElectrobrakeAccel(-1.0), 0.0);
    // The inverse mass lives in the shared model and would otherwise carry over into later tests.
    ftcont::setInverseMass(0.0);
}

TEST(TractionCharacteristics, EmptyTableAndBandage) {
    EXPECT_EQ(ftcont::force(1, 0, 10.0), 0.0);
    EXPECT_EQ(ftcont::current(1, 0, 10.0), 0.0);
    EXPECT_EQ(ftcont::getIFtcData()->getPositionCount(), 0);
    EXPECT_FALSE(ftcont::getIFtcData()->contains(0));
    // The ratio is the diameter over the nominal 1.205. Zero and negative diameters give 1.0, so
    // the divisions by the ratio stay defined.
    for (const auto& [diameter, ratio] : {std::pair{0.0, 1.0}, {1.205, 1.0}, {-1.0, 1.0}, {1.325, 1.325 / 1.205}}) {
        ftcont::setBandage(diameter);
        EXPECT_DOUBLE_EQ(ftcont::theModel().bandageRatio(), ratio) << diameter;
    }
    // Puts the shared model back to a ratio of 1.
    ftcont::setBandage(1.205);
    EXPECT_EQ(ftcont::fieldCurrent(100.0, 4), 0.0);
    EXPECT_EQ(ftcont::fieldCurrent(100.0, -1), 0.0);
    EXPECT_FALSE(ftcont::isConstructed());
}

TEST(TractionCharacteristics, ModelIsReachedThroughItsInterface) {
    static_assert(std::is_polymorphic_v<ftcont::IFtcModel> && std::has_virtual_destructor_v<ftcont::IFtcModel>);
    static_assert(std::is_abstract_v<ftcont::IFtcModel>);
    static_assert(std::is_base_of_v<ftcont::IFtcModel, ftcont::CFtcModel>);
    static_assert(std::is_base_of_v<sensors::ISensorListener, ftcont::CFtcModel>);
    ftcont::CFtcModel model;
    ftcont::IFtcModel& asModel = model;
    // A true result does not show that the table was filled: the stage count below is still 0.
    EXPECT_TRUE(asModel.load("ftc_vl85.dat", "ftc_rv85.dat"));
    asModel.setVoltage(3000.0);
    asModel.setBandageRatio(2.0);
    EXPECT_DOUBLE_EQ(model.bandageRatio(), 2.0);
    // The polynomial voltage divides by the ratio; the armature part does not.
    EXPECT_DOUBLE_EQ(model.motorVoltage(500.0, 10.0, 1),
                     ftcont::magnetisation(500.0 * 0.7253931568105311) / 2.0 * 10.0 * 770.832 + 500.0 * 0.09236);
    EXPECT_DOUBLE_EQ(model.secondMotorVoltage(500.0, 10.0, 1), model.motorVoltage(500.0, 10.0, 1));
    // With no current in the empty table, the voltage is that of 0 A at the stage asked for.
    EXPECT_DOUBLE_EQ(model.voltageAt(1, 0, 10.0), model.motorVoltage(0.0, 10.0, 0));
    EXPECT_FALSE(asModel.isWithinLimits(1, 0, 10.0, 1000.0, 1000.0));
    EXPECT_EQ(asModel.current(1, 0, 10.0), 0.0);
    EXPECT_EQ(asModel.force(1, 0, 10.0), 0.0);
    // The ratio of 2 set above does not enter the brake force, which matches that of the shared
    // model.
    EXPECT_DOUBLE_EQ(asModel.maxElectrobrakeForce(17.5), ftcont::electrobrakeForce(625.0, 850.0));
    EXPECT_EQ(asModel.maxElectrobrakeForce(-0.1), 0.0);
    ASSERT_NE(asModel.getData(), nullptr);
    EXPECT_NE(asModel.getData(), ftcont::getIFtcData()) << "each model has its own table";
    EXPECT_EQ(asModel.getData()->getStageCount(), 0);
    // For 8 motors the factor kMotors / 4 * 0.5 comes to 1. The flux is again divided by the
    // bandage ratio.
    EXPECT_DOUBLE_EQ(model.tractionForceOfCurrents(500.0, 300.0),
                     ftcont::magnetisation(300.0) / 2.0 * 500.0 * 628.65632 * kMotors / 4 * 0.5 * 9.81);
    EXPECT_DOUBLE_EQ(model.nominalBandage(), 1.205);
}

TEST(TractionCharacteristics, ModelHoldsItsSlotsAndFieldsInOrder) {
    using ftcont::CFtcModel;
    using ftcont::IFtcModel;
    // After the two destructor entries, the interface's eight, then the model's own three.
    const long slots[] = {slotOf(&IFtcModel::load),
                          slotOf(&IFtcModel::setVoltage),
                          slotOf(&IFtcModel::setBandageRatio),
                          slotOf(&IFtcModel::isWithinLimits),
                          slotOf(&IFtcModel::current),
                          slotOf(&IFtcModel::force),
                          slotOf(&IFtcModel::maxElectrobrakeForce),
                          slotOf(&IFtcModel::getData),
                          slotOf(&CFtcModel::motorVoltage),
                          slotOf(&CFtcModel::voltageAt),
                          slotOf(&CFtcModel::secondMotorVoltage)};
    // Slots 0 and 1 are the destructor entries, so the eleven operations take 2 to 12. Inserting
    // or reordering a virtual operation shifts those behind it and fails here.
    for (long i = 0; i < 11; ++i) EXPECT_EQ(slots[i], i + 2) << "operation " << i + 1;
    // An override keeps the slot of the interface's operation, so the class and the interface
    // agree.
    EXPECT_EQ(slotOf(&CFtcModel::load), 2);
    EXPECT_EQ(slotOf(&CFtcModel::getData), 9);
    EXPECT_EQ(slotOf(&sensors::ISensorListener::onSensorEvent), 0);
    EXPECT_EQ(slotOf(&CFtcModel::tractionForceOfCurrents), -1);

    const CFtcModel model;
    const auto at = reinterpret_cast<std::uintptr_t>(&model);
    // The interface is the first base, at offset 0, and the listener follows after one 8-byte
    // table pointer. Two such pointers put the first field at 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(static_cast<const IFtcModel*>(&model)) - at, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(static_cast<const sensors::ISensorListener*>(&model)) - at, 8u);
    static_assert(sizeof(std::atomic<double>) == sizeof(double));
    EXPECT_EQ(offsetIn<VoltageRatio>(model), 16u);
    EXPECT_EQ(offsetIn<BandageRatio>(model), 24u);
    EXPECT_EQ(offsetIn<NominalBandage>(model), 32u);
    EXPECT_EQ(offsetIn<Data>(model), 40u);
    EXPECT_EQ(offsetIn<Brake>(model), 40u + sizeof(ftcont::CFtcTable));
    // The brake part is the last field, and no padding follows it.
    EXPECT_EQ(sizeof(CFtcModel), 40u + sizeof(ftcont::CFtcTable) + sizeof(ftcont::CFtcBrake));
}

TEST(WeightCurve, MassFromTheTailInMetres) {
    CTrain train("unused.dat");
    train.addCoach(80000.0 - 22000.0, 6);
    train.recalc(false);
    const CTrainWeightCurve curve(train);
    // The coach is 14 m long and weighs 58000 + 22000 = 80000. The other 35.004 m and 192000 come
    // from the rest of the train, which lies ahead of it.
    EXPECT_DOUBLE_EQ(curve.getLength(), 14.0 + 35.004);
    EXPECT_DOUBLE_EQ(curve.getMass(), 272000.0);
    EXPECT_DOUBLE_EQ(curve.getMassAt(14.0), 80000.0);
    // Within a coach the mass grows evenly with length, so half of its 14 m carries half of its
    // mass.
    EXPECT_DOUBLE_EQ(curve.getMassAt(7.0), 40000.0);
    // A ground-link coach keeps its length in conditional coaches, here one: 14 m in the curve, also after the file.
    CTrain ground("unused.dat");
    // The text gives 58 where addCoach takes 58000, and both lead to 80000 at 14 m.
    ground.loadText(0, std::string("ver 9.0\n14\n80\n1\n6\t58\t1\tg\t\n"));
    EXPECT_DOUBLE_EQ(CTrainWeightCurve(ground).getMassAt(14.0), 80000.0);
    EXPECT_DOUBLE_EQ(CTrainWeightCurve(ground).getLength(), 14.0 + 35.004);
    // With the coach added at the start this makes 256. The train accepts them; it is the curve
    // that refuses.
    for (int i = 0; i < 255; ++i) train.addCoach(0.0, 6);
    EXPECT_THROW(CTrainWeightCurve{train}, std::runtime_error);
}

}  // namespace
