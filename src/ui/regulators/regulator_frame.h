#pragma once
/// What the manual regulator test screens share: the digit-key glyphs of their hint lines, the command exchange's
/// state and scheme marks, and the end of a command request that first hands the control system a zero command.
/// User-interface task only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace driver {
class CVORACmdExch;
}

namespace ui::regulators {

/// The cab display's symbol of digit key n.
std::string glyph(int digit);

/// "Sn", "Rd", "SA", "Wk", "Ud" for the exchange states 0 to 4, "??" for any other.
std::string exchangeStateText(int state);

/// The electric-brake scheme after a prefix ("Cx:" or "Cr:"): 3 "Р", 2 "T", 0 "U", 1 "O", then a blank.
std::string schemeMark(std::string_view prefix, int scheme);
/// "BU:A " while the control unit is in automatic, else "BU:!a ".
std::string buAutoMark(bool automatic);
/// "If:L " while the field current is limited, else "If:!l ".
std::string fieldLimitMark(bool limited);

/// The command exchange's present scheme, unit flags and result, or the neutral values without it.
struct ExchangeView {
    int state = -1;
    int lastError = 0;
    int curError = 0;
    int result = 0;
    int commandCode = 0;
    int commandId = 0;
    int answer0 = 0;
};
ExchangeView exchangeView();

/// Closes a command request after a zero command: the exchange takes one command at a time and refuses the next while
/// the last is unanswered, and closing the request at once would replace the zero before it went out. `begin` tries
/// the zero; at each step of the user-interface task, whether or not the screen that began it is still shown, it is
/// tried again until the exchange accepts it, and the request closes once the exchange has sent it. After `kGiveUp`
/// seconds the request is closed all the same.
class ZeroThenClose {
public:
    /// @param sendZero  stages the zero command; 0 when the exchange took it
    explicit ZeroThenClose(std::function<int(driver::CVORACmdExch&)> sendZero);

    static constexpr double kGiveUp = 3.0;  ///< s

    void begin();
    void cancel();

private:
    struct Closing;
    /// Shared with the user-interface task's step, which may outlive the screen.
    std::shared_ptr<Closing> _closing;
};

}  // namespace ui::regulators
