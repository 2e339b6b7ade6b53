/*
 * Implements the screens that show and edit a train wagon by wagon or by ranges, and those that
 * sum up its masses and lengths. Editors pick the train by mode through selectTrain, change it,
 * and then call applyTrainChanges, which must come last because it saves and recomputes from the
 * changed train. Wagons are numbered from 1 on the screen and from 0 in the train. The list
 * creates one dialog per wagon, and these look their wagon up again by index, since the train may
 * have changed meanwhile. The summary screens only read.
 */
#include "ui/train/wagon_screens.h"

#include <cmath>

#include "facades/controller.h"
#include "facades/rt.h"
#include "integrator/train/train.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "ui/core/user_interface.h"
#include "ui/train/train_changes.h"

namespace ui {

namespace {

constexpr std::uint8_t kServiceBit = 0x20;
constexpr double kAddedWagonLoad = 22000.0;  // kg
/// A load typed in whole tonnes that differs by no more than this is the stored one.
constexpr double kLoadTolerance = 5.0;  // kg
constexpr int kPerWagonGroundData = 4;  // parameter source: per-wagon loading from the ground
constexpr int kFromDriver = 5;          // parameter source: entered by the driver
constexpr int kMaxWagonNumber = 255;
constexpr int kMaxWagonLoad = 100;       // t
constexpr double kHeavyTare = 100000.0;  // kg: lighter tares are shown with a leading "0"

// Kilograms to whole tonnes for display: 28400 kg gives 28. The fraction is lost, so a result must
// not be written back as the stored figure.
long long tonnes(double kg) {
    return util::round(kg * 0.001);
}

bool serviceMode() {
    return (UserInterface::getMode() & kServiceBit) != 0;
}

std::unique_ptr<CUIIntValue> wagonNumber(std::uint16_t id, int value) {
    return std::make_unique<CUIIntValue>(id, value, 1, kMaxWagonNumber);
}

/// The line that names a refused train file: its name without the directory and "отвергнут", or "отверг." where the
/// word would reach the scroll bar's column ("TrainRT.dat").
std::string refusedFileLine(const CTrain& train) {
    // The texts are in code page 1251, one byte per character, so size() counts columns.
    // "TrainRT.dat" with the full word takes 11 + 1 + 9 = 21, with the short one 19.
    constexpr std::size_t kLineWidth = kColumns - 1;
    const std::string& path = train.fileName();
    // Both kinds of slash are accepted; a path without one is used whole.
    const std::size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string whole = name + " " + std::string("отвергнут"_cp);
    return (whole.size() <= kLineWidth ? whole : name + " " + std::string("отверг."_cp)) + "\n";
}

}  // namespace

const std::string_view kWagonTypesText =
    "1:4oc пассажирский\n2:4oc крытый вагон\n3:4oc думпкар\n4:4oc платформа\n5:4oc цистерна\n6:4oc полувагон\n"
    "7:8oc цистерна\n8:4oc рефрижератор\n9:4oc хоппер\n10:6ос платформа\n11:6ос цистерна\n12:6ос рефвагон\n"
    "13:6ос полувагон\n14:8ос рефвагон\n15:8ос полувагон"_cp;

// ---- ranges of wagons ----

CWagonsByTypeDlg::CWagonsByTypeDlg(std::string_view title, int mode)
    : CUIMultyValueDialog(title, 0,
                          join("Вагоны:  \n"_cp, "  @1^4 - @2^4 \n", "  тип: @3^2   \n"_cp, std::string(20, ' '))),
      _mode(mode) {}

// The range opens as the whole train, from 1 to the wagon count, so confirming without touching
// the numbers gives every wagon the chosen type.
void CWagonsByTypeDlg::open() {
    setValue(wagonNumber(1, 1));
    setValue(wagonNumber(2, selectTrain(_mode).getCoachCount()));
    setValue(std::make_unique<CUIIntValue>(3, Train::kDefaultCoachType, Train::kMinCoachType, Train::kMaxCoachType));
}

// Both ends of the range are included and shifted to indexes: wagons 3 to 7 become 2 to 6.
void CWagonsByTypeDlg::accept() {
    selectTrain(_mode).setCoachesType(getIntValue(1) - 1, getIntValue(2) - 1, getIntValue(3));
    applyTrainChanges(_mode);
    notify("Хорошо"_cp, "параметры изменены"_cp);
}

CEmptyWagonsDlg::CEmptyWagonsDlg(std::string_view title, int mode)
    : CUIMultyValueDialog(title, 0,
                          join("Вагоны:  \n"_cp, "  @1^3 - @2^3 \n", "  порожние: @3^3   \n"_cp, std::string(20, ' '))),
      _mode(mode) {}

// The mark opens as false whatever the wagons hold now, so confirming an untouched dialog calls
// setCoachesEmpty with false for the whole train.
void CEmptyWagonsDlg::open() {
    setValue(wagonNumber(1, 1));
    setValue(wagonNumber(2, selectTrain(_mode).getCoachCount()));
    setValue(std::make_unique<CUIBoolValue>(3, false, "*", "-"));
}

void CEmptyWagonsDlg::accept() {
    selectTrain(_mode).setCoachesEmpty(getIntValue(1) - 1, getIntValue(2) - 1, getBoolValue(3));
    applyTrainChanges(_mode);
    notify("Хорошо"_cp, "параметры изменены"_cp);
}

// ---- one wagon ----

CWagonDlg::CWagonDlg(std::string_view line, int index, int mode)
    : CUIMultyValueDialog(line, 0, {}), _index(index), _mode(mode) {}

// Opening the "add" line puts the new wagon into the train at once, before any confirmation. With
// 12 wagons, index 12 adds a thirteenth, while index 13 leaves the dialog empty. If the driver
// leaves without confirming, the wagon stays, and the list applies the change on Back.
void CWagonDlg::open() {
    CTrain& train = selectTrain(_mode);
    const int count = train.getCoachCount();
    // Only the index just past the last wagon adds one; an index beyond it is stale and names no wagon.
    if (_index == count && count < CTrain::kMaxCoaches) train.addCoach(kAddedWagonLoad, Train::kDefaultCoachType);
    // Old fields go first, so a dialog whose wagon no longer exists has none left to edit.
    clearValues();
    Coache coach;
    _present = train.getCoach(_index, coach);
    if (!_present) return;
    setValue(std::make_unique<CUIIntValue>(1, coach.getType(), 0, Train::kMaxCoachType));
    // The rounded load is remembered so that accept can tell a typed figure from the one shown at
    // opening. The clamp keeps the conversion to int within range.
    _openedLoad = static_cast<int>(std::clamp(tonnes(coach.getZagruzka()), 0LL, 1LL << 30));
    setValue(std::make_unique<CUIIntValue>(2, _openedLoad, 0, kMaxWagonLoad));
}

// The description, axles and tare follow the stored type, not the one being typed, so they change
// only after accept. The wagon is fetched again on each call, and the text is empty once it is
// gone.
std::string CWagonDlg::getText() {
    Coache coach;
    if (!_present || !selectTrain(_mode).getCoach(_index, coach)) return {};
    const int type = coach.getType();
    const double tare = Train::getCoachWeightByItsType(type);
    return join(" вагон"_cp, std::to_string(_index + 1), ": \n тип: @1 \n "_cp,
                Train::getCoachTypeDescriptionByItsType(type), " \n осей: "_cp,
                std::to_string(Train::getCoachAxesByItsType(type)), " \n загрузка: @2 тонн \n вес тары: "_cp,
                tare < kHeavyTare ? "0" : "", std::to_string(tonnes(tare)), " тонн"_cp);
}

void CWagonDlg::accept() {
    if (!_present) return;
    CTrain& train = selectTrain(_mode);
    const int type = getIntValue(1);
    // The field shows the load in whole tonnes: left as it opened, it must not replace a load of 28.4 t by 28 t.
    const bool loadTyped = getIntValue(2) != _openedLoad;
    const double load = getIntValue(2) * 1000.0;
    // The edit runs on the train's own wagon, not on the copy read at opening. Without such a
    // wagon the result is false, and nothing is saved or announced.
    const bool changed = train.changeCoach(_index, [type, load, loadTyped](Coache& coach) {
        coach.setType(type);
        // For a stored 28400 kg, typing 29 differs by 600 kg, so 29000 is stored and marked as the
        // driver's. A typed load within 5 kg of the stored one leaves both the load and its mark
        // alone.
        if (loadTyped && std::abs(load - coach.getZagruzka()) > kLoadTolerance) {
            coach.setZagruzka(load);
            coach.setZagruzkaHard(true);
        }
    });
    if (!changed) return;
    // ReInit comes before applyTrainChanges so that the save, the speed limits and the curves
    // start from the train as just edited.
    train.ReInit();
    applyTrainChanges(_mode);
    train.logParamSource(kFromDriver);
    notify("Хорошо"_cp, "параметры изменены"_cp);
}

// ---- the list ----

CCompositionList::CCompositionList(std::string_view title, int mode)
    : CUIListWindow(title, [this](CUIListWindow&) { _fill(); }), _mode(mode) {}

// The letter tells two things: "П" is an empty wagon and "Г" a loaded one, and a capital means
// that the load carries the hard mark which CWagonDlg sets. The overload "!" appears only with
// per-wagon loading from the ground; with other sources that column stays blank.
std::string CCompositionList::line(const Coache& coach, bool perWagonSource) {
    const bool driver = coach.isZagruzkaHard();
    const std::string_view load = coach.isEmpty() ? (driver ? "П"_cp : "п"_cp) : (driver ? "Г"_cp : "г"_cp);
    const char overload = perWagonSource && coach.isOverLoad() ? '!' : ' ';
    return util::format("%s%2d%s%3lld%s %s %c", std::string("тип:"_cp).c_str(), coach.getType(),
                        std::string("Вес:"_cp).c_str(), tonnes(coach.getWeight()), std::string("т"_cp).c_str(),
                        std::string(load).c_str(), overload);
}

// Rebuilds every line from one copy of the wagons, so line numbers and indexes agree within a
// pass.
void CCompositionList::_fill() {
    deleteChildren();
    const CTrain& train = selectTrain(_mode);
    const bool perWagon = train.paramSource() == kPerWagonGroundData;
    const std::vector<Coache> coaches = train.coaches();
    for (std::size_t i = 0; i < coaches.size(); ++i)
        addChild(std::make_unique<CWagonDlg>(line(coaches[i], perWagon), static_cast<int>(i), _mode));
    // The extra line carries the index just past the last wagon, the one value for which
    // CWagonDlg::open adds a wagon. It is offered only with distributed traction off and room left
    // in the train.
    if (rt::isOff() && coaches.size() < static_cast<std::size_t>(CTrain::kMaxCoaches))
        addChild(std::make_unique<CWagonDlg>("добавить"_cp, static_cast<int>(coaches.size()), _mode));
}

// Leaving the list applies the train's changes even if no dialog was confirmed, which covers a
// wagon added merely by opening the last line. The key then goes on to the base class.
bool CCompositionList::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::Back || key == Key::Back2) applyTrainChanges(_mode);
    return CUIListWindow::MsgKey(ui, key);
}

