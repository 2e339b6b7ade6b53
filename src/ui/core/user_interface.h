#pragma once
/// The object behind the cab display's screens: the screen tree, the home screen, the screen now shown and the
/// popup over it, the user mode that decides which screens and lines exist for the person at the keyboard, the
/// screens bound to the digit keys, the standard key processing that every screen falls back on (`defaultKey`),
/// and the history of the messages sent to the display unit.
///
/// The user-interface task owns one (ui_process.h) and calls `key`, `defaultKey` and `paint` under its lock
/// "UI_proc_sync"; the system process builds and deletes trees under the same lock, so screens are only touched
/// under it. Popups come from any task: `_lock` ("UserInterface", taken after "UI_proc_sync") guards the popup and
/// the history, and is never held while another subsystem is called. The current and home screens and the mode
/// are atomic, so that other tasks may ask them.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "facades/ui.h"
#include "kernel/sync/mutex.h"
#include "ui/core/message_box.h"
#include "ui/core/screen.h"

namespace ui {

/// How one of the system's own long popups gives way.
struct PopupKeeping {
    bool held = false;           ///< later popups wait behind it while it lasts
    bool whileStanding = false;  ///< its life counts only while the train stands (`kRunningLife` paints while it runs)
};

class UserInterface {
public:
    static constexpr std::size_t kHistorySize = 11;
    /// The function mark at the right end of row 0.
    static constexpr int kFunctionMarkColumn = 16;
    /// Paints that one of the system's own long popups stands over a running train: no longer than the usual popups
    /// that come while it runs (3 to 5), so that the speed, the limit and the target are not hidden for longer.
    static constexpr int kRunningLife = 5;
    /// Below it the train stands, unless automatic driving has moved it off, m/s.
    static constexpr double kStandstill = 1.0 / 3.6;

    UserInterface();
    ~UserInterface();
    UserInterface(const UserInterface&) = delete;
    UserInterface& operator=(const UserInterface&) = delete;

    // ---- any thread: the running user-interface task's object ----

    /// The user mode; 0 without a user-interface task.
    static std::uint8_t getMode();
    /// Sets the user mode; ignored without a user-interface task.
    static void setMode(std::uint8_t mode);
    /// A message for the driver: dropped without a user-interface task and while route objects are recorded.
    static void message(std::string_view caption, std::string_view text, int life, int markCaption, int toDisplayUnit,
                        int alternate);
    /// A message the driver must read: a popup that a later one does not replace while it lasts. The later one waits
    /// behind it (the newest of them) and shows when it is over. Its life counts only while the train stands. Dropped
    /// as a message is.
    static void notice(std::string_view caption, std::string_view text, int life);
    /// A message of a fault, a popup whose life counts only while the train stands and that a later one replaces.
    /// Dropped as a message is.
    static void longMessage(std::string_view caption, std::string_view text, int life);
    /// A copy of the n-th newest history entry; an empty entry (life 5, times 4294967295) when there is none.
    static CUIMessageRecord getMessage(int n);

    // ---- the screen tree (user-interface task, or set-up under "UI_proc_sync") ----

    std::uint8_t mode() const { return _mode.load(std::memory_order_relaxed); }
    void setOwnMode(std::uint8_t mode) { _mode.store(mode, std::memory_order_relaxed); }

    /// Home and current := the screen.
    void setHomeScreen(CUIScreen* screen);
    CUIScreen* getHomeScreen() const { return _home.load(); }
    void goHome() { _current.store(_home.load()); }
    bool isAtHome() const { return _current.load() == _home.load(); }
    CUIScreen* current() const { return _current.load(); }
    void setCurrent(CUIScreen* screen) { _current.store(screen); }

    /// The tree whose deepest first child leads to the home screen (not owned).
    void setScreenTree(CUIScreen* root);
    CUIScreen* getScreenTree() const { return _root; }
    /// Makes the screen n child links below the root current and opens it.
    void selectLevel(int n);
    /// Joins the main menu (owned) to the home screen: back leads from one to the other.
    void setMainMenu(std::unique_ptr<CUIScreen> menu);
    CUIScreen* getMainMenu() const { return _mainMenu.get(); }
    /// Binds a screen (not owned) to a digit key for the function combinations; other keys are ignored.
    void setKeyReference(CUIScreen* screen, Key key);
    /// The screen of a digit key; null for other keys, an empty entry and a screen hidden by the user mode.
    CUIScreen* getKeyReference(Key key) const;
    CUIScreen* getReturnScreen() const { return _returnScreen; }
    /// Deletes the main menu's tree, and forgets every reference into it.
    void clearScreens();
    /// Forgets a screen that is being deleted: as the current screen it gives way to the home screen; as the return
    /// screen, a key reference, the tree or the home screen it is dropped. Called by every screen's destructor.
    void forget(const CUIScreen* screen);
    bool isCleared() const { return _cleared; }

