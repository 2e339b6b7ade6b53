// The temporary speed-limit screens: pairing the positions entered, the section choice, the editor and the file.
#include "ui/route/dyn_vlim_screens.h"

#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

#include "integrator/motion/motion.h"
#include "kernel/files/file_faults.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "storage/cache/dyn_vlims_cache.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "support/dyn_limit.h"
#include "ui/train/train_fixture.h"

namespace {

using kelvo::test::RouteScreens;
using storage::test::kShift;
using ui::DinamicVelLimElem;
using ui::Key;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

/// [begin, end] of each candidate; end −1 for an unmatched position.
std::vector<std::pair<double, double>> spans(const std::vector<DinamicVelLimElem>& candidates) {
    std::vector<std::pair<double, double>> out;
    for (const auto& c : candidates) out.emplace_back(c.begin, c.end);
    return out;
}

TEST(DynVlimPairing, BeginsPairWithTheEndsAfterThemAndAnEndBeforeABeginSwapsThePositions) {
    // Kilometre 10 from picket 5 back to picket 2, an order that only the swapped case puts to
    // use. The other cases take nothing from it but the picket numbers.
    const DinamicVelLimElem entered = kelvo::test::dynLimit({.beginKm = 10, .beginPk = 5, .endKm = 10, .endPk = 2});
    using Spans = std::vector<std::pair<double, double>>;
    const struct {
        const char* what;
        std::vector<int> b0, e1, e0, b1;
        Spans expected;
    } cases[] = {
        {"one part", {1000}, {1200}, {1100}, {1100}, Spans{{1000, 1200}}},
        {"the position in two parts",
         {6000, 1000},
         {6200, 1200},
         {6100, 1100},
         {6100, 1100},
         Spans{{1000, 1200}, {6000, 6200}}},
        {"end picket before the begin", {9400}, {9200}, {9100}, {9500}, Spans{{9100, 9500}, {9400, -1}}},
        {"no end on the route", {1000}, {}, {}, {1100}, Spans{{1000, -1}}},
        {"nothing on the route", {}, {}, {}, {}, Spans{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spans(ui::pairCandidates(entered, c.b0, c.e1, c.e0, c.b1)), c.expected) << c.what;

    const auto swapped = ui::pairCandidates(entered, {9400}, {9200}, {9100}, {9500});
    // Exchanging the coordinates must exchange the picket numbers too, or the limit would be shown
    // with its ends reversed.
    EXPECT_EQ(swapped[0].beginPk, 2);
    EXPECT_EQ(swapped[0].endPk, 5);
    EXPECT_EQ(swapped[1].beginPk, 5) << "an unmatched entry keeps the positions as entered";
}

TEST(DynVlimPairing, ACandidateInsideOthersIsRemovedButUnmatchedEntriesStay) {
    // 100 to 200 m lies within 0 to 300 m and goes. The entry at 150 m lies there as well, but
    // with no end it covers nothing that could be compared, so it stays.
    std::vector<DinamicVelLimElem> c{kelvo::test::dynLimit({.begin = 100, .end = 200}),
                                     kelvo::test::dynLimit({.begin = 0, .end = 300}),
                                     kelvo::test::dynLimit({.begin = 150, .end = -1})};
    ui::removeCoveredCandidates(c);
    EXPECT_EQ(spans(c), (std::vector<std::pair<double, double>>{{0, 300}, {150, -1}}));
}

// Runs the editor against the stored limits: a test types into a dialog or presses a key, then
// reads the list back from storage. The limits live outside the fixture, so they are cleared after
// each test and cannot reach the next one.
class DynVlims : public RouteScreens {
protected:
    void SetUp() override {
        RouteScreens::SetUp();
        editor.setParent(&menu);
    }
    void TearDown() override {
        storage::vlims::setDynVlims({});
        // The link to the menu made in SetUp is undone before the base fixture takes the user
        // interface down.
        editor.setParent(nullptr);
        RouteScreens::TearDown();
    }
    /// Picket p of kilometre k on the small route: its start, m.
    static double picket(int km, int pk) { return kShift + (km - 1) * 1000.0 + (pk - 1) * 100.0; }
    // Returns the limits the editor works on; those of the cab signals, such as kind 1, are left
    // out and have a getter of their own.
    static std::vector<DinamicVelLimElem> drivers() { return storage::vlims::getDynVlimsFiltered(); }

    /// Opens the editor's item (0 "<Добавить>") and types the five fields, then confirms.
    void enter(int item, std::initializer_list<int> fields) {
        // The editor is opened first so that its items match the limits stored now. Item n is the
        // nth limit of the filtered list, and an item that does not exist throws from at().
        open(editor);
        ui::CUIScreen* dialog = editor.items().at(static_cast<std::size_t>(item)).get();
        open(*dialog);
        // The order is begin kilometre, begin picket, end kilometre, end picket, speed in km/h.
        // Enter2 follows the last field too; only Enter confirms.
        for (const int f : fields) {
            type(f);
            press(Key::Enter2);
        }
        press(Key::Enter);
    }
    static DinamicVelLimElem limit(int bkm, int bpk, int ekm, int epk, double kmh) {
        // The end picket is included, hence the extra 100 m, and the speed is stored in m/s. For
        // example, 2.1 to 2.3 at 40 km/h covers 1000 to 1300 m of the small route at about 11.1
        // m/s.
        return kelvo::test::dynLimit({.beginKm = bkm,
                                      .beginPk = bpk,
                                      .endKm = ekm,
                                      .endPk = epk,
                                      .begin = picket(bkm, bpk),
                                      .end = picket(ekm, epk) + 100.0,
                                      .v = kmh / 3.6});
    }

    ui::CUIMenu menu{"Ограничения"};
    ui::CDynVlimEditScr editor{fromUtf8("Редактирование")};
};

TEST_F(DynVlims, AnEndOfZeroMeansTheBeginPicketAndTooLowASpeedIsRefused) {
    // The positions are good and only the 4 km/h is too low, so the refusal can come from nothing
    // but the speed.
    enter(0, {2, 1, 0, 0, 4});
    EXPECT_TRUE(shows("Введите скорость"));
    EXPECT_TRUE(drivers().empty());
    ui().closePopup();

    enter(0, {2, 1, 0, 0, 60});
    const auto list = drivers();
    ASSERT_EQ(list.size(), 1u);
    // A limit entered by hand gets kind 4, just above the kinds 0 to 3 that have their own getter.
    EXPECT_EQ(list[0].kind, 4);
    EXPECT_EQ(list[0].endKm, 2);
    EXPECT_EQ(list[0].endPk, 1);
    EXPECT_DOUBLE_EQ(list[0].begin, picket(2, 1));
    // A one-picket limit ends where the next picket starts: 1000 to 1100 m.
    EXPECT_DOUBLE_EQ(list[0].end, picket(2, 2));
    EXPECT_DOUBLE_EQ(list[0].v, 60 / 3.6);
    EXPECT_EQ(ui().current(), &editor) << "the editor follows";
    ui().paint();
    EXPECT_TRUE(shows("2.1-2.1*60")) << shown();
}

TEST_F(DynVlims, APositionNotOnTheRouteStoresNothing) {
    // Neither kilometre 50 nor 51 is on the route, so there is no candidate to offer and no
    // section choice opens.
    enter(0, {50, 1, 51, 1, 40});
    EXPECT_TRUE(shows("Неправильно заданы координаты"));
    EXPECT_TRUE(drivers().empty());
}

TEST_F(DynVlims, AnEndBeforeTheBeginOffersTheSwappedSectionAndTheUnmatchedPosition) {
    // Picket 5 starts at 2400 m, after picket 2 ends at 2200 m. Two candidates result: the swapped
    // span from 2100 to 2500 m and the begin at 2400 m without an end.
    enter(0, {3, 5, 3, 2, 40});
    auto* sections = dynamic_cast<ui::CDynVlimSectionMenu*>(ui().current());
    ASSERT_NE(sections, nullptr) << "the section choice opens";
    ASSERT_EQ(sections->items().size(), 2u);
    EXPECT_EQ(toUtf8(sections->items()[0]->getTitle()), "Первая:Вторая");

    // The second item is the candidate without an end. It can be chosen, but it is refused on the
    // choice and nothing is stored.
    press(Key::Digit2);
    EXPECT_TRUE(shows("Неправильно заданы координаты"));
    EXPECT_TRUE(drivers().empty());
    ui().closePopup();

    // The refused choice has not used up the candidates, so the same menu can still give the valid
    // one.
    ui().setCurrent(sections);
    press(Key::Digit1);
    const auto list = drivers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].beginPk, 2);
    EXPECT_EQ(list[0].endPk, 5);
    EXPECT_DOUBLE_EQ(list[0].begin, picket(3, 2));
    // Picket 5 is included, so the limit ends at the start of picket 6, 2500 m.
    EXPECT_DOUBLE_EQ(list[0].end, picket(3, 6));
    EXPECT_EQ(ui().current(), &editor);
}

TEST_F(DynVlims, EditingOneLimitMovesItKeepsItsOwnKindAndKeepsTheOthersAndTheCabSignalLimits) {
    const DinamicVelLimElem cab =
        kelvo::test::dynLimit({.begin = picket(9, 1), .end = picket(9, 5), .v = 20 / 3.6, .kind = 1});
    // A host's limit of a kind of its own, which is not the kind the editor gives a new limit.
    DinamicVelLimElem host = limit(4, 1, 4, 2, 50);
    // Both values differ from those of a new limit, so an edit that built the limit afresh instead
    // of changing the old one would show.
    host.spare = 3;
    host.kind = 7;
    storage::vlims::setDynVlims({limit(2, 1, 2, 3, 40), cab, host, limit(6, 1, 6, 9, 70)});
    // Item 2 is the host's limit although it is third in storage: the cab-signal limit before it
    // has no line in the editor. The edit has to translate the number, or it would overwrite the
    // wrong entry.
    enter(2, {4, 3, 5, 4, 30});
    const auto list = drivers();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].endPk, 3);
    EXPECT_EQ(std::tuple(list[1].beginKm, list[1].beginPk, list[1].endKm, list[1].endPk), std::tuple(4, 3, 5, 4));
    EXPECT_DOUBLE_EQ(list[1].begin, picket(4, 3));
    EXPECT_DOUBLE_EQ(list[1].end, picket(5, 5));
    EXPECT_DOUBLE_EQ(list[1].v, 30 / 3.6);
    EXPECT_EQ(list[1].kind, 7);
    EXPECT_EQ(list[1].spare, 3);
    EXPECT_EQ(list[2].endPk, 9);
    // Storing an edit replaces the whole list, so the cab-signal limit has to be carried over with
    // it.
    ASSERT_EQ(storage::vlims::getDynVlimsKinds0to3().size(), 1u);
    EXPECT_EQ(storage::vlims::getDynVlimsKinds0to3()[0].kind, 1);
}

