/*
 * Exercises the train description from its text file to the masses, lengths and brake coefficients
 * derived from it, and back to the file. Most tests put a file body in place, load a CTrain from
 * it and read the result; a body that is refused leaves the default consist of 70 coaches and a
 * recorded cause. Loads and weights are tonnes in the file and kilograms in memory. The file fault
 * records, the simulated disk faults, the delayed writer and the single train are shared by the
 * whole program, so the tests that use them clear or settle them around their own steps.
 */
#include "integrator/train/train.h"

#include <cmath>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "kernel/files/file_faults.h"
#include "kernel/log_capture.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "storage/names/route_names.h"
#include "support/installation.h"

namespace {

using kelvo::test::InstallationFixture;

class TrainTest : public InstallationFixture {
protected:
    // The same file that put and contentOf reach as data/Train.dat, so a test can write the text
    // and load it through a CTrain.
    std::string path() const { return (dataDir() / "Train.dat").string(); }
};

// Two sections (the controller's default): 192 t of locomotive.
constexpr double kLoco = 192000.0;

TEST_F(TrainTest, NoFileGivesTheDefaultConsist) {
    CTrain train(path());
    ASSERT_TRUE(train.load(0));
    EXPECT_EQ(train.getCoachCount(), 70);
    // 70 coaches of 14 m and 4 axles each give the 980 m here and the 280 axles below.
    EXPECT_DOUBLE_EQ(train.consistLength(), 980.0);
    EXPECT_EQ(train.getAxes(), 280);
    EXPECT_NEAR(train.getMass(), kLoco + 4000000.0, 1e-6);
    Coache c;
    ASSERT_TRUE(train.getCoach(0, c));
    // The load is what the declared weight leaves after the coaches' own 22 t each: 2460000 kg
    // over 70 coaches, about 35143 kg apiece.
    EXPECT_NEAR(c.getZagruzka(), (4000000.0 - 70 * 22000.0) / 70, 1e-6);
    EXPECT_EQ(c.getType(), 6);
    EXPECT_FALSE(train.getCoach(-1, c));
    EXPECT_FALSE(train.getCoach(70, c));
}

TEST_F(TrainTest, AResetConsistIsTheLocomotiveAloneUnderTheDeclaredConsistAndOneCoachCanBeChanged) {
    CTrain train(path());
    train.load(0);
    EXPECT_TRUE(train.changeCoach(69, [](Coache& c) { c.setZagruzka(0.0); }));
    // The change function must not be called at all for an index past the end, not even on a dummy
    // coach.
    EXPECT_FALSE(train.changeCoach(70, [](Coache&) { ADD_FAILURE() << "no coach 70"; }));
    Coache c;
    ASSERT_TRUE(train.getCoach(69, c));
    EXPECT_TRUE(c.isEmpty());

    // The first two arguments differ on purpose: 50 is the number of coaches, 60 the length in
    // conditional coaches of 14 m. That is why the length stays 840 m and not 700 m after the
    // reset.
    ASSERT_TRUE(train.ReInit(50, 60, 3000, 6, 2, 200, false));
    train.reset();
    EXPECT_EQ(train.getCoachCount(), 0);
    EXPECT_DOUBLE_EQ(train.getMass(), kLoco);
    // What was declared stays for the next entry or load; only what the coaches gave is gone.
    EXPECT_DOUBLE_EQ(train.consistWeight(), 3000000.0);
    EXPECT_DOUBLE_EQ(train.consistLength(), 840.0);
    EXPECT_EQ(train.getAxes(), 200);
    EXPECT_EQ(train.getVansBrakeOut(), 2);
    EXPECT_DOUBLE_EQ(train.brakeLoadCoef(), 1.0) << "the declared weight on no axles is a heavy axle load";
    EXPECT_DOUBLE_EQ(train.brakedShare(), 0.0) << "two cut-out coaches of none leave no braked share";
    train.logParamSource(5);
    EXPECT_EQ(train.paramSource(), 5);
}

// Makes a round trip through the file. The first train lives in its own block, so what the second
// one knows can come from the file alone.
TEST_F(TrainTest, EditSurvivesSaveAndLoad) {
    {
        CTrain train(path());
        train.load(0);
        ASSERT_TRUE(train.ReInit(50, 60, 4000, 6, 2, 200, false));
        train.setCoachesEmpty(3, 3, true);
        ASSERT_TRUE(train.save());
    }
    const std::string text = contentOf("data/Train.dat");
    // The header holds the version, the length in metres, the weight in tonnes and the coach
    // count, each on a line ended by CR LF. Comparing rfind from position 0 with 0 tests that the
    // text starts this way.
    EXPECT_EQ(text.rfind("ver 9.0\r\n840\r\n4000\r\n50\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\t14\tp\t\r\n"), std::string::npos) << "the empty coach";
    EXPECT_NE(text.find("VansBrakeOut\t2\t\r\nAxes\t200\t\r\nType\t0\t\r\n"), std::string::npos);

    CTrain again(path());
    again.load(0);
    EXPECT_EQ(again.getCoachCount(), 50);
    EXPECT_EQ(again.getVansBrakeOut(), 2);
    EXPECT_EQ(again.getAxes(), 200);
    EXPECT_DOUBLE_EQ(again.consistLength(), 840.0);
    Coache c;
    ASSERT_TRUE(again.getCoach(3, c));
    EXPECT_TRUE(c.isEmpty());
    // Shares the declared weight out again. Coach 3 stays at zero, so the other 49 carry 4000000 -
    // 50 * 22000 = 2900000 kg between them and the total mass does not change.
    again.ReInit();
    again.getCoach(3, c);
    EXPECT_EQ(c.getZagruzka(), 0.0) << "an empty coach takes no share of the weight";
    EXPECT_NEAR(again.getMass(), kLoco + 4000000.0, 1e-6);
}

TEST_F(TrainTest, LoadsAreWholeTonnesAndGroundLinkLengthsStayConditional) {
    // A coach line holds type, load in tonnes, length and a letter, g for loaded or p for empty.
    // Plain LF line ends are read as well as the CR LF that save writes.
    put("data/Train.dat", "ver 9.0\n28\n160\n2\n6\t57.14286\t1\tg\t\n13\t8\t17\tg\t\n");
    CTrain train(path());
    train.load(0);
    ASSERT_EQ(train.getCoachCount(), 2);
    Coache a, b;
    train.getCoach(0, a);
    train.getCoach(1, b);
    EXPECT_DOUBLE_EQ(a.getZagruzka(), 57142.86);
    EXPECT_DOUBLE_EQ(a.lengthInMetres(), 14.0) << "a length field of 1 is one conditional coach";
    EXPECT_DOUBLE_EQ(b.lengthInMetres(), 17.0);
    EXPECT_EQ(train.getVansBrakeOut(), 0) << "keys that are missing keep their values";
    ASSERT_TRUE(train.save());
    // The load is saved as whole tonnes, so 57142.86 kg becomes 57, while the length field stays
    // the conditional 1 and is not turned into 14.
    EXPECT_NE(contentOf("data/Train.dat").find("6\t57\t1\tg\t"), std::string::npos);

    // A load beyond every whole number of tonnes is written as the greatest one.
    put("data/Train.dat", "ver 9.0\n14\n1e30\n1\n6\t1e30\t1\tg\t\n");
    CTrain huge(path());
    huge.load(0);
    ASSERT_EQ(huge.getCoachCount(), 1);
    // 1e30 t does not fit a 64-bit integer, and converting such a double directly is undefined in
    // C++; the value has to be limited before the conversion.
    ASSERT_TRUE(huge.save());
    EXPECT_NE(contentOf("data/Train.dat").find("6\t9223372036854775807\t1\tg\t"), std::string::npos)
        << contentOf("data/Train.dat");
}

TEST_F(TrainTest, CorruptFilesGiveTheDefaults) {
    // Each body breaks one thing: a space after the version, its capitals, coach types 16 and 0, a
    // count of 256, a weight that is not a number, an infinite load. The last weight, 1e306 t, is
    // finite as read but overflows a double once it is turned into kilograms.
    for (const char* body : {"ver 9.0 \n980\n4000\n1\n6\t1\t14\tg\n", "VER 9.0\n980\n4000\n1\n6\t1\t14\tg\n",
                             "ver 9.0\n980\n4000\n1\n16\t1\t14\tg\n", "ver 9.0\n980\n4000\n1\n0\t1\t14\tg\n",
                             "ver 9.0\n980\n4000\n256\n", "ver 9.0\n980\nnan\n1\n6\t1\t14\tg\n",
                             "ver 9.0\n980\n4000\n1\n6\tinf\t14\tg\n", "ver 9.0\n980\n1e306\n1\n6\t1\t14\tg\n"}) {
        put("data/Train.dat", body);
        CTrain train(path());
        ASSERT_NO_THROW(train.load(0)) << body;
        EXPECT_EQ(train.getCoachCount(), 70) << body;
        EXPECT_TRUE(std::isfinite(train.getMass())) << body;
    }
}

// A file is taken only if its coach lines fit the count one by one. Reading field by field from a
// stream would not notice the last two bodies, since it splits "13-0" into 13 and -0, and "g6"
// into g and 6.
TEST_F(TrainTest, CoachLinesThatDoNotMatchTheCountRefuseTheFile) {
    const auto lines = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "6\t28\t14\tg\t\n";
        return text;
    };
    // The 1500 t train's file cut after its tenth coach line, one with a line to spare, one cut inside a line, and
    // two whose words run together so that the count of fields would still come out right.
    for (const std::string& body :
         {"ver 9.0\n420\n1500\n30\n" + lines(10), "ver 9.0\n420\n1500\n2\n" + lines(3),
          "ver 9.0\n420\n1500\n2\n" + lines(1) + "6\t28\n", "ver 9.0\n420\n1500\n2\n" + lines(1) + "13-0\t1\tg\n",
          std::string("ver 9.0\n420\n1500\n2\n6\t28\t14\tg6\n28\t14\tg\n")}) {
        put("data/Train.dat", body);
        CTrain train(path());
        train.load(0);
        EXPECT_EQ(train.getCoachCount(), 70) << body;
        EXPECT_DOUBLE_EQ(train.consistWeight(), 4000000.0) << body;
    }
    // The counterpart to the refusals: the same coach lines in the declared number are accepted,
    // even though the VansBrakeOut key is absent.
    put("data/Train.dat", "ver 9.0\n420\n1500\n30\n" + lines(30) + "Axes\t120\t\n");
    CTrain whole(path());
    whole.load(0);
    EXPECT_EQ(whole.getCoachCount(), 30);
    EXPECT_DOUBLE_EQ(whole.consistWeight(), 1500000.0);
}

