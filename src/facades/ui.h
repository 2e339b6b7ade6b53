#pragma once
/// What the lower subsystems ask of the driver interface: popup messages, sound messages, the user mode, language
/// texts, texts laid over the cab display, and the delivery of the driver's keys. Any thread may call; each takes the
/// interface's own locks. Without a user interface popups are dropped, the mode is 0 and sounds are silent.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

/// The driver's key codes as the host and the keyboard units deliver them.
enum class Key : std::int32_t {
    None = 0,      ///< screens receive it when the frame logic consumed a key
    Start = 1,     ///< the start key of automatic driving; never given to screens
    Function = 2,  ///< makes the next key a function combination
    Enter = 3,
    Back = 4,
    List = 5,  ///< the second action of a list
    Six = 6,   ///< no meaning of its own
    Up = 7,
    Down = 8,
    Back2 = 9,    ///< back, except in lists and on the home screen
    Enter2 = 10,  ///< enter, except in lists
    Digit0 = 11,
    Digit1 = 12,
    Digit2 = 13,
    Digit3 = 14,
    Digit4 = 15,
    Digit5 = 16,
    Digit6 = 17,
    Digit7 = 18,
    Digit8 = 19,
    Digit9 = 20,
    FrameToggle = 21,  ///< switches the display unit's frames
    RtButton = 22,     ///< the distributed-traction button
    Up2 = 23,
    Down2 = 24,
};

/// The numbered sound and voice messages. Each number is both a command to the display unit and the wave file
/// "<number>.wav" of the sound folder.
enum class Sound : std::uint16_t {
    Red = 550,                   ///< "Красный"
    Yellow = 551,                ///< "Желтый"
    SpeedLimit = 552,            ///< "Ограничение"
    LevelCrossing = 553,         ///< "Переезд"
    Brake = 554,                 ///< "Тормоз"
    Insertion = 555,             ///< "Вставка"
    Uksps = 556,                 ///< "УКСПС"
    Disc = 557,                  ///< "Диск"
    White = 560,                 ///< "Белый"
    Station = 561,               ///< "Станция"
    BduFault = 563,              ///< the brake unit's key is faulty
    RecupAssembly = 564,         ///< "Сбор рекуп."
    AutoDriveAdvisory = 575,     ///< "Автовед.в подсказ."
    Attention = 576,             ///< "Внимание"
    StartOfMotion = 581,         ///< "Начало движения"
    ToStop = 608,                ///< "До останова"
    PneumaticBrakeFault = 609,   ///< "Отказ ПТ"
    RecupFault = 611,            ///< "Наруш.Рекуп."
    DriverIntervention = 612,    ///< "Вмеш.маш."
    MainSwitchTripped = 613,     ///< "Срабат.БВ"
    MainBreakerTripped = 614,    ///< "Срабат.ГВ"
    BrakeLineSignal = 615,       ///< "Сигнал ТМ"
    LowBrakeLinePressure = 616,  ///< "Низкое давл.ТМ"
    NoCabSignal = 617,           ///< "Нет АЛСН"
    VipSignal = 618,             ///< "Сигнал ВИП"
    CircuitsOff = 619,           ///< "Откл. цепей"
    NoKslLink = 622,             ///< "Нет связи КСЛ"
    NoSulrLink = 623,            ///< "Нет связи СУЛР"
    NoLink = 624,                ///< "Нет связи"
    RecupDisassembly = 625,      ///< "Разбор рекуп."
    RecupSwitching = 626,        ///< "Перекл.рекуп"
    Valve254 = 627,              ///< "Кран 254"
    AttentionFault = 647,        ///< "Вним.Неиспр."
    PrepareToBrake = 656,        ///< "Подготовка к торм."
    Release = 657,               ///< "Отпуск"
    BrakingStep = 658,           ///< a pneumatic braking step
    EndOfDatabase = 659,         ///< the route data end ahead
    None = 65535,                ///< plays nothing
};

/// Plays a sound message when sound is on, without waiting. @return the last code played (65535 for `None`)
std::uint16_t play(Sound sound);

/// Shows the driver a message when the user interface runs (and the route-object recorder is not recording).
/// @param life           paints after which a popup closes; below 1 it stays until replaced
/// @param markCaption    marks the caption row
/// @param toDisplayUnit  0 popup only, 1 also the display unit's message frame, other values the frame when selected
/// @param alternate      1 for the frame's alternative style
void message(std::string_view caption, std::string_view text, int life, int markCaption, int toDisplayUnit,
             int alternate);
/// The same without the recorder's test: the message box of the user interface object.
void messageBox(std::string_view caption, std::string_view text, int life, int markCaption, int toDisplayUnit,
                int alternate);

/// The same with texts of the language table: each id that is not 0 and has a text there replaces the given text.
/// @param markFrame  marks the display unit's message frame
void messageBoxLang(std::string_view caption, std::uint32_t captionId, std::string_view text, std::uint32_t textId,
                    int life, int markCaption, int toDisplayUnit, int markFrame);

