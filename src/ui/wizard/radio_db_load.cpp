/*
 * Takes the driver from a prompt to a progress display while StorLoader fetches the master's
 * route. The prompt links the progress screen in front of whatever followed it and hands the
 * loader a remote item. The progress screen then builds its text from rt's figures, and its paint
 * polls the loader's two end flags and turns them into a key press.
 */
#include "ui/wizard/radio_db_load.h"

#include <algorithm>
#include <cmath>

#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "ui/core/keys.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"
#include "ui/wizard/stor_loader.h"

namespace ui {

namespace {

constexpr char kBarFilled = '\x7F';
constexpr char kBarEmpty = '\xAA';

/// The state of RT channel 1's link as one mark: none while it works.
std::string linkMark() {
    switch (rt::channelLinkStatus(1)) {
        case 0:
            return {};
        case 1:
            return "\xD1";  // "С": the device is not ready
        case 2:
            return "\xF1";  // "с": the remote device cannot be reached
        case 3:
            return "*";  // the channel is not active
        default:
            return "?";
    }
}

/// " [", the filled cells, the empty cells, "]".
std::string progressBar(double p) {
    // The count stays within 0 to kBarCells, so neither string length below can go negative. With
    // 16 cells, p = 0.01 rounds to 0 and is raised to 1, so that a transfer that has begun shows;
    // p = 0.5 gives 8.
    int filled = 0;
    if (p >= 1.0)
        filled = CRadioDbLoadScr::kBarCells;
    else if (p > 0.0)
        filled = std::max(util::toInt<int>(std::floor(CRadioDbLoadScr::kBarCells * p + 0.5)), 1);
    return " [" + std::string(static_cast<std::size_t>(filled), kBarFilled) +
           std::string(static_cast<std::size_t>(CRadioDbLoadScr::kBarCells - filled), kBarEmpty) + "]";
}

}  // namespace

CRadioDbLoadScr::CRadioDbLoadScr(std::string_view title) : CUITextWindow(title, {}, true, kDriverMode) {}

std::string CRadioDbLoadScr::getText() {
    const double p = rt::routeTransferProgress();
    // The finite test has to come first: std::max(NaN, 0.0) returns NaN, which would then reach
    // the integer conversions.
    const double progress = std::isfinite(p) ? std::max(p, 0.0) : 0.0;
    return std::string("   Идет загрузка\n"_cp) + "\n" + rt::routeTransferStatusText() + "\n" + progressBar(progress) +
           "\n" + std::string("загружено "_cp) + std::to_string(util::toInt<int>(progress * 100.0)) + "%  " +
           linkMark() + "\n";
}

void CRadioDbLoadScr::paint() {
    SpecPaint();
    resetAttributes();
    markRow(0, 0, kColumns);
    // The loader's end moves the driver on: forward once loaded (or refused), back once cancelled.
    const auto task = UIProcess::running();
    if (!task) return;
    StorLoader& loader = StorLoader::instance();
    if (loader.isFinished())
        task->ui().defaultKey(this, Key::Enter);
    else if (loader.isCanceled())
        task->ui().defaultKey(this, Key::Back);
}

bool CRadioDbLoadScr::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::Back || key == Key::Back2) rt::cancelRouteTransfer();
    return CUITextWindow::MsgKey(ui, key);
}

CRadioDbLoadPromptScr::CRadioDbLoadPromptScr(std::string_view title, std::uint8_t mask)
    : CUITextWindow(title, "\n  Нажмите M для\n  загрузки маршрута\n  с ведущего\n"_cp, true, mask),
      _progress(std::make_unique<CRadioDbLoadScr>("загрузка БД по радио"_cp)) {}

bool CRadioDbLoadPromptScr::MsgKey(UserInterface& ui, Key key) {
    switch (key) {
        case Key::Enter:
        case Key::Enter2: {
            // Linking happens once. On a second press the child is already the progress screen,
            // and taking it as next would make that screen its own child.
            if (getChild() != _progress.get()) {
                CUIScreen* next = getChild() != nullptr ? getChild() : ui.getHomeScreen();
                _progress->setChild(next, false);
                setChild(_progress.get(), true);
            }
            storage::RouteListItem remote;
            remote.source = storage::RouteListItem::Remote;
            // The load starts before the key is passed on, because load clears the end flags that
            // the progress screen acts on in its paint.
            StorLoader::instance().load(remote, true);
            break;
        }
        case Key::List:
        case Key::Up:
        case Key::Down:
        case Key::Six:
            return true;  // these keys do nothing here
        default:
            break;
    }
    return CUITextWindow::MsgKey(ui, key);
}

}  // namespace ui
