#pragma once
/// The main parameters of the consist: wagons, length in conditional wagons, mass, axles, wagons with brakes cut out
/// and the permitted speeds. Mode 0 edits the own train (on a distributed-traction master beside the whole coupled
/// train); mode 2, on the master, corrects its own part against a whole-train composition received from the ground
/// and closes that composition's confirmation. Figures that contradict each other are refused whole, and the rows at
/// fault show "!". User-interface task only.
#include "ui/core/dialog.h"

namespace ui {

class CCompositionUpdateDlg : public CUIMultyValueDialog {
public:
    CCompositionUpdateDlg(std::string_view title, int mode);

    void open() override;
    void accept() override;
    std::string getText() override;
    bool MsgKey(UserInterface& ui, Key key) override;

    /// The figures the dialog compares: own, coupled or received.
    struct Figures {
        int wagons = 0;
        int length = 0;  ///< conditional wagons
        int mass = 0;    ///< t
        int axles = 0;
    };

private:
    bool _correcting() const;
    bool _masterPair() const;
    void _readReceived(int state);
    bool _check();
    void _loadReceived();
    void _store();
    /// What a confirmation of the figures changed.
    struct Changes {
        bool speed = false;    ///< a permitted speed: the settings
        bool own = false;      ///< the train that the mode edits
        bool coupled = false;  ///< the coupled train beside the master's own
    };
    /// Writes the files of the changes and tells the driver what was kept, or that nothing changed.
    void _confirm(Changes changes, bool master, std::string_view caption);
    void _stepColumns(int direction);

    int _mode;
    Figures _own;
    Figures _received;
    Figures _ownCopy;
    Figures _coupled;
    bool _ownPartComputed = false;
    bool _applied = false;
    bool _wagonsMark = false, _lengthMark = false, _massMark = false, _axlesMark = false;
    bool _axlesPerWagonMark = false, _brakelessMark = false;
    bool _coupledAxlesMark = false, _coupledBrakelessMark = false;
};

}  // namespace ui
