#pragma once
/// The route survey's screens of the service menu "Регистратор": the registration screen, where single keys mark the
/// objects that the train passes and the kilometre posts and speed limits are entered; the deletion of the survey
/// file; and the dialogs of the trip name and the wheel tyre diameter. Everything that touches the file goes through
/// the survey recorder (`recorder::CRWORecorder`).
///
/// The screens are built once with the menu tree and keep their state between visits: leaving the registration
/// screen does not end a registration. Used by the user-interface task only.
#include <cstdint>
#include <string>
#include <string_view>

#include "recorder/route_survey/rwo_recorder.h"
#include "ui/core/items.h"

namespace ui {

/// The registration screen "РЕГИСТРАЦИЯ": "М" starts a registration, asks to end it and, asked again, ends it.
class CRWOMainScreen : public CUITextWindow {
public:
    /// What the screen waits for or has just written (the object states 2 ... 10 are the object kinds 1 ... 9).
    enum class State : std::uint32_t {
        Waiting = 0,
        PostEntry = 1,  ///< a kilometre-post number is typed
        Switch = 2,
        NeutralSection = 3,  ///< also while its length is measured
        Uksps = 4,
        BrakeTestPlace = 5,
        Signal = 6,
        CurrentDivider = 7,
        Ponab = 8,
        LevelCrossing = 9,
        Bridge = 10,
        Station = 11,
        Mark = 12,
        LimitEntry = 14,
        EntrySignalLimit = 16,  ///< the speed limit behind an entry signal is asked
        LimitWritten = 18,
    };

    explicit CRWOMainScreen(std::string_view title,
                            recorder::CRWORecorder& survey = recorder::CRWORecorder::instance());

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    /// The line of what the screen waits for or has just done, "*" in front during its first second.
    std::string getStateText();

    State state() const { return _state; }

private:
    void _setState(State state);
    void _handle(Key key);
    void _objectKey(Key key);
    void _entryKey(Key key);
    void _acceptPost();

    recorder::CRWORecorder& _survey;
    State _state = State::Waiting;
    double _stateTime = 0.0;        ///< program time of the last state change, s
    bool _measuring = false;        ///< the start of a neutral section is marked
    double _measureStart = 0.0;     ///< m
    bool _exitPending = false;      ///< "М" was pressed during a registration
    double _limitCoordinate = 0.0;  ///< m, where the speed-limit entry began
    std::string _number = "0000";   ///< the kilometre-post number typed, at most 4 digits
    std::int32_t _shownLimit = 0;   ///< km/h of the last speed-limit record
    std::int32_t _lastPost = 0;
    bool _ascending = true;  ///< the last post number was not lower than the one before
};

/// "УД.ФАЙЛА": "М" deletes the survey file (ending a running registration).
class CDelFileScr : public CUITextWindow {
public:
    explicit CDelFileScr(std::string_view title, recorder::CRWORecorder& survey = recorder::CRWORecorder::instance());

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;

private:
    recorder::CRWORecorder& _survey;
};

/// "ИМЯ ПОЕЗДКИ": the trip name of the survey header, as a number of up to six digits.
class CTripNameScr : public CUIMultyValueDialog {
public:
    explicit CTripNameScr(std::string_view title, recorder::CRWORecorder& survey = recorder::CRWORecorder::instance());
    void open() override;
    void accept() override;

private:
    recorder::CRWORecorder& _survey;
};

/// "БАНДАЖ": the tyre diameter of the speed sensor's wheel, mm; it also becomes the tyre diameter of the section in
/// use, stored with the settings.
class CBandageScr : public CUIMultyValueDialog {
public:
    static constexpr int kMinMm = 1100;
    static constexpr int kMaxMm = 1270;
    static constexpr int kSensorCogs = 42;

    explicit CBandageScr(std::string_view title);
    void open() override;
    void accept() override;
};

/// The survey menu: its title, then "ПАРАМЕТРЫ", "РЕГИСТРАЦИЯ" and "УД.ФАЙЛА", appended to the parent.
void createRwoMenu(CUIScreen& parent, std::string_view title);

/// A number at the start of a text as the survey's entries read it: leading white space, an optional sign, the
/// digits up to the first other character; no digits give 0.
std::int32_t leadingNumber(std::string_view text);

}  // namespace ui