TEST_F(TrainTest, ARefusedFileIsNotedWithItsCauseAndLineUntilASaveReplacesIt) {
    std::string cut = "ver 9.0\n1050\n6000\n75\n";
    for (int i = 0; i < 26; ++i) cut += "6\t80\t14\tg\t\n";
    // The 6000 t train cut after 26 of its 75 coach lines, garbage, an empty file; a missing file is no refusal.
    const struct {
        std::string body;
        std::string cause;
        int line;
    } cases[] = {{cut, "coach count 75 but 26 coach lines", 31},
                 {"\x13\x7f garbage\n1050\n", "no version line \"ver 9.0\"", 1},
                 {"", "no version line \"ver 9.0\"", 1},
                 {"ver 9.0\n980\n4000\n1\n16\t1\t14\tg\n", "coach type 16", 5},
                 // A header cut short would otherwise give the locomotive alone, braked as such.
                 {"ver 9.0\r\n1050\r\n6000\r\n", "cut short", 4},
                 {"ver 9.0\n1050\n", "cut short", 3},
                 {"ver 9.0\n", "cut short", 2},
                 {"ver 9.0\n1050\nsix\n", "weight unreadable", 3}};
    for (const auto& c : cases) {
        // The fault records outlive a CTrain, and each case expects exactly one damaged file, its
        // own.
        kernel::clearFileFaults();
        put("data/Train.dat", c.body);
        CTrain train(path());
        train.load(0);
        EXPECT_EQ(train.getCoachCount(), 70) << c.body;
        const auto refusal = train.refusal();
        ASSERT_TRUE(refusal) << c.body;
        EXPECT_EQ(refusal->cause, c.cause);
        EXPECT_EQ(refusal->line, c.line) << c.body;
        // checkText judges the text alone, without a file or a train, and must come to the same
        // line as load.
        const auto checked = CTrain::checkText(c.body);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->line, c.line);
        const auto damaged = kernel::damagedFiles();
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_EQ(damaged[0].file, path());
        EXPECT_NE(damaged[0].consequence.find(c.cause), std::string::npos) << damaged[0].consequence;

        // Saving puts the default consist over the refused text, which ends both the refusal held
        // by the train and the shared damage record.
        ASSERT_TRUE(train.save());
        EXPECT_FALSE(train.refusal()) << "the default train is in the file now";
        EXPECT_TRUE(kernel::damagedFiles().empty());
    }
    // A file that is there but cannot be read is refused too; one that is not there is no refusal.
    kernel::clearFileFaults();
    put("data/Train.dat", "ver 9.0\n420\n1500\n0\n");
    platform::sim::FileFault unreadable;
    unreadable.failReads = "Train.dat";
    platform::sim::setFileFault(unreadable);
    CTrain locked(path());
    locked.load(0);
    // The fault is lifted before the first ASSERT, because a failed ASSERT leaves the test at once
    // and would skip this step.
    platform::sim::setFileFault({});
    ASSERT_TRUE(locked.refusal());
    EXPECT_EQ(locked.refusal()->cause, "the file can not be read");
    EXPECT_EQ(kernel::damagedFiles().size(), 1u);
    kernel::clearFileFaults();
    std::filesystem::remove(dataDir() / "Train.dat");
    CTrain none(path());
    none.load(0);
    EXPECT_FALSE(none.refusal());
    EXPECT_TRUE(kernel::damagedFiles().empty());
    // A count of 0 that reads is the locomotive alone, as the file says.
    put("data/Train.dat", "ver 9.0\n20\n288\n0\n");
    CTrain alone(path());
    alone.load(0);
    EXPECT_FALSE(alone.refusal());
    EXPECT_EQ(alone.getCoachCount(), 0);
}

