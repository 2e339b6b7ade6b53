// The cab display's frame manager, text frames and the two transmitters of the control system's display picture as a
// part of the driver layer's main link, and the screen framework's calls into them.
#include <memory>

#include "drivers/cu600/txt_frame_transn.h"
#include "facades/drivers.h"
#include "facades/ui.h"
#include "kernel/util/cp1251.h"
#include "ui/cabdisplay/frames.h"
#include "ui/cabdisplay/vora_transmitters.h"
#include "ui/core/cab_unit.h"
#include "ui/core/items.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"

namespace ui {
namespace {

// Owns the frame manager, the five text transmitters with their frames and the two picture
// transmitters, and lends them out through static instance pointers. The pointers are set by
// publish and cleared by stop or, at the latest, by the destructor.
class CabDisplayParts final : public driver::LayerPart {
public:
    explicit CabDisplayParts(canopen::ICanopen& link)
        : _manager(link),
          _messageTx(0x1864, "MsgFrame", link),
          _message(_messageTx, msgFrame::kWidth, msgFrame::kRows),
          _line38Tx(0x18A2, "Line38", link),
          _line38(_line38Tx, 22),
          _line42Tx(0x18A7, "Line42", link),
          _line42(_line42Tx, 15),
          _line39Tx(0x1865, "Line39", link),
          _line39(_line39Tx, 58),
          _line40Tx(0x1866, "Line40", link),
          _line40(_line40Tx, 58),
          _figures(link),
          _data(link) {}
    // The body runs before the members are destroyed, so no instance pointer is left on a dead
    // object even when stop was not called.
    ~CabDisplayParts() override { _withdraw(); }

    // Prepares the transmitters while they can't yet be reached through the pointers that publish
    // sets.
    void init() override {
        _manager.init();
        for (driver::Cu600TxtFrameTransn* tx : {&_messageTx, &_line38Tx, &_line42Tx, &_line39Tx, &_line40Tx})
            tx->init();
        _figures.initPdos();
        _data.initPdos();
    }
    void publish() override {
        TFrameMgr::setInstance(&_manager);
        msgFrame::setInstance(&_message);
        stringFrame::setLine38(&_line38);
        stringFrame::setLine42(&_line42);
        stringFrame::setLine39(&_line39);
        stringFrame::setLine40(&_line40);
        GuiVora_FigTrans::setInstance(&_figures);
        scrDataSender::setInstance(&_data);
    }
    void stop() override { _withdraw(); }

private:
    // Clears a pointer only while it still refers to this object's own member, so an instance set
    // by someone else stays in place. That also makes a second call harmless: stop and then the
    // destructor both come here.
    void _withdraw() {
        if (TFrameMgr::instance() == &_manager) TFrameMgr::setInstance(nullptr);
        if (msgFrame::instance() == &_message) msgFrame::setInstance(nullptr);
        if (stringFrame::line38() == &_line38) stringFrame::setLine38(nullptr);
        if (stringFrame::line42() == &_line42) stringFrame::setLine42(nullptr);
        if (stringFrame::line39() == &_line39) stringFrame::setLine39(nullptr);
        if (stringFrame::line40() == &_line40) stringFrame::setLine40(nullptr);
        if (GuiVora_FigTrans::instance() == &_figures) GuiVora_FigTrans::setInstance(nullptr);
        if (scrDataSender::instance() == &_data) scrDataSender::setInstance(nullptr);
    }

    // Members are built in this order and destroyed in reverse, so each transmitter exists before
    // the frame that is given it and outlives that frame. Keep every pair in this order.
    TFrameMgr _manager;
    driver::Cu600TxtFrameTransn _messageTx;
    msgFrame _message;
    driver::Cu600TxtFrameTransn _line38Tx;
    stringFrame _line38;
    driver::Cu600TxtFrameTransn _line42Tx;
    stringFrame _line42;
    driver::Cu600TxtFrameTransn _line39Tx;
    stringFrame _line39;
    driver::Cu600TxtFrameTransn _line40Tx;
    stringFrame _line40;
    GuiVora_FigTrans _figures;
    scrDataSenderEx _data;
};

}  // namespace

// The caller owns the part and still has to run init and then publish on it.
std::unique_ptr<driver::LayerPart> makeCabDisplayParts(canopen::ICanopen& link) {
    return std::make_unique<CabDisplayParts>(link);
}

// Mode 0 turns shunting on, any other value turns it off. Without a manager the mode is dropped,
// not kept for one published later.
void setFrameMode(int mode) {
    TFrameMgr* manager = TFrameMgr::instance();
    if (manager == nullptr) return;
    if (mode == 0)
        manager->shuntingOn();
    else
        manager->shuntingOff();
}

}  // namespace ui

// Without a registered frame manager the unit shows the character screen and messages stay on the popup.
namespace ui::cabunit {

bool isTextScreen() {
    const TFrameMgr* manager = TFrameMgr::instance();
    return manager == nullptr || manager->isTextScreen();
}
// This and the calls below fetch the manager anew each time, because stop can withdraw it between
// two calls. Without one the request is lost.
void showTextScreen() {
    if (TFrameMgr* manager = TFrameMgr::instance()) manager->showTextScreen();
}
void showUnitPicture() {
    if (TFrameMgr* manager = TFrameMgr::instance()) manager->showUnitPicture();
}
void toggleScreen() {
    if (TFrameMgr* manager = TFrameMgr::instance()) manager->toggleScreen();
}
void nextPage() {
    if (TFrameMgr* manager = TFrameMgr::instance()) manager->nextPage();
}
void nextMode(bool forward) {
    if (TFrameMgr* manager = TFrameMgr::instance()) manager->nextMode(forward);
}
void showMessage(std::string_view caption, std::string_view text, int seconds, bool masked, bool alternative) {
    // A negative time is raised to 0 before the conversion; -1 would otherwise turn into more than
    // four billion seconds.
    if (msgFrame* frame = msgFrame::instance())
        frame->show(caption, text, seconds > 0 ? static_cast<unsigned>(seconds) : 0u, masked, alternative);
}
void tickMessage() {
    if (msgFrame* frame = msgFrame::instance()) frame->tick();
}

}  // namespace ui::cabunit

// The menu lines that steer the cab display unit's picture.
namespace ui {

// With toggle false this just reports the state, which lets a menu line draw itself without
// switching anything.
bool stopDataSwitch(bool toggle) {
    TFrameMgr* manager = TFrameMgr::instance();
    if (manager == nullptr) return false;
    if (toggle) {
        if (manager->isStopDataShown())
            manager->hideStopData();
        else
            manager->showStopData();
    }
    // The state is asked again after the switch, so the caller gets what the manager now shows
    // rather than what was requested.
    return manager->isStopDataShown();
}

namespace entry {
// The line starts on day when there is no manager. The flag is read once, when the line is built.
std::unique_ptr<CUIScreen> brightnessLine(const ScreenSpec& spec) {
    const TFrameMgr* manager = TFrameMgr::instance();
    const bool day = manager == nullptr || manager->isDay();
    // Captures nothing and looks the manager up at the moment of choice: the line may outlive the
    // one seen above, and then the choice has no effect.
    const auto choose = [](int, std::int32_t flag) {
        if (TFrameMgr* m = TFrameMgr::instance()) {
            if (flag != 0)
                m->setDay();
            else
                m->setNight();
        }
        return 0;
    };
    return std::make_unique<CUIFlagItem>(spec.title, choose, day, "день"_cp, "ночь"_cp);
}
}  // namespace entry

}  // namespace ui