TEST_F(DynVlims, EraseRemovesTheChosenLimitAndNothingOnTheAddLine) {
    storage::vlims::setDynVlims({limit(2, 1, 2, 3, 40), limit(4, 1, 4, 2, 50)});
    open(editor);
    // The cursor starts on the add line, which stands for no limit, so the erase key has nothing
    // to remove. One step down is the first limit.
    press(Key::List);
    EXPECT_EQ(drivers().size(), 2u);
    press(Key::Down);
    press(Key::List);
    ASSERT_EQ(drivers().size(), 1u);
    EXPECT_EQ(drivers()[0].beginKm, 4);
    EXPECT_EQ(editor.items().size(), 2u) << "the editor is rebuilt";
}

TEST_F(DynVlims, ALimitThatIsGoneIsNeitherShownNorStoredAndEveryPicketCanBeEditedAgain) {
    // Picket 25 is beyond the usual ten of a kilometre. A limit that already has such a number
    // must stay editable, so the dialog's range for it reaches further.
    storage::vlims::setDynVlims({limit(2, 1, 2, 3, 40), limit(4, 25, 4, 28, 50)});
    open(editor);
    auto& second = dynamic_cast<ui::CDynVlimDlg&>(*editor.items()[2]);
    open(second);
    EXPECT_EQ(second.getIntValue(2), 25);
    EXPECT_TRUE(second.findValue(2)->isValid()) << "pickets up to 30 for an existing limit too";
    ui().setCurrent(&editor);

    // The list shrinks behind the editor's back, so the open item now stands for a second limit
    // that no longer exists.
    storage::vlims::setDynVlims({limit(2, 1, 2, 3, 40)});
    open(second);
    EXPECT_TRUE(shows("Ошибка"));
    // Closing the first message makes the check after the confirmation prove a second refusal.
    ui().closePopup();
    // The begin kilometre and the speed are typed and the three fields between are skipped, so the
    // confirmation reaches the storing step with a number that names no limit.
    type(2);
    press(Key::Enter2);
    press(Key::Enter2);
    press(Key::Enter2);
    press(Key::Enter2);
    type(40);
    press(Key::Enter);
    EXPECT_TRUE(shows("Ошибка"));
    EXPECT_EQ(drivers().size(), 1u) << "nothing stored for a number that names no limit";
}