TEST_F(TrainTest, LocomotiveAloneHasItsOwnResistance) {
    CTrain train(path());
    // Nothing is loaded first, so the train has no coaches and recalc works on the locomotive
    // alone.
    train.recalc(false);
    EXPECT_DOUBLE_EQ(train.getMass(), kLoco);
    EXPECT_NEAR(train.A3(), 0.0048, 1e-15);
    EXPECT_NEAR(train.A2(), 0.0000792, 1e-15);
    EXPECT_NEAR(train.A1(), 0.000009072, 1e-15);
}

TEST_F(TrainTest, BrakeCoefficientsFollowAxleLoadAndCutOutBrakes) {
    // 10 coaches of type 6 (40 axles): the consist weight sets the mean axle load.
    for (const auto& [axleLoad, expected] : {std::pair{6000.0, 0.5}, {12000.0, 0.75}, {18000.0, 1.0}, {30000.0, 1.0}}) {
        CTrain train(path());
        ASSERT_TRUE(train.ReInit(10, 10, static_cast<int>(axleLoad * 40 / 1000), 6, 0, 40, true));
        EXPECT_NEAR(train.brakeLoadCoef(), expected, 1e-12) << axleLoad;
    }
    CTrain train(path());
    train.ReInit(10, 10, 720, 6, 4, 40, true);
    // The product of braked share and load coefficient: 4 of 10 coaches cut out leave 0.6, and 720
    // t on 40 axles is 18 t per axle, hence 1.0.
    EXPECT_NEAR(train.brakeCoef(), 0.6 * 1.0, 1e-12);
    // Without a lower bound 25 cut out of 10 would give a share of -1.5, a braking force that
    // drives the train.
    train.ReInit(10, 10, 720, 6, 25, 40, true);
    EXPECT_EQ(train.brakedShare(), 0.0) << "more coaches cut out than there are brake nothing, never push";
}

