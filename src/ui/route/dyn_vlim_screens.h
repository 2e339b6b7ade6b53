#pragma once
/// The driver's temporary speed limits: the editor list of the limits entered by kilometre and picket, the dialog of
/// one limit, which finds the route coordinates of the positions entered and pairs begins with ends, and the choice
/// among several candidate sections when a position occurs more than once along the route. The route's dynamic list
/// also holds limits of kinds 0 to 3 that other parts add; these screens never show, change or store them.
/// User-interface task only; the route database guards the lists.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/records/dyn_vel_lim.h"
#include "ui/core/items.h"

namespace ui {

using storage::vlims::DinamicVelLimElem;

/// The end coordinate of a position that could not be paired.
constexpr double kUnmatched = -1.0;

/// The candidates for an entered limit from the coordinate lists of its positions (each sorted here): the starts
/// of the begin picket (b0) and of the end picket (e0), the ends of the end picket (e1) and of the begin picket
/// (b1). A begin followed by an end is a candidate as entered; an end picket lying before the begin gives one with
/// the two positions swapped; an unpaired position is an entry ending at `kUnmatched`. Candidates lying inside
/// others are removed.
std::vector<DinamicVelLimElem> pairCandidates(const DinamicVelLimElem& entered, std::vector<int> b0,
                                              std::vector<int> e1, std::vector<int> e0, std::vector<int> b1);
/// The candidate list without the candidates covered by others.
void removeCoveredCandidates(std::vector<DinamicVelLimElem>& candidates);

/// The choice among candidate sections, each named by the stations around it.
class CDynVlimSectionMenu : public CUILangMenu {
public:
    static constexpr std::uint32_t kTitleId = 58;

    CDynVlimSectionMenu();
    bool MsgKey(UserInterface& ui, Key key) override;
    void accept() override;
    /// Replaces the items by one per candidate that has a station around it.
    void offer(std::vector<DinamicVelLimElem> candidates, int number);

private:
    std::vector<DinamicVelLimElem> _candidates;
    int _number = 0;
};

/// One limit: number 0 a new one, n the n-th of the driver's list as the editor was built.
class CDynVlimDlg : public CUILangValueDialog {
public:
    CDynVlimDlg(std::string_view title, std::uint32_t langId, int number);
    ~CDynVlimDlg() override;

    void open() override;
    void accept() override;
    std::string getText() override;
    int number() const { return _number; }

private:
    int _number;
    CDynVlimSectionMenu _sections;
};

/// The editor: "<Добавить>" and the driver's limits, rebuilt whenever it is opened.
class CDynVlimEditScr : public CUILangListWindow {
public:
    static constexpr std::uint32_t kTitleId = 55;

    explicit CDynVlimEditScr(std::string_view title);
    bool MsgKey(UserInterface& ui, Key key) override;
};

void fillDynVlimEditScr(CUIListWindow& editor);
/// "Удалить врем.": the driver's limits go; the file keeps them for "Вост. врем.".
int DelDynVlims(int operation, std::int32_t argument);
/// "Вост. врем.": the limits of the file of the loaded route.
int LoadDynVlims(int operation, std::int32_t argument);

/// Stores a limit as the n-th of the driver's list (0: a new one), then saves and tells. @return false when n names
/// no limit of the list any more (an error popup, nothing stored)
bool storeDynVlim(const DinamicVelLimElem& limit, int number);

}  // namespace ui