TEST_F(DynVlims, DeletedLimitsComeBackFromTheFileUntilTheNextChange) {
    storage::vlims::setDynVlims({limit(2, 1, 2, 3, 40), limit(4, 1, 4, 2, 50)});
    storage::vlims::saveDynVlimsDelayed();
    // The writer's thread is not started in this fixture, so the queued save is written here at
    // once. Without it there would be no file to restore from.
    theDWriter().flushAll();
    ui::DelDynVlims(0, 0);
    ui().paint();
    EXPECT_TRUE(shows("Временные ограничения удалены"));
    EXPECT_TRUE(drivers().empty());
    ui::LoadDynVlims(0, 0);
    ui().paint();
    EXPECT_TRUE(shows("Ограничения загружены"));
    EXPECT_EQ(drivers().size(), 2u);
}

/// The system's own delayed writer runs, and the file of the small route is read as the next construction reads it.
class DynVlimsOnDisk : public DynVlims {
protected:
    void SetUp() override {
        DynVlims::SetUp();
        theDWriter().start();
    }
    void TearDown() override {
        // The fault is lifted first so that no refusal outlasts the test. The writer's thread is
        // then stopped and joined before the limits are cleared, so it cannot run while they are
        // being torn down.
        refuseTheFile(false);
        theDWriter().stop();
        theDWriter().join(-1);
        DynVlims::TearDown();
    }
    /// The disk refuses (or takes again) every write of the small route's file.
    static void refuseTheFile(bool refuse) {
        // A default fault refuses nothing, so setting it lifts the refusal. Reads are not touched:
        // the file can be inspected while its writes fail.
        platform::sim::FileFault fault;
        if (refuse) fault.failWrites = "_dvl7.swp";
        platform::sim::setFileFault(fault);
    }
    /// The speeds of the limits in the file, km/h, in file order.
    std::vector<int> speedsOnDisk() const {
        std::vector<DinamicVelLimElem> limits;
        // An unreadable file gives -1, which no expected list contains, so it cannot be mistaken
        // for a file with no limits.
        if (!storage::vlims::readDynVlimsCache((dataDir() / "_dvl7.swp").string(), limits)) return {-1};
        std::vector<int> out;
        // Rounding is needed because the speed went through m/s: 60 / 3.6 * 3.6 may come out just
        // under 60, and a plain cast would make it 59.
        for (const auto& d : limits) out.push_back(static_cast<int>(std::lround(d.v * 3.6)));
        return out;
    }
    static std::vector<int> speedsInMemory() {
        std::vector<int> out;
        for (const auto& d : drivers()) out.push_back(static_cast<int>(std::lround(d.v * 3.6)));
        return out;
    }
    /// Longer than any delay of the writer.
    static constexpr double kSettle = 2 * DWriter::writeDelay;
};