TEST_F(TrainTest, WeightCorrectionStartsAboveAHundredKilogramsPerCoach) {
    // Two empty coaches of type 6 (22 t each) under a declared weight that is `excess` per coach lighter.
    for (const auto& [excess, load] : {std::pair{100.0, 0.0}, {101.0, -101.0}}) {
        std::ostringstream file;
        file << "ver 9.0\n28\n" << (44000.0 - 2 * excess) / 1000.0 << "\n2\n6\t0\t14\tp\n6\t0\t14\tp\n";
        put("data/Train.dat", file.str());
        CTrain train(path());
        train.load(0);
        train.recalc(true);
        Coache c;
        train.getCoach(1, c);
        EXPECT_NEAR(c.getZagruzka(), load, 1e-9) << excess;
    }
}

TEST_F(TrainTest, CoupledTrainCoversTheOwnTrainOrIsRebuilt) {
    CTrain own(path()), coupled((dataDir() / "TrainRT.dat").string());
    own.ReInit(60, 60, 3500, 6, 0, 240, true);
    coupled.ReInit(120, 120, 7000, 6, 0, 480, true);
    // The coupled train already has at least the coaches, weight and axles of the own train, so it
    // is left as entered.
    coupled.ensureCovers(own);
    EXPECT_EQ(coupled.getCoachCount(), 120);
    EXPECT_EQ(coupled.getAxes(), 480);

    // 230 axles are fewer than the own train's 240, which is enough to rebuild the coupled train
    // as twice the own one: 120 coaches, 7000 t, 480 axles.
    coupled.ReInit(120, 120, 7000, 6, 0, 230, true);
    coupled.ensureCovers(own);
    EXPECT_EQ(coupled.getCoachCount(), 120);
    EXPECT_EQ(coupled.getAxes(), 480);
    EXPECT_DOUBLE_EQ(coupled.consistWeight(), 7000000.0);
    EXPECT_DOUBLE_EQ(coupled.consistLength(), 1680.0);

    // Doubling would give 400 coaches and 20000 t. The rebuild stops at 255 coaches and 18000 t,
    // and length and axles follow the limited count: 255 * 14 = 3570 m and 255 * 4 = 1020.
    own.ReInit(200, 250, 10000, 6, 0, 800, true);
    coupled.ensureCovers(own);
    EXPECT_EQ(coupled.getCoachCount(), 255);
    EXPECT_DOUBLE_EQ(coupled.consistWeight(), 18000000.0);
    EXPECT_DOUBLE_EQ(coupled.consistLength(), 3570.0);
    EXPECT_EQ(coupled.getAxes(), 1020);
}

