/*
 * Lets the driver edit a train's figures in one of three layouts: correcting the own part of a
 * train received from the ground, the own and the coupled train side by side on a master, or a
 * single train. open() reads the trains and builds the fields, and getText() lays them out with
 * "!" at figures in conflict. accept() has _check() compare the fields, then takes the received
 * train through _loadReceived() or stores the edits through _store(), depending on the
 * controller's train-data state; both ways end by reopening the fields. _applied tells MsgKey()
 * that the acceptance went through.
 */
#include "ui/train/composition_update_dlg.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "controller/functions.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/groundlink.h"
#include "facades/rt.h"
#include "facades/storage.h"
#include "integrator/train/train.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "rt/role.h"
#include "storage/limits/vlims.h"
#include "storage/names/route_names.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/train/train_changes.h"

namespace ui {

namespace {

// The numbers are also the ids used in the layout texts of getText(): "@3^5" is the place of Mass,
// five columns wide. Renumbering an entry means changing those texts too.
enum Field : std::uint16_t {
    Wagons = 1,
    Length = 2,
    Mass = 3,
    Axles = 4,
    Brakeless = 5,
    PermittedSpeed = 6,
    YellowSpeed = 7,
    CoupledWagons = 8,
    CoupledLength = 9,
    CoupledMass = 10,
    CoupledAxles = 11,
    CoupledBrakeless = 12,
};

// Train-data states of a composition received from the ground.
constexpr int kReceivedWaiting = 9;
// Both waiting states are treated alike throughout this dialog: the received train can still be
// accepted, and accept() then goes to _loadReceived().
constexpr int kReceivedWaitingToo = 2;
constexpr int kReceivedTaken = 4;

// Events of the train-data event server.
constexpr int kEnterConfirmParamTrain = 26;
constexpr int kExitConfirmParamTrain = 27;
constexpr int kCheckNewParamTrain = 28;

constexpr int kFromDriver = 5;  // parameter source
constexpr int kMaxWagons = 255;
constexpr int kMaxAxles = 1020;
// The fields work in tonnes, so open() turns this into an upper limit of 18000.
constexpr double kMaxTrainMass = 18000000.0;  // kg
constexpr int kMaxPermittedSpeed = 90;        // km/h
constexpr int kMaxYellowSpeed = 60;           // km/h
// Divides a received length in metres into conditional wagons: 700 m gives 50.
constexpr double kConditionalWagon = 14.0;    // m
constexpr int kAxlesPerWagon = 8;
constexpr std::uint8_t kServiceBit = 0x20;

/// The order of key 10 through the two columns of the master.
constexpr std::array<std::uint16_t, 12> kColumnOrder{Wagons,    CoupledWagons,    Length,         CoupledLength,
                                                     Mass,      CoupledMass,      Axles,          CoupledAxles,
                                                     Brakeless, CoupledBrakeless, PermittedSpeed, YellowSpeed};

// Rounds to the nearest tonne and not down: 4123600 kg becomes 4124. Trains that differ by less
// than a tonne may therefore compare as equal in the marks.
int tonnes(double kg) {
    return util::toInt<int>(static_cast<double>(util::round(kg * 0.001)));
}

// _store() divides the typed speed by 3.6, which can leave a value a hair under the whole number
// when multiplied back. Rounding returns the number that was typed, where cutting off the fraction
// could show 79 for 80.
int kmh(double v) {
    return util::toInt<int>(static_cast<double>(util::round(v * util::kMsToKmh)));
}

bool yellowRoute() {
    return storage::getRouteNumbers().databaseType == 2;
}

bool serviceMode() {
    return (UserInterface::getMode() & kServiceBit) != 0;
}

// The length is a count of conditional wagons, not metres, and the mass is in whole tonnes.
// _readReceived() brings the ground's figures to the same units, and the comparisons between
// trains rest on that.
CCompositionUpdateDlg::Figures figuresOf(const CTrain& train) {
    return {train.getCoachCount(), train.getUslVagonCount(), tonnes(train.consistWeight()), train.getAxes()};
}

// Pads on the left, so 57 in width 3 becomes " 57" and lines up with the fields. A number that is
// already wider is returned whole.
std::string number(int value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

const char* separator(bool mark) {
    return mark ? "!/" : "/";
}

}  // namespace

CCompositionUpdateDlg::CCompositionUpdateDlg(std::string_view title, int mode)
    : CUIMultyValueDialog(title, 0, {}), _mode(mode) {}

bool CCompositionUpdateDlg::_correcting() const {
    return _mode == 2;
}

// The one case with a second column. open() creates the coupled fields under this condition, and
// _check() and _store() read them under the same one, so the condition must stay common to all of
// them.
bool CCompositionUpdateDlg::_masterPair() const {
    return rt::isMaster() && _mode == 0;
}

// Needs _own filled by the caller, since the marks and the own part are worked out against it. The
// per-wagon record goes before the summary; with neither pending, _received keeps the figures it
// had.
void CCompositionUpdateDlg::_readReceived(int state) {
    const bool perWagon = groundlink::trainSim::isCoachesUpdatePending();
    if (perWagon) {
        const groundlink::TrainSimCoaches record = groundlink::trainSim::coaches();
        _received = {record.Total_coaches, util::toInt<int>(static_cast<double>(util::round(record.Total_length))),
                     record.Total_loading, record.Total_axes};
    } else if (groundlink::trainSim::isInfoUpdatePending()) {
        const groundlink::TrainSimInfo info = groundlink::trainSim::info();
        _received = {info.Coach, util::toInt<int>(static_cast<double>(util::round(info.Length / kConditionalWagon))),
                     info.Weight, info.Axes};
    }
    // Equal counts are marked as well: with 60 own wagons and 60 received, nothing is left beyond
    // the own part, and the page opens with the request to change the count. _check() later
    // refuses only a larger own count.
    _wagonsMark = _own.wagons >= _received.wagons;
    if (_own.wagons < _received.wagons) {
        _ownPartComputed = true;
        // Once the received train has been taken, the figures that open() read from the own train
        // stand and are not summed again.
        if (perWagon && state != kReceivedTaken) {
            // The own part is the first wagons of the received train.
            const std::vector<groundlink::TrainSimCoach> coaches = groundlink::trainSim::coaches().coaches;
            Figures sum{_own.wagons, 0, 0, 0};
            if (static_cast<std::size_t>(_own.wagons) < coaches.size()) {
                // Lengths are summed with their fractions and rounded once at the end: three
                // wagons of 1.2 make 3.6 and then 4, where rounding each would give 3.
                double length = 0.0;
                for (int i = 0; i < _own.wagons; ++i) {
                    const auto& c = coaches[static_cast<std::size_t>(i)];
                    sum.mass += c.W;
                    sum.axles += c.ax;
                    length += c.L;
                }
                sum.length = util::toInt<int>(static_cast<double>(util::round(length)));
            }
            _own = sum;
        }
    }
    _lengthMark = _own.length > _received.length;
    _massMark = _own.mass > _received.mass;
    _axlesMark = _own.axles > _received.axles;
    // Taken after the own part is settled, as the reference by which _loadReceived() sees whether
    // the driver edited these figures.
    _ownCopy = _own;
}

// Runs again after _store() and _loadReceived(), so the fields then show what the trains hold and
// not what was typed. The marks are cleared first because a mode that compares nothing sets none.
void CCompositionUpdateDlg::open() {
    const CTrain& own = integrator::train::single();
    _own = figuresOf(own);
    _ownPartComputed = false;
    _wagonsMark = _lengthMark = _massMark = _axlesMark = false;
    const int state = controller::getTrainDataState();
    if (_correcting() && (state == kReceivedWaiting || state == kReceivedWaitingToo || state == kReceivedTaken)) {
        _readReceived(state);
    } else if (_masterPair()) {
        _coupled = figuresOf(integrator::train::main());
        _wagonsMark = _own.wagons > _coupled.wagons;
        _lengthMark = _own.length > _coupled.length;
        _massMark = _own.mass > _coupled.mass;
        _axlesMark = _own.axles > _coupled.axles;
    }

    const int maxMass = tonnes(kMaxTrainMass);
    clearValues();
    setValue(std::make_unique<CUIIntValue>(Wagons, _own.wagons, 0, kMaxWagons));
    setValue(std::make_unique<CUIIntValue>(Length, _own.length, 0, kMaxWagons));
    setValue(std::make_unique<CUIIntValue>(Mass, _own.mass, 0, maxMass));
    setValue(std::make_unique<CUIIntValue>(Axles, _own.axles, 0, kMaxAxles));
    setValue(std::make_unique<CUIIntValue>(Brakeless, own.getVansBrakeOut(), 0, kMaxWagons));
    // The speed fields do not exist while correcting, nor on a slave outside the service mode.
    // _store() therefore looks for each before reading it, and _stepColumns() leaves out missing
    // ids.
    if (!_correcting() && (!rt::isSlave() || serviceMode())) {
        setValue(
            std::make_unique<CUIIntValue>(PermittedSpeed, kmh(storage::vlims::getMaxVLim()), 0, kMaxPermittedSpeed));
        if (yellowRoute())
            setValue(
                std::make_unique<CUIIntValue>(YellowSpeed, kmh(storage::vlims::getYellowMaxV()), 0, kMaxYellowSpeed));
    }
    if (_masterPair()) {
        const CTrain& coupled = integrator::train::main();
        setValue(std::make_unique<CUIIntValue>(CoupledWagons, _coupled.wagons, 0, kMaxWagons));
        setValue(std::make_unique<CUIIntValue>(CoupledLength, _coupled.length, 0, kMaxWagons));
        setValue(std::make_unique<CUIIntValue>(CoupledMass, _coupled.mass, 0, maxMass));
        setValue(std::make_unique<CUIIntValue>(CoupledAxles, _coupled.axles, 0, kMaxAxles));
        setValue(std::make_unique<CUIIntValue>(CoupledBrakeless, coupled.getVansBrakeOut(), 0, kMaxWagons));
    }
}

std::string CCompositionUpdateDlg::getText() {
    std::string text;
    if (_correcting()) {
        // getText() runs at each paint, so the flag guards the event: the first paint in this mode
        // sets it and tells the listeners, and later ones find it set. MsgKey() clears it when the
        // received train is confirmed.
        if (!controller::isTrainEditing()) {
            controller::setTrainEditing(true);
            groundlink::informListeners(kEnterConfirmParamTrain);
        }
        const int state = controller::getTrainDataState();
        // After a refused acceptance the heading follows the marks that _check() left, so it can
        // change without the dialog being reopened.
        if (state != kReceivedTaken) text += _wagonsMark ? "Измените колич.вагон\n"_cp : "Корректировка ведущ.\n"_cp;
        text += join("    Ведущий/СоставРТ\n"_cp, "Вагонов:"_cp, "@1^3", separator(_wagonsMark),
                     number(_received.wagons, 3), "\n", "Длина:"_cp, "  @2^3", separator(_lengthMark),
                     number(_received.length, 3), "усл.в."_cp, "\n", "Масса:"_cp, "@3^5", separator(_massMark),
                     number(_received.mass, 5), "т"_cp, "\n", "Осей:"_cp, "  @4^4", separator(_axlesMark),
                     number(_received.axles, 4), "\n", "Ваг.без торм.:"_cp, _brakelessMark ? "!" : "", "@5^3\n");
        if (state == kReceivedWaiting || state == kReceivedWaitingToo)
            text += "F:Отклонить М:Принять"_cp;
        else if (state == kReceivedTaken)
            text += "Составы успешно\nобновлены "_cp;
        return text;
    }
    if (_masterPair()) {
        text +=
            join("    Ведущий/Соедин.\n"_cp, "Вагонов:"_cp, "@1^3", separator(_wagonsMark), "@8^3", "\n", "Длина:"_cp,
                 "  @2^3", separator(_lengthMark), "@9^3", "усл.в."_cp, "\n", "Масса:"_cp, "@3^5", separator(_massMark),
                 "@10^5", "\n", "Осей: "_cp, " @4^4", separator(_axlesMark || _axlesPerWagonMark), "@11^4",
                 _coupledAxlesMark ? "!" : "", "\n", "Ваг.без торм:"_cp, "@5^3", separator(_brakelessMark), "@12^3",
                 _coupledBrakelessMark ? "!" : "", "\n");
    } else {
        text += rt::isSlave() ? "Ведомый состав: \n"_cp : "Параметры состава:\t\t\n"_cp;
        text += join("Вагонов: @1^3 \n"_cp, "Длина:   @2^3 усл.ваг\n"_cp, "Масса:   @3^5 тонн\n"_cp, "Осей:    @4^4"_cp,
                     _axlesMark || _axlesPerWagonMark ? "!\n" : "\n", "Ваг.без торм.:  @5^3"_cp,
                     _brakelessMark ? "!\n" : "\n");
    }
    if ((!rt::isSlave() && _mode == 0) || serviceMode()) {
        text += "Разреш.скорость: @6^2 "_cp;
        if (yellowRoute()) text += join("\n", "Скорость на \"Ж\": @7^2 "_cp);
    }
    return text;
}

// Only fields that exist take part, in the order of kColumnOrder, so a step forward from Wagons
// goes across to CoupledWagons and not down to Length. If the selected id is not among them the
// selection stays.
void CCompositionUpdateDlg::_stepColumns(int direction) {
    std::vector<std::uint16_t> order;
    for (const std::uint16_t id : kColumnOrder)
        if (findValue(id) != nullptr) order.push_back(id);
    const auto it = std::find(order.begin(), order.end(), selectedId());
    if (order.empty() || it == order.end()) return;
    const auto n = static_cast<long>(order.size());
    // Adding n keeps the sum from going negative on a step back. With 11 fields, back from the
    // first is (0 - 1 + 11) % 11 = 10, the last; forward from the last is (10 + 1 + 11) % 11 = 0.
    const long next = (std::distance(order.begin(), it) + direction + n) % n;
    selectValue(order[static_cast<std::size_t>(next)]);
}

bool CCompositionUpdateDlg::MsgKey(UserInterface& ui, Key key) {
    // On a master these two keys walk between the columns and never reach the base dialog. An
    // invalid entry shows the popup and holds the selection, so it cannot be left behind
    // unnoticed.
    if (rt::isMaster() && !_correcting() && (key == Key::Enter2 || key == Key::Back2)) {
        const CUIValue* selected = findValue(selectedId());
        if (selected != nullptr && !selected->isValid()) {
            showInvalidValuePopup(ui);
            return true;
        }
        _stepColumns(key == Key::Enter2 ? +1 : -1);
        paint();
        return true;
    }
    // Cleared before the base dialog handles the key, and set again only by accept(). After the
    // call it therefore speaks of this key press and not of an earlier one.
    _applied = false;
    CUIMultyValueDialog::MsgKey(ui, key);
    // The state is read after the base dialog has run: an Enter that has just taken the train
    // through _loadReceived() finds it taken here, so the same key press accepts, confirms and
    // leaves. A refusal by _check() leaves _applied false and the dialog stays open.
    if (key == Key::Enter && _applied && _correcting() && rt::isMaster() &&
        controller::getTrainDataState() == kReceivedTaken) {
        notify("Внимание!"_cp, "Обновл.состава принято"_cp);
        LogSimWriter::write(" ! Обновл.состава машинистом подтверждено ! "_cp);
        controller::setTrainEditing(false);
        logs::get(logs::Sim) << logs::Warn << "Save confirm param. tr." << std::endl;
        groundlink::informListeners(kExitConfirmParamTrain);
        ui.defaultKey(this, Key::Back);
    }
    if (key == Key::Back && !rt::isSlave()) groundlink::informListeners(kCheckNewParamTrain);
    return true;
}

// Works on the fields as typed, before anything is stored, and renews each mark, so the next paint
// shows which figures are in conflict. Equal figures pass; only a larger own figure is refused.
bool CCompositionUpdateDlg::_check() {
    const auto f = [this](Field id) { return getIntValue(id); };
    _wagonsMark = _lengthMark = _massMark = _axlesMark = false;
    _coupledAxlesMark = _coupledBrakelessMark = false;
    // Fewer axles than the bound are accepted: 50 wagons allow up to 8 * 50 = 400 axles, and 401
    // sets the mark.
    _axlesPerWagonMark = f(Axles) > kAxlesPerWagon * f(Wagons);
    _brakelessMark = f(Brakeless) > f(Wagons);
    if (_masterPair()) {
        _wagonsMark = f(Wagons) > f(CoupledWagons);
        _lengthMark = f(Length) > f(CoupledLength);
        _massMark = f(Mass) > f(CoupledMass);
        _axlesMark = f(Axles) > f(CoupledAxles);
        // The second test looks at the wagons that the coupled train has beyond the own one. Own
        // 50 wagons with 200 axles and coupled 60 with 300 pass the first test (300 <= 480), but
        // leave 100 axles on 10 wagons, more than 80, and are marked.
        _coupledAxlesMark = f(CoupledAxles) > kAxlesPerWagon * f(CoupledWagons) ||
                            f(CoupledAxles) - f(Axles) > kAxlesPerWagon * (f(CoupledWagons) - f(Wagons));
        // The same reasoning for wagons without brakes: own 50 with 2 and coupled 60 with 13 would
        // put 11 brakeless wagons among the 10 extra ones, so it is marked although 13 is below
        // 60.
        _coupledBrakelessMark =
            f(CoupledBrakeless) > f(CoupledWagons) || f(CoupledBrakeless) - f(Brakeless) > f(CoupledWagons) - f(Wagons);
    } else if (_correcting() && rt::isMaster()) {
        _wagonsMark = f(Wagons) > _received.wagons;
        _lengthMark = f(Length) > _received.length;
        _massMark = f(Mass) > _received.mass;
        _axlesMark = f(Axles) > _received.axles;
    }
    // The last text that applies is the one shown.
    std::string_view refusal;
    if (_wagonsMark) refusal = "Проверьте количество вагонов в составах"_cp;
    if (_lengthMark) refusal = "Проверьте длину составов "_cp;
    if (_massMark) refusal = "Проверьте массу составов"_cp;
    if (_axlesMark) refusal = "Проверьте количество осей в составах"_cp;
    if (_axlesPerWagonMark || _coupledAxlesMark) refusal = "Проверьте колич. вагонов и осей"_cp;
    if (_brakelessMark || _coupledBrakelessMark) refusal = "Проверьте колич.ваг. и ваг.без торм."_cp;
    if (refusal.empty()) return true;
    // The caller returns on false, so none of the typed figures reaches a train or a file.
    notify("Изменения отменены!"_cp, refusal);
    return false;
}

// The main train takes the whole received composition, whatever the driver typed; the fields
// decide only the own part.
void CCompositionUpdateDlg::_loadReceived() {
    integrator::train::main().loadWholeTrainSim();
    CTrain& own = integrator::train::single();
    // Wagons, mass, length and axles must all equal the copy made at opening; one edited figure is
    // enough to build the own train from the fields instead. The count of brakeless wagons is not
    // compared.
    const bool ownUntouched = _ownPartComputed && getIntValue(Wagons) == _ownCopy.wagons &&
                              getIntValue(Mass) == _ownCopy.mass && getIntValue(Length) == _ownCopy.length &&
                              getIntValue(Axles) == _ownCopy.axles;
    if (ownUntouched) {
        own.loadMasterTrainSim();
    } else if (own.ReInit(getIntValue(Wagons), getIntValue(Length), getIntValue(Mass), Train::kDefaultCoachType,
                          getIntValue(Brakeless), getIntValue(Axles), false)) {
        storage::train::saveDelayed(0);
        storage::vlims::mergeVLims(false);
        storage::recalcIntegratorCurves(true, 0.0, 0.0);
    }
    // Set last, after both trains are loaded. It moves getText() to the success text and lets
    // MsgKey() finish the correction.
    controller::setTrainDataState(kReceivedTaken);
}

void CCompositionUpdateDlg::_store() {
    const bool master = rt::isMaster();
    const std::string_view caption = rt::isSlave() ? "Для ведомого состава"_cp : "Для одиночн.состава"_cp;

    bool speedChanged = false;
    if (findValue(PermittedSpeed) != nullptr) {
        const double before = storage::vlims::getMaxVLim();
        // The field is in km/h and the limit in m/s: 90 becomes 25. The limit is read back
        // afterwards, so storing the value it already had does not count as a change.
        storage::vlims::setMaxVLim(getIntValue(PermittedSpeed) / 3.6);
        speedChanged = storage::vlims::getMaxVLim() != before;
    }
    if (findValue(YellowSpeed) != nullptr) {
        const double before = storage::vlims::getYellowMaxV();
        storage::vlims::setYellowMaxV(getIntValue(YellowSpeed) / 3.6);
        // The limits of a yellow light are laid when the signal ahead changes; a new speed must renew them now.
        if (storage::vlims::getYellowMaxV() != before) {
            controller::refreshSignalModes();
            speedChanged = true;
        }
    }
    // Runs once for both speeds, after each has been set, and only on a master.
    if (speedChanged && master) rt::syncMaxVlim();

    // The result of ReInit says whether the figures altered the train; the saving, the
    // recalculation and the message below all hang on it.
    const bool ownChanged =
        integrator::train::single().ReInit(getIntValue(Wagons), getIntValue(Length), getIntValue(Mass),
                                           Train::kDefaultCoachType, getIntValue(Brakeless), getIntValue(Axles), false);
    // The lighter recalculation is for a change of speed alone; when the own train has changed,
    // applyTrainChanges is called in its place.
    if (ownChanged)
        applyTrainChanges(_mode);
    else if (speedChanged)
        storage::recalcIntegratorCurves(false, 0.0, 0.0);
    bool coupledChanged = false;
    if (_masterPair()) {
        coupledChanged = integrator::train::main().ReInit(
            getIntValue(CoupledWagons), getIntValue(CoupledLength), getIntValue(CoupledMass), Train::kDefaultCoachType,
            getIntValue(CoupledBrakeless), getIntValue(CoupledAxles), false);
        if (coupledChanged) {
            storage::train::saveDelayed(1);
            storage::vlims::mergeVLims(false);
            storage::recalcIntegratorCurves(true, 0.0, 0.0);
        }
    }
    _confirm({.speed = speedChanged, .own = ownChanged, .coupled = coupledChanged}, master, caption);
    // Comes after the trains have taken their values, so the rebuilt fields and marks start from
    // the stored figures.
    open();
    logs::get(logs::Sim) << logs::Warn << "Save change param. tr." << std::endl;
}

void CCompositionUpdateDlg::_confirm(Changes changes, bool master, std::string_view caption) {
    // The last text that applies is the one shown; a change is confirmed only once its files are written.
    std::pair<std::string_view, std::string_view> text;
    // These texts serve a unit that is not the master. The own train goes before the speed, so
    // when both have changed only the train is mentioned.
    if (!master) {
        if (changes.own)
            text = {caption, "изменения сохранены!"_cp};
        else if (changes.speed)
            text = {"Изменение скорости"_cp, "состава сохранено"_cp};
        else
            text = {caption, "параметры не изменялись!"_cp};
    }
    // On a master with two columns the text names the trains that changed: both, the coupled one
    // or the own one. A speed changed along with a train is still written to its file but not
    // named.
    if (changes.coupled)
        text = changes.own ? std::pair{"Изменения ведущего и"_cp, "соединен. состава сохранены!"_cp}
                           : std::pair{"Изменения соединен."_cp, "состава сохранены!"_cp};
    else if (changes.own && _masterPair())
        text = {"Изменения ведущего"_cp, "состава сохранены!"_cp};
    if (master && !changes.own && !changes.coupled)
        text = changes.speed ? std::pair{"Изменение скорости"_cp, "состава сохранено"_cp}
                             : std::pair{"Параметры составов"_cp, " не изменялись!"_cp};

    // With nothing changed no file is written, and the text saying so is shown straight away.
    if (!changes.speed && !changes.own && !changes.coupled) {
        notify(text.first, text.second);
        return;
    }
    std::vector<ChangedFile> files;
    if (changes.speed) files.push_back(ChangedFile::Settings);
    // The train that the mode edits, as `applyTrainChanges` saves it.
    if (changes.own) files.push_back(_mode == 0 || _mode == 2 ? ChangedFile::OwnTrain : ChangedFile::CoupledTrain);
    // A coupled change arises only in mode 0, where the own change is filed as OwnTrain, so the
    // same file is not listed twice.
    if (changes.coupled) files.push_back(ChangedFile::CoupledTrain);
    // The write comes before the message: if it fails, the driver is told that the change was not
    // saved and the prepared text is dropped.
    if (!writeChangedFiles(files))
        tellChangeNotSaved();
    else if (!text.first.empty())
        notify(text.first, text.second);
}

void CCompositionUpdateDlg::accept() {
    // Read once at the start, because _loadReceived() changes the state; the branch below must go
    // by the state in which the driver pressed the key.
    const int state = controller::getTrainDataState();
    if (state == kReceivedTaken) integrator::train::single().logParamSource(kFromDriver);
    // A refusal returns before _applied is set, which keeps MsgKey() from confirming the received
    // train.
    if (!_check()) return;
    if (_correcting() && rt::isMaster() && (state == kReceivedWaiting || state == kReceivedWaitingToo)) {
        _loadReceived();
        open();
    } else {
        _store();
    }
    // Set on both ways, also when _store() found nothing to change: it says that the figures were
    // accepted, not that they differed.
    _applied = true;
}

}  // namespace ui