TEST_F(DynVlimsOnDisk, DeletingAllSoonAfterAChangeKeepsThatChangeForTheRestore) {
    // Only the first limit gets time to reach the disk. The second is still queued when everything
    // is deleted, so the deletion itself must see that it is written, and the emptied list must
    // not replace it.
    enter(0, {2, 1, 0, 0, 40});
    os::delay(kSettle);
    ASSERT_EQ(speedsOnDisk(), std::vector<int>{40});
    enter(0, {4, 1, 0, 0, 60});
    os::delay(1.0);  // the change's save still waits

    ui::DelDynVlims(0, 0);
    ui().paint();
    EXPECT_TRUE(shows("Временные ограничения удалены"));
    EXPECT_TRUE(drivers().empty());
    os::delay(kSettle);
    EXPECT_EQ(speedsOnDisk(), (std::vector<int>{40, 60})) << "the file as the driver had it before the deletion";

    ui::LoadDynVlims(0, 0);
    ui().paint();
    EXPECT_TRUE(shows("Ограничения загружены"));
    EXPECT_EQ(speedsInMemory(), (std::vector<int>{40, 60}));
}

TEST_F(DynVlimsOnDisk, DeletingAllWithNothingPendingWritesNothingAndTheNextChangeIsSavedAsEver) {
    enter(0, {2, 1, 0, 0, 40});
    os::delay(kSettle);
    ASSERT_EQ(speedsOnDisk(), std::vector<int>{40});

    // A disk that refuses the file shows whether the deletion tries to write it.
    refuseTheFile(true);
    // Refusals are counted, so an unchanged count over two writer delays proves that no write was
    // even tried. Reading the file alone could not tell a rewrite with the same content from none.
    const int refusedBefore = platform::sim::fileFaultCounts().writes;
    ui::DelDynVlims(0, 0);
    ui().paint();
    EXPECT_TRUE(shows("Временные ограничения удалены"));
    os::delay(kSettle);
    EXPECT_EQ(platform::sim::fileFaultCounts().writes, refusedBefore);
    refuseTheFile(false);
    EXPECT_EQ(speedsOnDisk(), std::vector<int>{40});

    enter(0, {4, 1, 0, 0, 60});
    // Half a second before the delay is over the file must still hold the old list. After it the
    // file holds only 60, because the limit of 40 was deleted from memory before the new one was
    // entered.
    os::delay(DWriter::writeDelay - 0.5);
    EXPECT_EQ(speedsOnDisk(), std::vector<int>{40}) << "not before the writer's delay";
    os::delay(kSettle);
    EXPECT_EQ(speedsOnDisk(), std::vector<int>{60}) << "the change after the deletion rewrites the file";
}