TEST_F(TrainTest, ReInitRefusesBadValuesAndIgnoresSmallWeightChanges) {
    CTrain train(path());
    train.load(0);
    // Each row spoils one value of an otherwise acceptable request, in the order coaches, length,
    // weight, cut-out coaches, axles. The last has one coach more than the limit of 255.
    for (const auto& bad :
         {std::array{-1, 70, 4000, 0, 280}, std::array{70, -1, 4000, 0, 280}, std::array{70, 70, -1, 0, 280},
          std::array{70, 70, 4000, -1, 280}, std::array{70, 70, 4000, 0, -1}, std::array{256, 70, 4000, 0, 280}}) {
        EXPECT_FALSE(train.ReInit(bad[0], bad[1], bad[2], 6, bad[3], bad[4], false));
        EXPECT_EQ(train.getCoachCount(), 70);
    }
    EXPECT_FALSE(train.ReInit(70, 70, 4000, 6, 0, 280, false)) << "the current values change nothing";
    const double before = train.consistWeight();
    CTrain other(path());
    other.ReInit(10, 10, 500, 6, 0, 40, true);
    // 899 kg from the current weight: the same; 900 kg: applied.
    put("data/Train.dat", "ver 9.0\n140\n500.899\n0\n");
    other.load(0);
    // The weight alone is too close to count as a change, but the file holds no coaches while ten
    // are asked for, so the request is carried out.
    EXPECT_TRUE(other.ReInit(10, 10, 500, 6, 0, 40, false)) << "the coach list differs after the load";
    put("data/Train.dat",
        "ver 9.0\n140\n500.899\n10\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n"
        "6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\nAxes\t40\n");
    other.load(0);
    // Length, coaches and axles now agree with the request and only 899 kg differ, so ReInit
    // returns false and the loaded weight stays. False therefore means either a bad value or
    // nothing to change.
    EXPECT_FALSE(other.ReInit(10, 10, 500, 6, 0, 40, false));
    EXPECT_DOUBLE_EQ(other.consistWeight(), 500899.0);
    put("data/Train.dat",
        "ver 9.0\n140\n500.9\n10\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n"
        "6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\n6\t0\t14\tg\nAxes\t40\n");
    other.load(0);
    EXPECT_TRUE(other.ReInit(10, 10, 500, 6, 0, 40, false));
    EXPECT_DOUBLE_EQ(other.consistWeight(), 500000.0);
    EXPECT_DOUBLE_EQ(train.consistWeight(), before);
}

