#pragma once
/// The main driving screen: six header rows rebuilt from live data at every paint (position, speed and cab signal,
/// speed target, speed limits, state marks with the reason that blocks automatic driving, an information line) and
/// below them one of twelve two-row pages that the driver steps through. It also takes the short key sequences that
/// switch modes on the move and, on its first two pages, the keys that trim the set-points.
///
/// Painted and keyed by the user-interface task only (under "UI_proc_sync"); the getters it calls take their owners'
/// locks. It is painted as soon as a route is chosen, before route, integrator and controller exist, so every row
/// copes with their absence.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "ui/core/items.h"

namespace ui {

class CMainScreen : public CUILangTextWindow {
public:
    static constexpr int kPages = 12;
    /// The page of the last popup message.
    static constexpr int kMessagePage = 5;
    /// The set-point page that the set-point digits switch to.
    static constexpr int kSetpointPage = 1;
    static constexpr int kForecastPage = 3;

    struct Page {
        std::function<std::string()> painter;
        std::function<bool(Key)> keys;
        std::uint8_t mask = kDriverMode;
        std::function<bool()> available;  ///< none: always
    };

    explicit CMainScreen(std::string_view title);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;

    int currentPage() const { return _page; }
    bool isPageAvailable(int page) const;
    /// The page the painter shows: the first available one from the current page on; -1 when none.
    int shownPage() const;

    /// The six header rows of a master or stand-alone locomotive, each ending in "\n".
    static std::string headerRows();
    /// The header rows of a distributed-traction slave, each ending in "\n": position and traction state, speed with
    /// the master's light, the radio link, the master's limits, the state marks, then roll-up and synchronisation.
    static std::string slaveHeaderRows();
    /// Row 5: "о:" and the speed limits.
    static std::string limitRow();
    /// The mark of a two-key sequence that waits for its second key: "(6)", "(0)", ...
    static std::string pendingKeyMark();
    /// The two-key sequences. @return the key was used
    static bool twoKeySequence(Key key);
    /// The first key of a pending sequence (process-wide; 4 at start).
    static Key previousKey();
    static void resetPreviousKey();

    // ---- the status painters that several screens share ----

    /// The activity spinner: one glyph step per n calls (below 1 counts as 1), reversed in the extended mode.
    static char spinnerGlyph(int n);
    /// The spinner of the header's row "к:" and of the status line: steps (counter + 1) mod 8, a glyph every second
    /// call.
    static char headerSpinnerGlyph();
    /// Three characters: "===" for level track, else '\' or '/' and the gradient in per mille, rounded.
    /// @param fromProfile  the route profile at x; otherwise the grade resistance over the train
    static std::string slopeGlyph(double x, bool fromProfile);
    /// A sign and two decimals: "+.05", "-.12", " .00".
    static std::string signedFraction(double value);
    /// A distance in kilometres and hundredths: 1234 m -> "1.23". No kilometre post: for those, `KmPicketText`.
    static std::string kilometresText(double metres);
    /// The signed fraction of the measured acceleration.
    static std::string accelerationText();
    /// The signed fraction of the expected acceleration: of traction, or of the electric brake while it acts; "----"
    /// while the brake director brakes otherwise.
    static std::string expectedAccelText();
    static std::string brakeLineAlarm();
    /// "[" + the state marks + "]".
    static std::string stateMarks();
    /// What keeps automatic driving from starting, or what it does while on.
    /// @param braking  the braking text instead of the start prompt (the cab display's text line)
    static std::string blockingReasonLine(bool braking);
    static std::string infoLine();
    /// The nearest signal ahead of x, m; none when the route has no signal ahead.
    static std::optional<double> signalAhead(double x);
    /// The first row of the screens that end in one status row: the state marks and the text (or the warning that
    /// replaces it) with the spinner in column 20, then "\n".
    static void printStatusLine(std::ostream& out, std::string_view text);

    // ---- the radio link ----

    /// The distributed-traction connection's state: "связи нет", "уст.связи" or the partner's address while
    /// synchronising, empty while working, "совп.адр.", "несовм.тип", else "??????".
    static std::string connectionStateText();
    /// The connection's state, else "связи нет" while the partner is not heard, else empty.
    static std::string radioLinkStateText();
    /// The radio-link field: the link state or the partner's text, then the reception and quality marks.
    static std::string printRadioLinkLine();
    /// The partner train's field in virtual coupling: the connection state, else the partner's state, then the
    /// reception and quality marks.
    static std::string virtualCouplingText();
    /// The tail unit's field: "Х:-.-" in 10 columns while it does not answer, else its pressure, state and cycle mark.
    static std::string bhvStateText();

    // ---- the device and link fields ----

    /// "!Давл.ТЦ! " while the brake cylinders hold pressure, then the recuperation scheme's mark and the electric
    /// brake's target speed in km/h.
    static std::string electroBrakeText();
    /// Traction and pneumatic device state; "<выкл>" without the control devices, "СИ!" over everything.
    static std::string tractionStateText();
    /// Shunting, passive, brake or traction state, 12 or 13 columns.
    static std::string passiveStateField();
    /// The 9 columns of row "к:": the time of day when alone, the traction state otherwise.
    static std::string timeOrStateField();
    /// The tail of row "р:": the radio-link field on a distributed-traction master, the tail unit's field, the
    /// virtual-coupling field, else the traction state.
    static std::string linkOrDeviceField();

private:
    void _setPage(int page);
    bool _braking_awareKeys(Key key);
    bool _forecastKeys(Key key);

    int _page = 0;
    std::array<Page, kPages> _pages{};
};

/// The operating speed limit of key 5 followed by a digit, m/s: 0 -> 0, 1 -> 15 km/h, 2 -> 25, then 10 km/h per digit.
double operatingLimitOfDigit(int digit);

}  // namespace ui