TEST_F(DynVlimsOnDisk, AChangeTheDiskRefusesAtTheDeletionIsToldAndWrittenOnceTheDiskTakesIt) {
    enter(0, {2, 1, 0, 0, 40});
    os::delay(kSettle);
    enter(0, {4, 1, 0, 0, 60});
    os::delay(1.0);

    refuseTheFile(true);
    // The list with 40 and 60 cannot be written now. The deletion goes ahead regardless, so that
    // list has to be kept apart from the emptied one until the disk takes it.
    ui::DelDynVlims(0, 0);
    ui().paint();
    EXPECT_TRUE(shows("Ошибка записи ! Изменения не сохранены!")) << shown();
    EXPECT_TRUE(drivers().empty()) << "the limits are deleted all the same";
    const int refusedAtTheDeletion = platform::sim::fileFaultCounts().writes;
    // Six writer delays leave room for several further attempts, and the higher count shows that
    // the save was not given up after the first refusal.
    os::delay(3 * kSettle);
    EXPECT_GT(platform::sim::fileFaultCounts().writes, refusedAtTheDeletion) << "tried again while the disk refuses";
    const auto failing = kernel::failingWrites();
    ASSERT_EQ(failing.size(), 1u);
    EXPECT_NE(failing[0].file.find("_dvl7.swp"), std::string::npos) << failing[0].file;
    EXPECT_EQ(speedsOnDisk(), std::vector<int>{40});

    refuseTheFile(false);
    os::delay(kSettle);
    EXPECT_EQ(speedsOnDisk(), (std::vector<int>{40, 60}))
        << "the list as it stood before the deletion, never the emptied one";
    EXPECT_TRUE(kernel::failingWrites().empty()) << "and the write error ends";
    EXPECT_TRUE(drivers().empty());
    ui::LoadDynVlims(0, 0);
    EXPECT_EQ(speedsInMemory(), (std::vector<int>{40, 60}));
}

TEST_F(DynVlimsOnDisk, AChangeAfterARefusedDeletionIsWhatTheDiskGetsOnceItTakesWrites) {
    // The limit of 40 never reaches the disk: it is still queued at the deletion, which is
    // refused, and is then owed. The later limit of 70 must win, or the retry would bring back a
    // list older than memory.
    enter(0, {2, 1, 0, 0, 40});
    os::delay(1.0);
    refuseTheFile(true);
    ui::DelDynVlims(0, 0);
    enter(0, {4, 1, 0, 0, 70});
    os::delay(kSettle);
    refuseTheFile(false);
    os::delay(kSettle);
    EXPECT_EQ(speedsOnDisk(), std::vector<int>{70}) << "the list owed from before the deletion is older";
    EXPECT_TRUE(kernel::failingWrites().empty());
}