// Keeps what a save reports. The train stores only a pointer to the listener, so a Recorder must
// live for as long as that train may still notify.
struct Recorder final : integrator::ITrainListener {
    virtual ~Recorder() = default;
    explicit Recorder(CTrain& t) : train(t) {}
    void onTrainChanged(double mass) override {
        masses.push_back(mass);
        // This runs inside save, so the train has to be readable at that moment; a non-recursive
        // lock held during the call would block here.
        coachesSeen = train.getCoachCount();  // a listener may read the train it is told about
    }
    CTrain& train;
    std::vector<double> masses;
    int coachesSeen = -1;
};

TEST_F(TrainTest, SaveTellsListenersTheMassAndReportsAFailedWrite) {
    CTrain train(path());
    train.load(0);
    Recorder r(train);
    train.addListener(&r);
    EXPECT_TRUE(train.save());
    ASSERT_EQ(r.masses.size(), 1u);
    EXPECT_NEAR(r.masses[0], kLoco + 4000000.0, 1e-6);
    EXPECT_EQ(r.coachesSeen, 70);
    // The parent directories do not exist, so loading falls back to the defaults and writing
    // fails, which save must report by returning false.
    CTrain nowhere((directory() / "missing" / "deeper" / "Train.dat").string());
    nowhere.load(0);
    EXPECT_FALSE(nowhere.save());
}

// A consist entered while the disk is full must still reach the train file once the disk has room again: without a
// later change nothing else writes it, and the next start would load the old consist.
class TrainDelayedSave : public kelvo::test::DelayedWriterFixture {};