// ---- masses and lengths ----

CTrainMassScr::CTrainMassScr(std::string_view title, int mode) : CUITextWindow(title, {}), _mode(mode) {}

// The middle part always has at least one line: blank normally, the model mass in service mode,
// the refusal, or both of these in that order.
std::string CTrainMassScr::getText() {
    // A refused train file leaves the default train: its figures must not pass for the real consist's, in the
    // service mode either, where the model mass takes the spare line and the refusal follows it.
    std::string spare = serviceMode() ? std::string("вес поезда2   :@3^6 \n"_cp) : std::string();
    const CTrain& train = selectTrain(_mode);
    if (train.refusal()) spare += refusedFileLine(train);
    if (spare.empty()) spare = "\n";
    return join("вес локомотива: @1^6 \n"_cp, "вес состава   :@2^6 \n"_cp, "вес поезда    :@11^6 \n"_cp, spare,
                "дл. локомотива:  @4^6 \n"_cp, "дл. состава   :@5^6 \n"_cp, "дл. поезда    :@6^6 \n"_cp,
                "вагонов       :@7^6 "_cp);
}

// The ids are those after "@" in getText, so both must change together. Field 11 adds the
// locomotive's weight to the wagons', while field 3 is the train's getMass, shown in service mode
// only.
std::string CTrainMassScr::getFieldText(int id) {
    const CTrain& train = selectTrain(_mode);
    const CLocomotiv loco = train.getLoco();
    switch (id) {
        case 1:
            return std::to_string(tonnes(loco.getWeight()));
        case 2:
            return std::to_string(tonnes(train.consistWeight()));
        case 3:
            return std::to_string(tonnes(train.getMass()));
        case 4:
            return std::to_string(util::round(loco.getLength()));
        case 5:
            return std::to_string(util::round(train.consistLength()));
        case 6:
            return std::to_string(util::round(train.getLength()));
        case 7:
            return std::to_string(train.getCoachCount());
        case 11:
            return std::to_string(tonnes(train.consistWeight() + loco.getWeight()));
        default:
            return "???";
    }
}

