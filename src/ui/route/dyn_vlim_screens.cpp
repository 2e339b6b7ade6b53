#include "ui/route/dyn_vlim_screens.h"

#include <algorithm>
#include <cmath>

#include "facades/storage.h"
#include "facades/virtrt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "storage/cache/dyn_vlims_cache.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;  // paints
constexpr std::uint32_t kAddTextId = 57;
constexpr std::uint32_t kErrorId = 48;
constexpr std::uint32_t kConfirmationId = 46;
constexpr std::uint32_t kWrongCoordinatesId = 60;
constexpr std::uint32_t kLoadedId = 61;
constexpr std::uint32_t kDeletedId = 62;
constexpr std::uint16_t kEnglish = 9;
constexpr double kMinSpeed = 1.3888888888888888;                   // m/s, 5 km/h
constexpr storage::PIKET_SIDE kPicketStart = storage::PiketBegin;  // the side of a picket: its start
constexpr storage::PIKET_SIDE kPicketEnd = storage::PiketEnd;      // its end

enum Field : std::uint16_t { BeginKm = 1, BeginPk = 2, EndKm = 3, EndPk = 4, Speed = 5 };

std::vector<DinamicVelLimElem> driversList() {
    return storage::vlims::getDynVlimsFiltered();
}

/// The route's dynamic list := the driver's limits and, as they were, the route's limits of kinds 0 to 3.
void replaceDriversList(std::vector<DinamicVelLimElem> limits) {
    const std::vector<DinamicVelLimElem> others = storage::vlims::getDynVlimsKinds0to3();
    limits.insert(limits.end(), others.begin(), others.end());
    storage::vlims::setDynVlims(limits);
}

/// What follows every stored or deleted limit: the file, the partner train and the braking curves.
void afterChange() {
    storage::vlims::saveDynVlimsDelayed();
    if (virtrt::virtrtmode()) virtrt::syncDynVlims();
    // Leaving the editor with any key must not leave a limit outside the braking curves.
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
}

void wrongCoordinates() {
    messageBoxLang("Ошибка"_cp, kErrorId, "Неправильно заданы координаты"_cp, kWrongCoordinatesId, kPopupLife, 0, 0, 0);
}

/// The number of an edited limit that the driver's list no longer holds.
void limitGone() {
    messageBoxLang("Ошибка"_cp, kErrorId, "Ограничение уже изменено"_cp, 0, kPopupLife, 0, 0, 0);
}

bool namesLimit(int number, std::size_t size) {
    return number >= 1 && static_cast<std::size_t>(number) <= size;
}

int kmh(double v) {
    return static_cast<int>(std::clamp<std::int64_t>(util::round(v * util::kMsToKmh), -1000000, 1000000));
}

std::string editorLine(const DinamicVelLimElem& d) {
    if (d.endKm > 0) return util::format("%d.%d-%d.%d*%d", d.beginKm, d.beginPk, d.endKm, d.endPk, kmh(d.v));
    return util::format("%d.%d <2km>:%d", d.beginKm, d.beginPk, kmh(d.v));
}

/// The section's name after the stations around it; empty when there are none.
std::string sectionName(const DinamicVelLimElem& c) {
    const storage::stations::elem s = storage::stations::findNearestBackword(c.begin);
    const storage::stations::elem n = storage::stations::findNearestForward(c.end == kUnmatched ? c.begin : c.end);
    if (s.found && n.found && s.name != n.name) {
        const int ls = static_cast<int>(util::stripBlanks(s.name).size());
        const int ln = static_cast<int>(util::stripBlanks(n.name).size());
        return storage::stations::shortName(s.name, std::max(15 - ln, 8)) + ":" +
               storage::stations::shortName(n.name, std::max(15 - ls, 7));
    }
    if (s.found) return s.name;
    if (n.found) return n.name;
    return {};
}

}  // namespace

// ---- pairing ----