TEST_F(TrainDelayedSave, ASaveThatFailedIsTriedAgainUntilItIsWritten) {
    // saveDelayed takes no train and writes the shared one, so the consist is entered there and
    // not in a local CTrain.
    CTrain& own = integrator::train::single();
    ASSERT_TRUE(own.ReInit(12, 12, 600, 6, 1, 48, true));
    // Saves that earlier tests of the program left pending go first, and the train file they may have written goes.
    theDWriter().start();
    os::delay(DWriter::writeDelay + 0.5);
    // The file must be gone before the disk fills up, or its absence after the refused saves would
    // prove nothing.
    std::filesystem::remove(dataDir() / "Train.dat");
    kernel::clearFileFaults();
    platform::sim::FileFault full;
    full.diskFull = true;
    platform::sim::setFileFault(full);
    kelvo::test::LogCapture capture;
    storage::train::saveDelayed(0);
    // Long enough for three attempts. The log capture was opened just before, so the error count
    // covers this episode alone.
    os::delay(3 * DWriter::writeDelay + 0.5);
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "Train.dat"));
    EXPECT_EQ(capture.linesWith("[ERROR]"), 1) << "three refused saves, one error line for the episode:\n"
                                               << capture.text();
    platform::sim::setFileFault({});
    // One more delay is enough, since the writer keeps a refused save pending and tries it again
    // by itself.
    os::delay(DWriter::writeDelay + 0.5);
    const std::string text = contentOf("data/Train.dat");
    EXPECT_EQ(text.rfind("ver 9.0\r\n168\r\n600\r\n12\r\n", 0), 0u) << "written without a new change: " << text;
    EXPECT_TRUE(kernel::failingWrites().empty()) << "the episode of failed writes is over";
    EXPECT_EQ(theDWriter().pending(), 0u) << "nothing more to write";
    kernel::clearFileFaults();
}

TEST(Coache, TypesFlagsAndTable) {
    Coache c;
    EXPECT_EQ(c.setType(0), 0);
    // setType returns the number it was given even when it does not take it; only getType shows
    // that the coach kept type 6.
    EXPECT_EQ(c.getType(), 6);
    EXPECT_EQ(c.setType(16), 16);
    EXPECT_EQ(c.getType(), 6);
    c.setZagruzka(0.0);
    EXPECT_TRUE(c.isEmpty());
    c.setZagruzka(5000.0);
    // A coach set empty still counts as empty at 5 t, so the flag does not simply mean a load of
    // zero.
    EXPECT_TRUE(c.isEmpty());
    // The weight and length lookups throw for numbers outside the type table, unlike setType,
    // which quietly keeps the old type.
    EXPECT_THROW(Train::getCoachWeightByItsType(16), std::runtime_error);
    EXPECT_THROW(Train::getCoachLengthByItsType(0), std::runtime_error);
    EXPECT_EQ(Train::getCoachTypeDescriptionByItsType(0), "");
    c.setType(10);
    // Type 10 is accepted as a coach type but has no counterpart here, so a valid type does not
    // guarantee that this call succeeds.
    EXPECT_THROW(c.getErgType(), std::runtime_error);
}

TEST(Coache, PrintShowsTheTypesLengthWhateverTheLengthField) {
    // A ground-link coach of type 13 (32 t, 17 m) whose length field holds one conditional coach.
    const Coache c(8000.0, 13, 1.0, false, false, true);
    // The expected text is compared whole, including the missing space between the type number and
    // the words after it. Weights are printed in tonnes, so the load of 8000 kg appears as 8.
    std::ostringstream text;
    c.print(text, 0);
    EXPECT_EQ(text.str(),
              "[CCoache] = \n\t m_weight=32\t m_length=17\t m_zagruzka=8\t m_type=13gruzonijZagruzkaHard\n");
}

TEST(CLocomotiv, Names) {
    // The third number is padded to three digits but not cut when longer: 5 becomes 005 and 1234
    // stays. A 0 there prints as question marks, and a series without a name is shown as its
    // number in brackets.
    const struct {
        LocoIdent id;
        std::string_view name;
    } cases[] = {
        {{3, 226, 5, 0}, "ВЛ80Т-005"_cp},
        {{8, 0, 0, 1}, "2ЭС6-???А"_cp},
        {{5, 222, 1234, 2}, "2ZI5D1234-2"},
        {{12, 0, 7, 0}, "(12) 007"},
    };
    for (const auto& c : cases) EXPECT_EQ(CLocomotiv::makeName(c.id), c.name);
}

}  // namespace