    // ---- keys and painting (user-interface task) ----

    /// Hands a key to the current screen, or, after the function key, to the standard processing. A popup that the
    /// key's handling shows answers the driver: it shows at once, never held back for the screen beneath.
    void key(Key k);
    /// The standard key processing of a screen.
    void defaultKey(CUIScreen* screen, Key k);
    bool isFunctionState() const { return _functionState; }
    /// Paints the popup or the current screen into the display buffer.
    void paint();
    /// A step that goes on whichever screen is shown, as the close of a command request that waits for its zero
    /// command to go out after the screen that began it was left: called at each step of the task, before its paint,
    /// until it answers that it is done.
    void keepStepping(std::function<bool()> step);
    /// Calls the steps kept and forgets those that are done.
    void stepKept();

    // ---- popups and the message history (any thread) ----

    void messageBox(std::string_view caption, std::string_view text, int life, int markCaption, int toDisplayUnit,
                    int alternate, PopupKeeping keeping = {});
    void messageBoxLang(std::string_view caption, std::uint32_t captionId, std::string_view text, std::uint32_t textId,
                        int life, int markCaption, int toDisplayUnit, int markFrame);
    void closePopup();
    bool hasPopup() const;
    /// Whether a popup waits to be shown: behind a held one, or on a running train for the screen to show.
    bool hasWaitingPopup() const;
    /// Whether the screen beneath has shown for `kRunningLife` paints since the last popup, so that a popup may follow
    /// on a running train without hiding the driving screen for long.
    bool hasScreenShownSincePopup() const;
    /// Whether the train runs for the driver: its own speed sensor, or the driving speed that a pair takes from the
    /// faster of its trains, reads 1 km/h or more, or automatic driving has moved it off
    /// (`isMovedOffByAutomaticDriving`). Calls the sensors and the traction: never under the popup lock.
    static bool trainRuns();
    /// Whether automatic driving has started the train: traction asked, the brakes released for it.
    static bool isMovedOffByAutomaticDriving();
    int getMessageCount() const;
    CUIMessageRecord messageAt(int n) const;

private:
    void _showPopup(std::unique_ptr<CUIMessageBox> popup, bool held = false);
    /// Under the lock: whether a new popup waits, on a running train, until the screen has shown after one of the
    /// system's long popups that has just gone.
    bool _holdsBackForTheScreen() const;
    /// Under the lock: the popup has just been painted for the last time.
    std::unique_ptr<CUIMessageBox> _popupOver();
    /// Under the lock: the waiting popup takes the place of the one shown; the old one is handed back to be deleted
    /// after the lock.
    std::unique_ptr<CUIMessageBox> _nextPopup();
    void _addHistory(std::string_view caption, std::string_view text, int life, int markCaption);
    void _open(CUIScreen* target);
    void _removeFunctionMark();

    mutable os::CMutex _lock{"UserInterface"};
    bool _cleared = false;
    std::atomic<std::uint8_t> _mode{kDriverMode};
    std::atomic<CUIScreen*> _current{nullptr};
    std::atomic<CUIScreen*> _home{nullptr};
    CUIScreen* _root = nullptr;
    CUIScreen* _returnScreen = nullptr;
    std::unique_ptr<CUIScreen> _mainMenu;
    std::unique_ptr<CUIMessageBox> _popup;
    bool _popupHeld = false;                  ///< later popups wait behind it
    std::unique_ptr<CUIMessageBox> _waiting;  ///< behind a held popup, or one of the long popups on a running train
    bool _waitingHeld = false;
    /// The thread that hands a key to the screens now (0 when none): the popups it shows answer the key.
    std::atomic<std::uint64_t> _keyThread{0};
    bool _trainRuns = false;           ///< as the last paint found it
    int _screenPaints = kRunningLife;  ///< of the screen beneath since the last popup, up to `kRunningLife`
    bool _lastPopupLong = false;       ///< the last popup painted was one of the system's long popups
    int _functionMark = 0;             ///< the display's adornment handle, 0 when none
    bool _functionState = false;
    std::array<CUIScreen*, 10> _keyReferences{};
    std::deque<CUIMessageRecord> _history;
    std::vector<std::function<bool()>> _kept;  ///< user-interface task only
};

}  // namespace ui
