// The driver interface's answers to the other subsystems (facades/ui.h): sounds, popups, the user mode, language
// texts, adornments, keys, and the user-interface task's life and screen set-up for the system process.
#include "facades/ui.h"
#include "kernel/sync/lock.h"
#include "ui/core/display.h"
#include "ui/core/keyboard.h"
#include "ui/core/lang.h"
#include "ui/core/sound.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace ui {

// The enumerator's numeric value is passed on as the sound number, so renumbering Sound changes
// which sound plays.
std::uint16_t play(Sound sound) {
    return CSound::instance().play(static_cast<std::uint16_t>(sound));
}

// Goes to a static function, so unlike messageBox it is forwarded even while no user-interface
// task is running.
void message(std::string_view caption, std::string_view text, int life, int markCaption, int toDisplayUnit,
             int alternate) {
    UserInterface::message(caption, text, life, markCaption, toDisplayUnit, alternate);
}

void messageBox(std::string_view caption, std::string_view text, int life, int markCaption, int toDisplayUnit,
                int alternate) {
    // Without a running task the box is dropped, and the caller gets no sign of it.
    if (const auto task = UIProcess::running())
        task->ui().messageBox(caption, text, life, markCaption, toDisplayUnit, alternate);
}

void messageBoxLang(std::string_view caption, std::uint32_t captionId, std::string_view text, std::uint32_t textId,
                    int life, int markCaption, int toDisplayUnit, int markFrame) {
    if (const auto task = UIProcess::running())
        task->ui().messageBoxLang(caption, captionId, text, textId, life, markCaption, toDisplayUnit, markFrame);
}

std::optional<UnitMessage> latestUnitMessage() {
    const auto task = UIProcess::running();
    // An empty list must be answered here, because the next step asks for index 0, the latest
    // message.
    if (!task || task->ui().getMessageCount() == 0) return std::nullopt;
    const CUIMessageRecord latest = task->ui().messageAt(0);
    return UnitMessage{latest.caption, latest.text, latest.time};
}

std::uint8_t getMode() {
    return UserInterface::getMode();
}

void setMode(std::uint8_t mask) {
    UserInterface::setMode(mask);
}

void goHome() {
    if (const auto task = UIProcess::running()) {
        // Changing the screen from a foreign thread needs the task's own lock, held until the call
        // returns; selectLevel keeps the same rule.
        os::Lock lock(task->sync());
        task->ui().goHome();
    }
}

void selectLevel(int level) {
    if (const auto task = UIProcess::running()) {
        os::Lock lock(task->sync());
        task->ui().selectLevel(level);
    }
}

void postKey(Key key) {
    CKeyboard::instance().post(key);
}

int addAdornment(int column, int row, std::string_view text, bool marked) {
    // Ownership of the adornment passes to the display, so the returned handle is what the caller
    // keeps to remove it. No language id is given, so the literal text is shown.
    return CDisplay::instance().addAdornment(std::make_unique<CAdornment>(column, row, std::string(text), marked));
}

void removeAdornment(int handle) {
    CDisplay::instance().removeAdornment(handle);
}

void createProcess(IProcessListener* sink) {
    UIProcess::create(sink);
}

void startProcess() {
    UIProcess::startRunning();
}

void suspendProcess() {
    UIProcess::suspendRunning();
}

void shutdownProcess() {
    UIProcess::shutdown();
}

namespace display {
void clearAdornments() {
    CDisplay::instance().clearAdornments();
}
void clear() {
    CDisplay::instance().clear();
}
// Changes the buffers; the new text reaches the unit with the next refresh.
void setText(std::string_view text) {
    CDisplay::instance().setText(text);
}
void refresh() {
    CDisplay::instance().refresh();
}
}  // namespace display

}  // namespace ui

namespace lang {
void load(int language) {
    // The code is cut to 16 bits, for example 65561 becomes 25 (0x19). A failed load is logged and
    // not reported back to the caller.
    setLanguage(static_cast<std::uint16_t>(language));
}
}  // namespace lang