TEST_F(DynVlimsOnDisk, ARestoreWhileTheDeletionsChangeIsStillOwedBringsTheListTheDiskWillHold) {
    enter(0, {2, 1, 0, 0, 40});
    os::delay(kSettle);
    enter(0, {4, 1, 0, 0, 60});
    os::delay(0.8);
    refuseTheFile(true);
    ui::DelDynVlims(0, 0);
    // The file still holds only 40 while the owed list holds 40 and 60. Restoring from the file
    // would leave memory behind what the retry writes later.
    ui::LoadDynVlims(0, 0);
    EXPECT_EQ(speedsInMemory(), (std::vector<int>{40, 60})) << "not the older file";

    refuseTheFile(false);
    os::delay(kSettle);
    EXPECT_EQ(speedsOnDisk(), (std::vector<int>{40, 60})) << "memory and file agree";
    // Memory holds the restored list, so the new limit is added to it. Had the restore brought
    // only the file, this save would have lost the 60.
    enter(0, {6, 1, 0, 0, 70});
    os::delay(kSettle);
    EXPECT_EQ(speedsOnDisk(), (std::vector<int>{40, 60, 70})) << "the next change keeps every limit";
}

TEST_F(DynVlimsOnDisk, ASaveTheWriterHasBegunDoesNotWriteTheListTheDeletionEmptied) {
    enter(0, {2, 1, 0, 0, 40});
    {
        // The save falls due on the writer's thread while the deletion holds the limits.
        storage::LimitLocks held;
        os::delay(kSettle);
        // The deletion runs on the thread that holds the limits, while the due save has to wait
        // for them. Once the block ends that save goes on and finds the list already empty, yet
        // the file must get the 40.
        ui::DelDynVlims(0, 0);
    }
    os::delay(kSettle);
    EXPECT_EQ(speedsOnDisk(), std::vector<int>{40});
    ui::LoadDynVlims(0, 0);
    EXPECT_EQ(speedsInMemory(), std::vector<int>{40});
}

TEST_F(DynVlimsOnDisk, ASaveTheDiskRefusedIsTriedAgainUntilItIsWritten) {
    // The fault is set before the first change, so this is an ordinary save that fails, with no
    // deletion involved. It has to stay queued and be tried again.
    refuseTheFile(true);
    enter(0, {2, 1, 0, 0, 40});
    os::delay(kSettle);
    EXPECT_EQ(kernel::failingWrites().size(), 1u) << "the driver is told";
    refuseTheFile(false);
    os::delay(kSettle);
    EXPECT_EQ(speedsOnDisk(), std::vector<int>{40}) << "the change reaches the disk once it takes writes again";
    EXPECT_TRUE(kernel::failingWrites().empty()) << "and the write error ends";
}

TEST_F(DynVlims, AnEmptySectionChoiceIgnoresTheEnterKey) {
    ui::CDynVlimSectionMenu sections;
    // With no candidates there is no item under the cursor, so Enter has nothing to store and the
    // screen stays.
    sections.offer({}, 0);
    ui().setCurrent(&sections);
    press(Key::Enter);
    EXPECT_EQ(ui().current(), &sections);
}

TEST_F(DynVlims, EveryStoredOrDeletedLimitReachesTheBrakingCurvesWithoutLeavingTheEditor) {
    ASSERT_TRUE(integrator::isConstructed());
    // The middle of the picket, 50 m from either end of the limit, so the result does not depend
    // on how the ends themselves are treated.
    const double inside = picket(2, 1) + 50.0;
    const double before = integrator::getVelLims(inside);
    // If the route already allowed 30 km/h or less here, the check below would pass without the
    // entered limit having any effect.
    ASSERT_GT(before, 30 / 3.6 + 0.1) << "the route itself allows more than the limit entered";

    enter(0, {2, 1, 0, 0, 30});
    ASSERT_EQ(drivers().size(), 1u);
    EXPECT_NEAR(integrator::getVelLims(inside), 30 / 3.6, 1e-9) << "a stored limit";

    open(editor);
    press(Key::Down);
    press(Key::List);
    ASSERT_TRUE(drivers().empty());
    // The value must return to exactly what the route gave before, which shows that the deletion
    // is passed on as well and the curves keep nothing of the old limit.
    EXPECT_NEAR(integrator::getVelLims(inside), before, 1e-9) << "a deleted limit";
}

}  // namespace