CCoupledTrainScr::CCoupledTrainScr(std::string_view title) : CUITextWindow(title, {}) {}

// Sets the master's own train beside the coupled one, and is empty on any unit that is not the
// master. The coupled record does not include the master's locomotive, so the right-hand totals
// add it: with 3000 t of wagons and two locomotives of 200 t, the weight is 3400 t.
std::string CCoupledTrainScr::getText() {
    if (!rt::isMaster()) return {};
    const CTrain& own = integrator::train::single();
    const CTrain& rt = integrator::train::rt();
    const double ownLoco = own.getLoco().getWeight();
    const double rtLoco = rt.getLoco().getWeight();
    const double ownLocoLength = own.getLoco().getLength();
    const double rtLocoLength = rt.getLoco().getLength();
    // Gives 1 for two sections and 1.5 for three. It scales the own locomotive's share in the
    // service mass and in the train length; the other lines add that locomotive unscaled.
    const double half = controller::amountLocoSections() * 0.5;
    // The left figure right-aligned and the right one left-aligned, each at least its width wide.
    auto pair = [](std::size_t leftWidth, long long a, std::size_t rightWidth, long long b) {
        // The fixed widths keep the slashes in place from paint to paint: widths 4 and 5 with 84
        // and 120 give two spaces, 84/120 and two more spaces. A longer figure is not cut.
        std::string left = std::to_string(a);
        std::string right = std::to_string(b);
        if (left.size() < leftWidth) left.insert(0, leftWidth - left.size(), ' ');
        if (right.size() < rightWidth) right.append(rightWidth - right.size(), ' ');
        return left + "/" + right;
    };
    std::string text(std::string_view("Ведущий/Соединенный \n"_cp));
    text += join("вес локо: "_cp, pair(3, tonnes(ownLoco), 3, tonnes(ownLoco + rtLoco)), "  т\n"_cp);
    text += join("вес сост:"_cp, pair(4, tonnes(own.consistWeight()), 4, tonnes(rt.consistWeight())), " т\n"_cp);
    text += join("вес поезд"_cp,
                 pair(4, tonnes(own.consistWeight() + ownLoco), 5, tonnes(rt.consistWeight() + rtLoco + ownLoco)),
                 "т\n"_cp);
    if (serviceMode())
        text +=
            join("вес2поезд"_cp, pair(4, tonnes(own.getMass()), 5, tonnes(half * ownLoco + rt.getMass())), " т\n"_cp);
    text += join("дл. локо: "_cp, pair(3, util::round(ownLocoLength), 3, util::round(rtLocoLength + ownLocoLength)),
                 "  м\n"_cp);
    text +=
        join("дл. сост:"_cp, pair(4, util::round(own.consistLength()), 4, util::round(rt.consistLength())), " м\n"_cp);
    text +=
        join("дл. поезд"_cp,
             pair(4, util::round(own.getLength()), 4, util::round(half * ownLocoLength + rt.getLength())), " м\n"_cp);
    text += join("вагонов : "_cp, pair(3, own.getCoachCount(), 3, rt.getCoachCount()));
    return text;
}

// Empties the own train and applies mode 0, so the own train's file is the one queued for saving.
// Neither argument is used.
int clearOwnConsist(int, std::int32_t) {
    integrator::train::single().reset();
    applyTrainChanges(0);
    return 0;
}

}  // namespace ui
