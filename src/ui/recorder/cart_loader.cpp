#include "ui/recorder/cart_loader.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "drivers/layer/driver_facade.h"
#include "kernel/process/task.h"
#include "kernel/settings/paths.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "recorder/update/unzip_archive.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr int kTaskPriority = 5;
constexpr std::uint32_t kTaskStack = 0x3C000;  // bytes
constexpr int kBarCells = kColumns - 4;
constexpr int kSpinnerRepaints = 2;         // repaints per spinner step
constexpr double kRestartNoticeTime = 0.5;  // s
constexpr int kRestartNoticeColumn = 7;
constexpr double kSecondsPerMinute = 60.0;

/// "mm:ss" of a time, s; a time that is not a number shows 00:00.
std::string minutesSeconds(double seconds) {
    const std::int64_t whole = util::toInt<std::int64_t>(std::max(seconds, 0.0));
    const std::int64_t minutes = whole / static_cast<std::int64_t>(kSecondsPerMinute);
    const std::int64_t rest = whole % static_cast<std::int64_t>(kSecondsPerMinute);
    std::string text = (minutes < 10 ? "0" : "") + std::to_string(minutes) + ":";
    return text + (rest < 10 ? "0" : "") + std::to_string(rest);
}

/// a / b, 0 where b is 0.
double ratio(double a, double b) {
    return b == 0.0 ? 0.0 : a / b;
}

std::string joined(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string str(std::string_view text) {
    return std::string(text);
}

}  // namespace

class CCartLoader::LoadTask : public Task {
public:
    explicit LoadTask(CCartLoader& loader) : Task(kTaskPriority, "cartLoader", kTaskStack), _loader(loader) {}
    ~LoadTask() override = default;

protected:
    void body() override { _loader._load(); }

private:
    CCartLoader& _loader;
};

CCartLoader::Stages CCartLoader::cartridgeStages() {
    return {
        .read =
            [](const std::string& file, std::string& error, driver::ICartridgeLoadProgress* progress) {
                // Version 0: every image with a version of its own is taken.
                return driver::loadProgramFromCartridge(0, file, error, progress);
            },
        .unpack = [](const std::string& file) { return recorder::_unzip_archive(file); },
    };
}

CCartLoader::CCartLoader(std::string_view title, Stages stages)
    : CUILangTextWindow(title, kLangId, "", true, kDriverMode),
      _stages(std::move(stages)),
      _task(std::make_unique<LoadTask>(*this)) {}

CCartLoader::~CCartLoader() {
    _stopAndJoin();
}

CCartLoader* CCartLoader::addToMenu(std::string_view title, CUIScreen& parent) {
    return parent.addChild(std::make_unique<CCartLoader>(title));
}

void CCartLoader::_stopAndJoin() {
    _stopRequested = true;
    _task->join(-1.0);
}

bool CCartLoader::joinLoad(double seconds) {
    return _task->join(seconds);
}

void CCartLoader::progress(std::uint32_t done, std::uint32_t total) {
    _done = done;
    _total = total;
}

void CCartLoader::_start() {
    // The last load's thread may still be ending after it published its result.
    _task->join(-1.0);
    _stopRequested = false;
    _done = 0;
    _total = 0;
    _startTime = os::time();
    _duration = -1.0;
    _state = State::Loading;
    _task->start();
}

void CCartLoader::_load() {
    const std::string temp = kernel::getPath(kernel::kPathCartridgeTemp) + str(kTempName);
    const std::string unknownFailure = str("Неизвестная ошибка"_cp);
    std::string error = unknownFailure;
    _startTime = os::time();
    bool ok = false;
    try {
        ok = _stages.read(temp, error, this);
    } catch (...) {
        platform::rethrowIfCancelled();
        // The read may have cleared the text before it was thrown out.
        error = unknownFailure;
        ok = false;
    }
    _duration = os::timeSince(_startTime);
    if (ok) {
        std::cout << "UNZIP cartrige immage file:" << temp << std::endl;
        try {
            ok = _stages.unpack(temp) == recorder::kUnzipped;
        } catch (...) {
            platform::rethrowIfCancelled();
            ok = false;
        }
        if (ok) {
            platform::fs::removeFile(temp);
            std::cout << "UNZIP SUCESS!" << std::endl;
        } else {
            error = str("не удается раскрыть архив"_cp);
            std::cout << "UNZIP UNSUCESS!" << std::endl;
        }
    }
    _success = ok;
    _message = ok ? std::string() : error;
    _state = State::Finished;
}

