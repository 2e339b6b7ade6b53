/*
 * Keeps track of the current screen and of the popup that may cover it, turns keys into moves
 * through the screen tree, and paints one of the two into the display. Keys, steps and painting
 * come from the user-interface task under "UI_proc_sync", which guards the tree. Popups and
 * history may be touched from other tasks, so they have their own `_lock`; the static functions
 * reach them through a copy of the running task's pointer. The home screen has to be set before
 * the tree and the main menu, since both are linked to it. A popup passes through `_showPopup`,
 * may wait behind another, and is dropped by `paint` when its life is over.
 */
#include "ui/core/user_interface.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "facades/condevs.h"
#include "facades/recorder.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"
#include "sensors/sensors.h"
#include "ui/core/cab_unit.h"
#include "ui/core/display.h"
#include "ui/core/keys.h"
#include "ui/core/ui_process.h"

namespace ui {

namespace {

/// Names the calling thread, for its scope, as the one that hands a key to the screens.
class KeyHandling {
public:
    // `_showPopup` compares this id with its own thread to tell a popup that answers a key from
    // one that another task raises. The destructor clears it on every way out of the key handling.
    explicit KeyHandling(std::atomic<std::uint64_t>& thread) : _thread(thread) {
        _thread.store(platform::currentThreadId());
    }
    ~KeyHandling() { _thread.store(0); }
    KeyHandling(const KeyHandling&) = delete;
    KeyHandling& operator=(const KeyHandling&) = delete;

private:
    std::atomic<std::uint64_t>& _thread;
};

/// Whether a screen lies in the tree that a root owns (its items and key references, at any depth).
bool owns(const CUIScreen& root, const CUIScreen* screen) {
    if (screen == nullptr) return false;
    // The root itself is not counted, so `clearScreens` compares with the menu separately.
    for (const auto& item : root.items())
        if (item.get() == screen || owns(*item, screen)) return true;
    for (int d = 0; d < 10; ++d)
        if (const CUIScreen* ref = root.getKeyReference(digitKey(d));
            ref != nullptr && (ref == screen || owns(*ref, screen)))
            return true;
    return false;
}

/// The open target of a screen: its child, else its selected item.
CUIScreen* openTarget(CUIScreen* screen) {
    if (screen == nullptr) return nullptr;
    if (CUIScreen* child = screen->getChild()) return child;
    return screen->getSelected();
}

}  // namespace

UserInterface::UserInterface() = default;

UserInterface::~UserInterface() {
    clearScreens();
    _mainMenu.reset();  // while every member that its screens' destructors touch still lives
    // The mark is kept by the display, not by this object, so it has to be taken off explicitly.
    _removeFunctionMark();
}

// ---- the running task's object ----

std::uint8_t UserInterface::getMode() {
    // The copied pointer keeps the task alive until the call returns, even if it is withdrawn
    // meanwhile. Without a task the mode reads 0.
    const auto task = UIProcess::running();
    return task ? task->ui().mode() : 0;
}

void UserInterface::setMode(std::uint8_t mode) {
    if (const auto task = UIProcess::running()) task->ui().setOwnMode(mode);
}

void UserInterface::message(std::string_view caption, std::string_view text, int life, int markCaption,
                            int toDisplayUnit, int alternate) {
    // While recording, the message is dropped whole: no popup, no frame on the unit and no history
    // entry.
    if (rwo::isRecording()) return;
    if (const auto task = UIProcess::running())
        task->ui().messageBox(caption, text, life, markCaption, toDisplayUnit, alternate);
}

CUIMessageRecord UserInterface::getMessage(int n) {
    if (const auto task = UIProcess::running()) return task->ui().messageAt(n);
    return CUIMessageRecord{};
}

// A held popup is not replaced by a later one, which waits behind it. The 0 for the display unit
// also keeps the notice out of the history.
void UserInterface::notice(std::string_view caption, std::string_view text, int life) {
    if (rwo::isRecording()) return;
    if (const auto task = UIProcess::running())
        task->ui().messageBox(caption, text, life, 1, 0, 0, {.held = true, .whileStanding = true});
}

void UserInterface::longMessage(std::string_view caption, std::string_view text, int life) {
    if (rwo::isRecording()) return;
    if (const auto task = UIProcess::running())
        task->ui().messageBox(caption, text, life, 1, 0, 0, {.held = false, .whileStanding = true});
}

// ---- the tree ----

void UserInterface::setHomeScreen(CUIScreen* screen) {
    _home.store(screen);
    _current.store(screen);
}

void UserInterface::setScreenTree(CUIScreen* root) {
    _root = root;
    if (root == nullptr) return;
    // Finds the end of the chain of children and hangs the home screen there. Stopping before a
    // child that is already the home screen lets the call be repeated; otherwise the walk would
    // enter the home screen and could make it its own child.
    CUIScreen* deepest = root;
    while (deepest->getChild() != nullptr && deepest->getChild() != _home.load()) deepest = deepest->getChild();
    deepest->setChild(_home.load(), false);
}

// Level 0 is the root, level 2 the child of its child. A chain shorter than n ends at the home
// screen. A screen that passes the focus gives way to its child, one step only.
void UserInterface::selectLevel(int n) {
    if (_root == nullptr) return;
    CUIScreen* screen = _root;
    for (int i = 0; i < n && screen != nullptr; ++i) screen = screen->getChild();
    if (screen != nullptr && screen->passesFocus()) screen = screen->getChild();
    if (screen == nullptr) screen = _home.load();
    _current.store(screen);
    if (screen != nullptr) screen->execute();
}

void UserInterface::setMainMenu(std::unique_ptr<CUIScreen> menu) {
    // The old menu's screens go while `_mainMenu` still points to them, so that the pointers into
    // that tree can be found and reset.
    if (_mainMenu) clearScreens();
    _mainMenu = std::move(menu);
    if (!_mainMenu) return;
    if (CUIScreen* home = _home.load()) {
        // Home and menu become each other's parent, so Back on the home screen opens the menu and
        // Back on the menu leads home again.
        home->setParent(_mainMenu.get());
        _mainMenu->setParent(home);
    }
}

void UserInterface::setKeyReference(CUIScreen* screen, Key key) {
    if (isDigit(key)) _keyReferences[static_cast<std::size_t>(digitOf(key))] = screen;
}

CUIScreen* UserInterface::getKeyReference(Key key) const {
    if (!isDigit(key)) return nullptr;
    CUIScreen* screen = _keyReferences[static_cast<std::size_t>(digitOf(key))];
    // A hidden screen counts as no reference, so its digit opens nothing.
    return screen != nullptr && screen->isVisible() ? screen : nullptr;
}

void UserInterface::clearScreens() {
    if (_mainMenu) {
        // Nothing may keep pointing into the tree that goes.
        const CUIScreen& menu = *_mainMenu;
        // The pointers are checked before `deleteChildren`, because `owns` has to walk a tree that
        // still exists. The menu object itself survives this call, yet it is left as the current
        // screen too.
        if (owns(menu, _current.load()) || _current.load() == &menu) _current.store(_home.load());
        if (owns(menu, _returnScreen) || _returnScreen == &menu) _returnScreen = nullptr;
        for (CUIScreen*& ref : _keyReferences)
            if (owns(menu, ref)) ref = nullptr;
        if (owns(menu, _root)) _root = nullptr;
        _mainMenu->deleteChildren();
    }
    _cleared = true;
}

void UserInterface::forget(const CUIScreen* screen) {
    if (screen == nullptr) return;
    // The home pointer goes first: if the screen is both home and current, the current one then
    // becomes null instead of the forgotten screen again. Only this very screen is matched, not
    // those below it.
    if (_home.load() == screen) _home.store(nullptr);
    if (_current.load() == screen) _current.store(_home.load());
    if (_returnScreen == screen) _returnScreen = nullptr;
    if (_root == screen) _root = nullptr;
    for (CUIScreen*& ref : _keyReferences)
        if (ref == screen) ref = nullptr;
}

// ---- keys ----

void UserInterface::key(Key k) {
    CUIScreen* screen = _current.load();
    if (screen == nullptr) return;
    const KeyHandling handling(_keyThread);
    // After the function key the next key bypasses the screen's own handling, so a screen cannot
    // take it for itself.
    if (_functionState)
        defaultKey(screen, k);
    else
        screen->MsgKey(*this, k);
}

void UserInterface::_open(CUIScreen* target) {
    if (target != nullptr && target->passesFocus()) target = openTarget(target);
    if (target == nullptr) return;
    // An action runs without becoming current, so the screen that offered it stays on the display.
    if (target->getKind() != ScreenKind::Action) _current.store(target);
    target->execute();
}

void UserInterface::_removeFunctionMark() {
    if (_functionMark != 0) CDisplay::instance().removeAdornment(_functionMark);
    _functionMark = 0;
}

// Works in two stages. Function only sets a state and shows the F1 mark; the next key ends that
// state, whichever it is. Down, Down2, Enter2, Up2, the digits and a second Function are used up
// there, while a key such as Enter or Back goes on to its ordinary meaning below.
void UserInterface::defaultKey(CUIScreen* screen, Key k) {
    if (screen == nullptr) return;
    if (_functionState) {
        _removeFunctionMark();
        _functionState = false;
        if (k == Key::Function) return;
        if (k == Key::Down || k == Key::Down2) {
            cabunit::nextMode(true);
            return;
        }
        if (k == Key::Enter2 || k == Key::Up2) {
            cabunit::nextPage();
            return;
        }
        if (isDigit(k)) {
            if (CUIScreen* reference = getKeyReference(k)) {
                // Stored before the current screen changes, so that Back returns to where the
                // driver was and not to the reference's parent. Example: Function, then 3 on
                // screen A shows reference 3, and Back shows A.
                _returnScreen = _current.load();
                if (reference->getKind() != ScreenKind::Action) _current.store(reference);
                reference->execute();
            }
            // A digit without a visible reference ends here too, so it cannot open the selected
            // item by accident.
            return;
        }
    }
    const bool list = screen->getKind() == ScreenKind::List;
    switch (k) {
        case Key::Function:
            _functionState = true;
            if (_functionMark == 0)
                _functionMark = CDisplay::instance().addAdornment(
                    std::make_unique<CAdornment>(kFunctionMarkColumn, 0, " F1 ", true));
            return;
        case Key::Enter:
        case Key::Enter2:
            if (k == Key::Enter2 && list) return;
            _open(openTarget(screen));
            return;
        case Key::Back:
        case Key::Back2: {
            if (k == Key::Back2 && (list || screen == _home.load())) return;
            // The return screen goes before the parent and serves once. It is shown again without
            // `execute`, unlike a parent.
            if (_returnScreen != nullptr) {
                _current.store(_returnScreen);
                _returnScreen = nullptr;
                return;
            }
            CUIScreen* parent = screen->getParent();
            // A parent that passes the focus is skipped, as it only stands for its child, from
            // which the driver is just leaving.
            if (parent != nullptr && parent->passesFocus()) parent = parent->getParent();
            if (parent == nullptr) return;
            _current.store(parent);
            parent->execute();
            return;
        }
        default:
            break;
    }
    if (!isDigit(k)) return;
    // On a list a digit has no target of its own; it opens something only through a pending key.
    // On other screens any digit opens the child or selected item, unless the pending key's
    // reference replaces it.
    CUIScreen* target = list ? nullptr : openTarget(screen);
    if (const Key pending = screen->pendingKey(); pending != Key::None) {
        if (CUIScreen* reference = screen->getKeyReference(pending)) {
            // The way back from this reference is through its parents, so an older return screen
            // must not catch the next Back.
            _returnScreen = nullptr;
            target = reference;
            screen->setPendingKey(Key::None);
        }
    }
    if (target == nullptr) return;
    if (target->passesFocus()) target = target->getChild();
    if (target == nullptr) return;
    if (target->getKind() != ScreenKind::Action) _current.store(target);
    target->execute();
}

// ---- painting ----

void UserInterface::paint() {
    CDisplay& display = CDisplay::instance();
    // Asked before the popup lock, which is never held while another subsystem is called.
    const bool runs = trainRuns();
    {
        std::unique_ptr<CUIMessageBox> old;  // deleted after the lock
        os::Lock lock(_lock);
        // Kept for `_showPopup`, which other tasks call: it can decide under the lock without
        // asking the sensors.
        _trainRuns = runs;
        // A popup that waited for the screen to show after a long one on a running train.
        if (!_popup && _waiting && (!runs || _screenPaints >= kRunningLife)) old = _nextPopup();
        if (_popup) {
            _popup->setTrainRuns(runs);
            _popup->paint();
            display.setBuffers(_popup->text(), _popup->attributes());
            // Counting starts again with each paint of a popup, so the screen's share is measured
            // from the popup's last picture.
            _screenPaints = 0;
            _lastPopupLong = _popup->isLimitedWhileRunning();
            // Dropped only after its picture was taken; a popup waiting behind it shows next.
            if (_popup->isOver()) old = _popupOver();
            return;
        }
        // Capped, since only reaching `kRunningLife` matters and the count would otherwise grow
        // for as long as no popup comes.
        _screenPaints = std::min(_screenPaints + 1, kRunningLife);
    }
    // The screen paints outside the popup lock: its getters take other subsystems' locks, under which those
    // subsystems show popups. The tree changes only under "UI_proc_sync", which the caller holds.
    if (CUIScreen* screen = _current.load()) {
        screen->paint();
        display.setBuffers(screen->text(), screen->attributes());
        return;
    }
    display.setText("No screens selected");
}

void UserInterface::keepStepping(std::function<bool()> step) {
    _kept.push_back(std::move(step));
}

// A step that returns true has finished and is removed; the others run again at the next call. No
// lock is taken here, so the caller has to hold "UI_proc_sync".
void UserInterface::stepKept() {
    std::erase_if(_kept, [](const std::function<bool()>& step) { return step(); });
}

bool UserInterface::trainRuns() {
    // One sign of movement is enough: with the stop flag set, a speed of `kStandstill` or more
    // still counts as running.
    return !sensors::dps::isStopped() || sensors::dps::v() >= kStandstill || isMovedOffByAutomaticDriving();
}

bool UserInterface::isMovedOffByAutomaticDriving() {
    // Traction asked with the brakes released: the train creeps off at a fraction of 1 km/h for many seconds, under
    // the driver's eyes, before its speed reads as running.
    return condevs::traction::isAllowed() && !condevs::traction::isFree();
}

// ---- popups and history ----

void UserInterface::_showPopup(std::unique_ptr<CUIMessageBox> popup, bool held) {
    // The driver waits for the answer to his key (a change not saved, say): it is not held back for the screen.
    const bool answersKey = _keyThread.load() == platform::currentThreadId();
    std::unique_ptr<CUIMessageBox> old;  // deleted after the lock
    os::Lock lock(_lock);
    // There is a single waiting place. With a held popup A showing, B waits; if C then comes, B is
    // discarded and C follows A. Answering a key lifts only the wait for the screen, not the one
    // behind a held popup.
    if ((_popup && _popupHeld) || (!answersKey && _holdsBackForTheScreen())) {
        old = std::exchange(_waiting, std::move(popup));
        _waitingHeld = held;
        return;
    }
    old = std::exchange(_popup, std::move(popup));
    _popupHeld = held;
}

bool UserInterface::_holdsBackForTheScreen() const {
    // A popup shown is replaced as ever (a held one keeps what comes behind it).
    return _trainRuns && !_popup && _lastPopupLong && _screenPaints < kRunningLife;
}

// Moves the waiting popup, if any, into view along with its held flag. The caller holds `_lock`
// and gets the old popup back, to destroy it once the lock is released.
std::unique_ptr<CUIMessageBox> UserInterface::_nextPopup() {
    std::unique_ptr<CUIMessageBox> old = std::exchange(_popup, std::move(_waiting));
    _popupHeld = std::exchange(_waitingHeld, false);
    return old;
}

std::unique_ptr<CUIMessageBox> UserInterface::_popupOver() {
    // On a running train the screen shows between one of the long popups and the next popup: what waits shows later.
    if (!_trainRuns || !_popup->isLimitedWhileRunning()) return _nextPopup();
    // The waiting popup stays where it is. `paint` brings it up after `kRunningLife` paints of the
    // screen, or sooner if the train stops.
    _popupHeld = false;
    return std::exchange(_popup, nullptr);
}

void UserInterface::closePopup() {
    std::unique_ptr<CUIMessageBox> old;
    os::Lock lock(_lock);
    // Closing does not go through `_popupOver`, so a waiting popup follows at once, even on a
    // running train.
    old = _nextPopup();
}

bool UserInterface::hasPopup() const {
    os::Lock lock(_lock);
    return _popup != nullptr;
}

bool UserInterface::hasWaitingPopup() const {
    os::Lock lock(_lock);
    return _waiting != nullptr;
}

bool UserInterface::hasScreenShownSincePopup() const {
    os::Lock lock(_lock);
    return _screenPaints >= kRunningLife;
}

void UserInterface::_addHistory(std::string_view caption, std::string_view text, int life, int markCaption) {
    CUIMessageRecord record;
    record.caption = caption;
    record.text = text;
    record.life = life;
    record.markCaption = static_cast<std::uint8_t>(markCaption);
    // Clock and coordinate are read before the lock is taken, in keeping with the rule that no
    // other subsystem is called under it.
    record.time = os::time();
    record.timeOfDay = os::dayTime();
    record.coordinate = sensors::dps::x();
    os::Lock lock(_lock);
    while (_history.size() >= kHistorySize) _history.pop_back();
    // The newest record is at the front, so `messageAt(0)` gives the latest message; the oldest
    // ones make room first.
    _history.push_front(std::move(record));
}

void UserInterface::messageBox(std::string_view caption, std::string_view text, int life, int markCaption,
                               int toDisplayUnit, int alternate, PopupKeeping keeping) {
    // With 0 the message is a popup and leaves no history. Any other value means no popup but a
    // history entry. The unit's frame comes on top: always for 1, otherwise only while the unit is
    // not on its text screen.
    if (toDisplayUnit == 0) {
        auto popup = std::make_unique<CUIMessageBox>(std::string(caption), std::string(text), life, markCaption != 0);
        // The limit is set before the popup is handed over, because from then on the painting task
        // may use it.
        if (keeping.whileStanding) popup->limitWhileRunning(kRunningLife);
        _showPopup(std::move(popup), keeping.held);
    }
    if (!cabunit::isTextScreen() || toDisplayUnit == 1) cabunit::showMessage(caption, text, life, true, alternate == 1);
    if (toDisplayUnit != 0) _addHistory(caption, text, life, markCaption);
}

void UserInterface::messageBoxLang(std::string_view caption, std::uint32_t captionId, std::string_view text,
                                   std::uint32_t textId, int life, int markCaption, int toDisplayUnit, int markFrame) {
    const bool home = isAtHome();
    // On the home screen a message meant for the unit gets no popup; on any other screen it gets
    // one as well. Example: value 1 with the text screen on gives frame and history at home, but
    // popup and history elsewhere.
    if (!(home && toDisplayUnit != 0))
        _showPopup(std::make_unique<CUILangMessageBox>(std::string(caption), captionId, std::string(text), textId, life,
                                                       markCaption != 0));
    if (!cabunit::isTextScreen() || (home && toDisplayUnit == 1))
        cabunit::showMessage(caption, text, life, markFrame == 1, false);
    if (toDisplayUnit != 0) _addHistory(caption, text, life, markCaption);
}

int UserInterface::getMessageCount() const {
    os::Lock lock(_lock);
    return static_cast<int>(_history.size());
}

CUIMessageRecord UserInterface::messageAt(int n) const {
    os::Lock lock(_lock);
    // The list may have changed since the caller asked for the count, so an index outside it gives
    // a blank record.
    if (n < 0 || static_cast<std::size_t>(n) >= _history.size()) return CUIMessageRecord{};
    return _history[static_cast<std::size_t>(n)];
}

}  // namespace ui
