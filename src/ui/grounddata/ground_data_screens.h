#pragma once
/// The ground-data menu "СИМ ЛОРК": the overview of the data-modem link and of what the ground sent, the modem
/// screen, the requests with their counters, the data-reception test, the composition screen with its automatic
/// update, and the confirmation of a received composition. Every text is built afresh at each paint from the
/// ground-link objects (the modem's input and output sides, the train-data receiver, the timetable receiver, the
/// stored composition); where one of them is missing the screen says so and its keys do only the standard
/// processing. The screens keep only the few flags of their last paint. User-interface task only.
#include <string>
#include <string_view>

#include "ui/core/painter.h"

namespace groundlink {
class InDevice;
class OutDevice;
}  // namespace groundlink

namespace ui {

/// A ground-data window: its texts hold no fields.
class CGroundDataWindow : public CUITextWindow {
public:
    CGroundDataWindow(std::string_view title, std::string_view text, std::uint8_t mask);
    std::string getFieldText(int) override;
};

/// "СИМ ЛОРК": the overview; digits 1 to 8 open the screens bound to them.
class CSimStateScr : public CGroundDataWindow {
public:
    CSimStateScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
    bool MsgKey(UserInterface& ui, Key key) override;
};

/// "Модем": the modem's software version, fault and GSM quality, and the locomotive's data.
class CLorkModemScr : public CGroundDataWindow {
public:
    CLorkModemScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
};

/// "Запросы": the open requests with their answer and request codes, the timetable frame counters; digits 1 to 3
/// switch the timetable, composition and limits requests.
class CAsoupRequestsScr : public CGroundDataWindow {
public:
    CAsoupRequestsScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
    bool MsgKey(UserInterface& ui, Key key) override;

private:
    void _toggleSchedule(groundlink::InDevice& in, groundlink::OutDevice& out);
    void _toggleComposition(groundlink::InDevice& in, groundlink::OutDevice& out);
    void _toggleLimits(groundlink::InDevice& in, groundlink::OutDevice& out);

    // As the last paint found the request bits, and as the keys switched them since.
    bool _schedule = false;
    bool _composition = false;
    bool _limits = false;
    bool _driver = false;
};

/// "Тест": the data-reception test; digit 1 asks the ground for the test data.
class CAsoupTestScr : public CGroundDataWindow {
public:
    CAsoupTestScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
    bool MsgKey(UserInterface& ui, Key key) override;

private:
    // As the last paint found them.
    bool _pending = false;
    bool _ready = true;
    bool _busy = false;
};

/// "Состав": what of the composition was received; digit 3 switches the automatic update, digit 4 opens the
/// confirmation while an update is needed.
class CAsoupTrainUpdateScr : public CGroundDataWindow {
public:
    CAsoupTrainUpdateScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
    bool MsgKey(UserInterface& ui, Key key) override;

private:
    bool _updateNeeded = false;  ///< as the last paint found it
};

/// The confirmation of a received composition: the entered figures beside the received ones; digit 2 takes the
/// composition over (on a master it opens the correction of the master's part instead), digit 1 refuses it. Its line
/// in a menu names the train-data state. Painting it marks the train as being edited; leaving clears the mark.
class CAsoupTrainConfirmScr : public CGroundDataWindow {
public:
    /// @param master  the screen of the master's "Состав РТ" menu
    CAsoupTrainConfirmScr(std::string_view title, std::uint8_t mask, bool master);
    std::string getText() override;
    bool MsgKey(UserInterface& ui, Key key) override;
    /// The menu's line is about to be painted: the title follows the train-data state.
    void onLine() override { refreshTitle(); }
    void refreshTitle();

private:
    std::string _takenText(bool master) const;
    std::string _receivedText(bool master) const;
    std::string _footer(bool master) const;
    /// Digit 2 on a pending composition. @return the key the handling goes on with
    Key _accept(bool master);
    Key _reject();

    bool _inMasterMenu;
    bool _updateNeeded = false;  ///< as the last paint found it
    int _state = 6;              ///< the train-data state of the last paint or title refresh
};

}  // namespace ui