double CCartLoader::_elapsed() const {
    const double duration = _duration.load();
    return duration >= 0.0 ? duration : os::timeSince(_startTime.load());
}

bool CCartLoader::MsgKey(UserInterface& ui, Key key) {
    switch (_state.load()) {
        case State::Idle:
            if (key == Key::Enter) _start();
            break;
        case State::Loading:
            break;
        case State::Finished:
            _state = State::Idle;
            _done = 0;
            _total = 0;
            if (key == Key::Enter && _success) {
                // Only announced: the restart is the operator's.
                ui::addAdornment(kRestartNoticeColumn, 0, "перезапуск....    "_cp, false);
                display::refresh();
                os::delay(kRestartNoticeTime);
            }
            break;
    }
    return CUILangTextWindow::MsgKey(ui, key);
}

std::string CCartLoader::getText() {
    switch (_state.load()) {
        case State::Idle:
            return _idleText();
        case State::Loading:
            return _loadingText();
        case State::Finished:
            ui::play(Sound::Attention);
            return _success ? _successText() : _failureText();
    }
    return {};
}

std::string CCartLoader::_idleText() const {
    return joined(
        {str("для загрузки"_cp), str("пакета обновления"_cp), str("с картриджа БР1"_cp), str("нажмите <M>"_cp)});
}

std::string CCartLoader::_loadingText() {
    const std::uint32_t done = _done.load();
    const std::uint32_t total = _total.load();
    const bool reading = total != 0 && done < total;
    const double f = ratio(done, total);
    const double elapsed = _elapsed();
    const int percent = util::toInt<int>(f * 100.0);

    std::string text = reading ? str("идет загрузка с карт."_cp)
                               : str("идет распаковка"_cp) + "  " + CMainScreen::spinnerGlyph(kSpinnerRepaints);
    text += "\n";
    text += (reading ? std::string(8, ' ') : str("загружено "_cp)) + std::to_string(percent) + "%\n";
    int cells = f >= 1.0 ? kBarCells : util::toInt<int>(std::round(kBarCells * f));
    if (f > 0.0) cells = std::max(cells, 1);
    text += " [" + std::string(cells, kFilledCell) + std::string(kBarCells - cells, '.') + "]\n";
    if (done < total)
        text += "   " + minutesSeconds(elapsed) + str(" из "_cp) + minutesSeconds(ratio(elapsed, f)) + "\n";
    text += "\n";
    text += str("загружено:"_cp) + std::to_string(done) + str(" Б"_cp) + "\n";
    text += str("       из:"_cp) + std::to_string(total) + "\n";
    if (reading)
        text += str("скорость :"_cp) + std::to_string(util::toInt<std::int64_t>(ratio(done, elapsed))) +
                str(" Б/c"_cp) + "\n";
    return text;
}

std::string CCartLoader::_successText() const {
    const std::string rule(kColumns, '=');
    return joined({str("Загрузка из картр."_cp), str("завершена успешно"_cp), rule,
                   str("загружено:"_cp) + std::to_string(_done.load()) + str(" Б"_cp),
                   str("за время :"_cp) + minutesSeconds(_elapsed()), rule, str("Для перезагрузки"_cp),
                   str("Нажмите <M>"_cp)});
}

std::string CCartLoader::_failureText() const {
    return joined({str("ОШИБКА"_cp), std::string(kColumns, '='), str("Загрузка пакета"_cp), str("из картриджа БР1"_cp),
                   str("завершена с ошибкой:"_cp), _message, str("время загрузки:"_cp) + minutesSeconds(_elapsed())});
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> cartridgeLoader(const ScreenSpec& spec) {
    return std::make_unique<CCartLoader>(spec.title);
}
}  // namespace ui::entry
