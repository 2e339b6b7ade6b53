#pragma once
/// The wagons of the train: dialogs that set the type or the loading of a range of wagons, the list of wagons with a
/// dialog per wagon, the windows with masses and lengths and the list of wagon types. Each edit changes the train of
/// the screen's mode (train_changes.h) and ends in `applyTrainChanges`. User-interface task only.
#include <memory>
#include <string>

#include "integrator/train/coach.h"
#include "ui/core/dialog.h"
#include "ui/core/items.h"
#include "ui/core/painter.h"

namespace ui {

/// The wagon types as the driver's reference list shows them.
extern const std::string_view kWagonTypesText;

class CWagonsByTypeDlg : public CUIMultyValueDialog {
public:
    CWagonsByTypeDlg(std::string_view title, int mode);
    void open() override;
    void accept() override;

private:
    int _mode;
};

class CEmptyWagonsDlg : public CUIMultyValueDialog {
public:
    CEmptyWagonsDlg(std::string_view title, int mode);
    void open() override;
    void accept() override;

private:
    int _mode;
};

/// One wagon of the list, by its 0-based index. The index just past the last wagon is the list's "добавить": opening
/// it appends a wagon. An index that no longer names a wagon (the consist was shortened elsewhere) shows and stores
/// nothing.
class CWagonDlg : public CUIMultyValueDialog {
public:
    CWagonDlg(std::string_view line, int index, int mode);
    void open() override;
    void accept() override;
    std::string getText() override;

private:
    int _index;
    int _mode;
    bool _present = false;
    int _openedLoad = 0;  // t, as the load field opened
};

/// The wagons of a mode's train, rebuilt at each opening; leaving it saves the train and rebuilds limits and curves.
class CCompositionList : public CUIListWindow {
public:
    CCompositionList(std::string_view title, int mode);
    bool MsgKey(UserInterface& ui, Key key) override;

    /// A wagon's line: type, gross weight in t, 'п'/'г' (upper case when entered by the driver), '!' when overloaded.
    static std::string line(const Coache& coach, bool perWagonSource);

private:
    void _fill();
    int _mode;
};

/// Masses and lengths of the own train (mode 0) or of the coupled train (mode 1).
class CTrainMassScr : public CUITextWindow {
public:
    CTrainMassScr(std::string_view title, int mode);
    std::string getText() override;
    std::string getFieldText(int id) override;

private:
    int _mode;
};

class CSingleTrainMassScr : public CTrainMassScr {
public:
    explicit CSingleTrainMassScr(std::string_view title) : CTrainMassScr(title, 0) {}
};

class CMainTrainMassScr : public CTrainMassScr {
public:
    explicit CMainTrainMassScr(std::string_view title) : CTrainMassScr(title, 1) {}
};

/// The own part beside the whole coupled train; on a locomotive that is not the master it shows nothing.
class CCoupledTrainScr : public CUITextWindow {
public:
    explicit CCoupledTrainScr(std::string_view title);
    std::string getText() override;
    std::string getFieldText(int) override { return "not impl."; }
};

/// Removes the own train's coaches, keeping its declared weight, length and axles, and rebuilds what follows from it.
int clearOwnConsist(int operation, std::int32_t argument);

}  // namespace ui