/// A message kept in the history of the display unit's message frame.
struct UnitMessage {
    std::string caption;  ///< code page 1251
    std::string text;     ///< code page 1251; "&" marks where the frame breaks the line
    double time = 0.0;    ///< program seconds when it was shown
};
/// The newest message that went to the display unit's message frame (refusals and switch-off causes go there, not to
/// the character screen); none before the first or without a user interface.
std::optional<UnitMessage> latestUnitMessage();

/// The main screen's brake-line alarm: "ТМ!" while the brake-line input is set and the brake device neither brakes
/// nor releases; empty otherwise.
std::string brakeLineAlarm();

/// The user-mode mask: 128 driver, 192 extended, 255 full service mode; 0 without a user interface.
std::uint8_t getMode();
/// m/s, the margin below the braking curve set on the traction-limits screen; 0 until set.
double brakeCurveMargin();
/// s, the time gap to the train ahead set on the virtual-coupling screen; 60 until set.
double followerTimeGap();

/// Resets the cab-display figure supplier (after each construction of the route database).
void resetFigureSupplier();
/// The coordinate change that the GPS correction asks for, m: refused (false) while automatic driving is on and
/// the jump exceeds 500 m; otherwise the coordinate is set and logged.
bool changeCoordinateFromGps(double x);

/// The start-up wizard's route loader has been started (by the driver's route choice or by the restoration); it
/// stays so until the program ends.
bool isRouteLoaderStarted();
/// The start-up wizard's route loader is loading a route (marked before it waits for the remote route manager).
bool isRouteLoaderBusy();
/// Makes the home screen current.
void goHome();
/// Sets the mode field of the cab display's frame manager and sends it (0 in shunting mode, 8 otherwise).
void setFrameMode(int mode);

/// Posts a key as the pending key of the user interface and wakes it.
void postKey(Key key);

/// Lays a text over the cab display at a column and row until removed. @return its handle (0 when not shown)
int addAdornment(int column, int row, std::string_view text, bool marked);
/// Removes a text laid over the display; an unknown handle does nothing.
void removeAdornment(int handle);

}  // namespace ui

namespace lang {
/// The text of a string identifier in the loaded language (code page 1251); empty when there is none.
std::string getString(int id);
}  // namespace lang

class IProcessListener;
namespace os {
class CEvent;
}

// What the system process asks of the driver interface: the user-interface task, the screens it builds at start-up,
// the start-up wizard, the cab display's text, and the two screen-data suppliers of the cab displays.
namespace lang {
/// Loads the default language table, then a numbered one (the system loads language 0x19).
void loadDefault();
void load(int language);
}  // namespace lang

namespace ui {
/// Reads section "interface" (brightness, sound volume, sound) and applies it.
void loadInterfaceSettings();

/// Creates the user-interface task; it reports its end to the sink.
void createProcess(IProcessListener* sink);
/// Starts the user-interface task when it exists.
void startProcess();
/// Suspends the user-interface task when it exists and runs, so that it no longer draws.
void suspendProcess();
/// Stops the user-interface task, waits for it up to 2 s (then terminates it) and deletes it.
void shutdownProcess();

/// Creates the main driving screen with its title and makes it the home screen.
void createHomeScreen(std::string_view title);
/// Builds the start-up wizard's screen tree and makes it the user interface's screen tree.
void createWizard();
/// Builds the main menu tree.
void createMainMenu();
/// Makes a level of the screen tree current; 0 the root.
void selectLevel(int level);
/// Sets the user-mode mask.
void setMode(std::uint8_t mask);

namespace wizard {
/// Set when the driver has chosen the mode and the route and the route is loaded, or the load has failed.
os::CEvent& completion();
void clearResult();
bool result();
}  // namespace wizard

namespace display {
/// Removes every text laid over the cab display.
void clearAdornments();
void clear();
/// Writes a text from the top left corner.
void setText(std::string_view text);
/// Composes the display frame and sends it.
void refresh();
}  // namespace display

// The screen-data suppliers of the cab displays: each is a task, started at start-up and stopped and joined at
// shut-down.
void startTextSupplier();
void shutdownTextSupplier();
void startFigureSupplier();
void shutdownFigureSupplier();
}  // namespace ui

// The cab displays' senders and frame transmitters on the driver layer's main CAN link.
namespace canopen {
class ICanopen;
}
namespace driver {
class LayerPart;
}
namespace ui {
/// The user interface's objects on the main link, built by the driver layer in their place; null without them.
std::unique_ptr<driver::LayerPart> makeCabDisplayParts(canopen::ICanopen& link);
}  // namespace ui

// The switchable checks of the driver events, each on at program start and toggled by its menu item: the BDU key
// fault, the driver's intervention (brake valve) and the brake-line signal.
namespace checks {
bool bduFault();
bool driverIntervention();
bool tmSignal();
}  // namespace checks