void removeCoveredCandidates(std::vector<DinamicVelLimElem>& candidates) {
    auto complete = [](const DinamicVelLimElem& d) { return d.end != kUnmatched; };
    auto coveredBy = [&](std::size_t self, double x) {
        for (std::size_t j = 0; j < candidates.size(); ++j)
            if (j != self && complete(candidates[j]) && x >= candidates[j].begin && x <= candidates[j].end) return true;
        return false;
    };
    for (std::size_t i = 0; i < candidates.size();) {
        if (complete(candidates[i]) && coveredBy(i, candidates[i].begin) && coveredBy(i, candidates[i].end))
            candidates.erase(candidates.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

std::vector<DinamicVelLimElem> pairCandidates(const DinamicVelLimElem& entered, std::vector<int> b0,
                                              std::vector<int> e1, std::vector<int> e0, std::vector<int> b1) {
    for (auto* list : {&b0, &e1, &e0, &b1}) std::sort(list->begin(), list->end());
    std::vector<bool> endPaired(e1.size(), false);
    std::vector<DinamicVelLimElem> out;
    auto candidate = [&](double begin, double end) {
        DinamicVelLimElem d = entered;
        d.begin = begin;
        d.end = end;
        return d;
    };
    std::size_t e = 0, f = 0;
    for (std::size_t i = 0; i < b0.size(); ++i) {
        const double b = b0[i];
        const bool hasNext = i + 1 < b0.size();
        const double next = hasNext ? b0[i + 1] : 0.0;
        while (e < e1.size() && e1[e] < b) ++e;
        while (f < b1.size() && b1[f] < b) ++f;
        bool paired = false;
        if (e < e1.size() && (!hasNext || e1[e] < next)) {
            out.push_back(candidate(b, e1[e]));
            endPaired[e] = true;
            paired = true;
        }
        if (f < b1.size() && (!hasNext || b1[f] < next)) {
            // The end picket lies before the begin: the section runs from the end picket's start to here.
            const auto c = std::lower_bound(e0.begin(), e0.end(), b1[f]);
            if (c != e0.begin()) {
                const int start = *std::prev(c);
                if (f == 0 || !(start < b1[f - 1])) {
                    DinamicVelLimElem d = candidate(start, b1[f]);
                    std::swap(d.beginKm, d.endKm);
                    std::swap(d.beginPk, d.endPk);
                    out.push_back(d);
                    const bool lastStart = c == e0.end();
                    const int following = lastStart ? 0 : *c;
                    for (std::size_t k = 0; k < e1.size(); ++k) {
                        if (e1[k] > start && (lastStart || e1[k] <= following)) {
                            endPaired[k] = true;
                            break;
                        }
                        if (e1[k] > start) break;
                    }
                }
            }
        }
        if (!paired) out.push_back(candidate(b, kUnmatched));
    }
    for (std::size_t k = 0; k < e1.size(); ++k)
        if (!endPaired[k]) out.push_back(candidate(e1[k], kUnmatched));
    removeCoveredCandidates(out);
    return out;
}

bool storeDynVlim(const DinamicVelLimElem& limit, int number) {
    if (number == 0) {
        DinamicVelLimElem added = limit;
        added.kind = DinamicVelLimElem::kOtherKind;
        storage::vlims::addDynVlim(added);
    } else {
        std::vector<DinamicVelLimElem> list = driversList();
        if (!namesLimit(number, list.size())) {
            limitGone();
            return false;
        }
        // The edited limit takes the new place and speed; its kind and its spare word stay its own.
        DinamicVelLimElem& edited = list[static_cast<std::size_t>(number - 1)];
        DinamicVelLimElem changed = limit;
        changed.spare = edited.spare;
        changed.kind = edited.kind;
        edited = changed;
        replaceDriversList(std::move(list));
    }
    afterChange();
    return true;
}

// ---- section choice ----

CDynVlimSectionMenu::CDynVlimSectionMenu() : CUILangMenu("Выберите перегон"_cp, kTitleId) {}

void CDynVlimSectionMenu::offer(std::vector<DinamicVelLimElem> candidates, int number) {
    deleteChildren();
    setCursor(0, 0);
    _number = number;
    _candidates = std::move(candidates);
    for (std::size_t i = 0; i < _candidates.size(); ++i) {
        const std::string name = sectionName(_candidates[i]);
        if (!name.empty()) addChild(std::make_unique<CUIScreen>(name, static_cast<std::uint16_t>(i)));
    }
}

bool CDynVlimSectionMenu::MsgKey(UserInterface& ui, Key key) {
    const bool choosing = key == Key::Enter || key == Key::Enter2 || (isDigit(key) && key != Key::Digit0);
    if (choosing && items().empty()) return true;  // nothing to choose: the key changes nothing
    return CUILangMenu::MsgKey(ui, key);
}

void CDynVlimSectionMenu::accept() {
    const CUIScreen* selected = getSelected();
    if (selected == nullptr || selected->getId() >= _candidates.size()) return;
    const DinamicVelLimElem& c = _candidates[selected->getId()];
    if (c.end == kUnmatched) {
        wrongCoordinates();
        setChild(getParent(), false);
        return;
    }
    // Stored: on to the editor (the dialog's parent); refused: back to the dialog.
    CUIScreen* dialog = getParent();
    if (storeDynVlim(c, _number))
        setChild(dialog != nullptr ? dialog->getParent() : nullptr, false);
    else
        setChild(dialog, false);
}

// ---- one limit ----

CDynVlimDlg::CDynVlimDlg(std::string_view title, std::uint32_t langId, int number)
    : CUILangValueDialog(title, langId, 0, {}), _number(number) {}

CDynVlimDlg::~CDynVlimDlg() {
    // The section menu is a member; unlink it so that no screen keeps pointing at it.
    setChild(nullptr, false);
}

std::string CDynVlimDlg::getText() {
    if (lang::getLanguage() == kEnglish) return " Limits: \n Begin: @1.@2  \n End:  @3.@4 \n Value: @5  ";
    return std::string(" Ограничение: \n Начало: @1.@2  \n Конец:  @3.@4 \n Значение: @5  "_cp);
}

void CDynVlimDlg::open() {
    setChild(nullptr, false);
    DinamicVelLimElem d;
    d.beginKm = 1;
    d.beginPk = 1;
    d.endKm = 0;
    d.endPk = 0;
    clearValues();
    if (_number != 0) {
        const std::vector<DinamicVelLimElem> list = driversList();
        if (namesLimit(_number, list.size()))
            d = list[static_cast<std::size_t>(_number - 1)];
        else
            limitGone();
    }
    // New and existing limits take the same pickets, so that every stored limit can be edited again.
    setValue(std::make_unique<CUIIntValue>(BeginKm, d.beginKm, 1, 9999));
    setValue(std::make_unique<CUIIntValue>(BeginPk, d.beginPk, 1, 30));
    setValue(std::make_unique<CUIIntValue>(EndKm, d.endKm, 0, 9999));
    setValue(std::make_unique<CUIIntValue>(EndPk, d.endPk, 0, 30));
    setValue(std::make_unique<CUIIntValue>(Speed, _number != 0 ? kmh(d.v) : 0, 0, 200));
}

void CDynVlimDlg::accept() {
    DinamicVelLimElem d;
    d.beginKm = getIntValue(BeginKm);
    d.beginPk = getIntValue(BeginPk);
    d.endKm = getIntValue(EndKm);
    d.endPk = getIntValue(EndPk);
    d.v = getIntValue(Speed) * (1.0 / 3.6);
    setChild(nullptr, false);
    if (d.v < kMinSpeed) {
        messageBox("Ошибка"_cp, "Введите скорость"_cp, kPopupLife, 0, 0, 0);
        return;
    }
    if (d.endKm == 0) {
        d.endKm = d.beginKm;
        if (d.endPk == 0) d.endPk = d.beginPk;
    }
    std::vector<DinamicVelLimElem> candidates = pairCandidates(
        d, storage::getKmNumList(d.beginKm, d.beginPk, kPicketStart),
        storage::getKmNumList(d.endKm, d.endPk, kPicketEnd), storage::getKmNumList(d.endKm, d.endPk, kPicketStart),
        storage::getKmNumList(d.beginKm, d.beginPk, kPicketEnd));
    const bool anyComplete = std::any_of(candidates.begin(), candidates.end(),
                                         [](const DinamicVelLimElem& c) { return c.end != kUnmatched; });
    if (!anyComplete) {
        wrongCoordinates();
        return;
    }
    if (_number != 0 && !namesLimit(_number, driversList().size())) {
        limitGone();
        return;
    }
    if (candidates.size() == 1) {
        if (storeDynVlim(candidates.front(), _number)) setChild(getParent(), false);
        return;
    }
    _sections.offer(std::move(candidates), _number);
    setChild(&_sections, true);
    _sections.setChild(getParent(), false);
}

// ---- the editor ----

void fillDynVlimEditScr(CUIListWindow& editor) {
    editor.deleteChildren();
    editor.addChild(std::make_unique<CDynVlimDlg>("<Добавить>"_cp, kAddTextId, 0));
    const std::vector<DinamicVelLimElem> list = driversList();
    for (std::size_t i = 0; i < list.size(); ++i)
        editor.addChild(std::make_unique<CDynVlimDlg>(editorLine(list[i]), 0, static_cast<int>(i + 1)));
    const int last = static_cast<int>(editor.items().size()) - 1;
    if (editor.cursor() > last) editor.setCursor(last, std::min(editor.top(), last));
}

CDynVlimEditScr::CDynVlimEditScr(std::string_view title) : CUILangListWindow(title, kTitleId, fillDynVlimEditScr) {}

bool CDynVlimEditScr::MsgKey(UserInterface& ui, Key key) {
    std::vector<DinamicVelLimElem> list = driversList();
    if (key == Key::Back) {
        storage::vlims::mergeVLims(false);
        storage::recalcIntegratorCurves(false, 0.0, 0.0);
    } else if (key == Key::List) {
        const auto* selected = dynamic_cast<const CDynVlimDlg*>(getSelected());
        const int n = selected != nullptr ? selected->number() : 0;
        if (namesLimit(n, list.size())) {
            list.erase(list.begin() + (n - 1));
            replaceDriversList(std::move(list));
            afterChange();
            rebuild();
        }
    }
    return CUILangListWindow::MsgKey(ui, key);
}

int DelDynVlims(int, std::int32_t) {
    // The file keeps what the driver had, his last change included, for "Вост. врем.".
    const bool kept = storage::vlims::removeDriversDynVlims();
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
    if (kept)
        messageBoxLang("Подтверждение"_cp, kConfirmationId, "Временные ограничения удалены"_cp, kDeletedId, kPopupLife,
                       0, 0, 0);
    else
        tellChangeNotSaved();  // the restore will not bring back his last change
    logs::get(logs::App) << "DelDynVlims:: ok" << std::endl;
    return 0;
}

int LoadDynVlims(int, std::int32_t) {
    if (storage::vlims::loadDynVlimsCache()) {
        storage::recalcIntegratorCurves(false, 0.0, 0.0);
        messageBoxLang("Подтверждение"_cp, kConfirmationId, "Ограничения загружены"_cp, kLoadedId, kPopupLife, 0, 0, 0);
    } else {
        messageBoxLang("Ошибка"_cp, kErrorId, "Ограничения не прочитаны"_cp, 0, kPopupLife, 0, 0, 0);
        logs::get(logs::App) << "LoadDynVlims:: can not read file DynVl.dat !" << std::endl;
    }
    return 0;
}

}  // namespace ui
