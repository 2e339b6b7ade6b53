// kelvo-cab: the cab of the on-board system in a terminal. It shows the driver's 20×8 screen with its glyphs and
// marked cells, a status line of the train and the controller, the cab unit's latest message and a key legend, and
// passes the keys on. The library's console lines go to "console.txt" in the program folder; the terminal is given
// back on exit, on Ctrl-C and on a failure.
#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <iostream>
#include <ncursesw/curses.h>
#include <optional>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "host/cab_status.h"
#include "host/console.h"
#include "host/driving_screen.h"
#include "host/installation.h"
#include "host/keys.h"
#include "host/library_cab.h"
#include "host/options.h"
#include "host/runner.h"
#include "host/screen_text.h"
#include "host/start_failure.h"

namespace {

using host::fitted;

// The library repaints the cab's screen every half second, and at once after a key: the terminal looks for a new
// frame at twice that rate, and soon after each key, so that the driver sees every frame without a lag. The status
// lines are written anew with each new frame, and at least every half second while the frame stays.
constexpr int kInputTimeoutMs = 250;  // the library's screen is looked at least this often
constexpr int kAfterKeyMs = 50;       // the first look after a key
constexpr auto kStatusInterval = std::chrono::milliseconds(500);
// A start that fails says so in "console.txt"; a look a second is soon enough to tell the driver.
constexpr auto kConsoleLookInterval = std::chrono::seconds(1);
constexpr auto kRepaintInterval = std::chrono::milliseconds(50);  // while a script plays
constexpr int kStatusRow = 16;                                    // below the screen and the legend
// The rows after the first of a text broken over several.
constexpr std::string_view kContinuation = "    ";
// The least terminal that holds the screen, the legend and the status lines, or a failed start in their place.
constexpr int kLeastColumns = 80;
constexpr int kLeastRows = 24;
// Esc is the back key: it must not wait the terminal's usual second to tell it from an escape sequence.
constexpr int kEscapeDelayMs = 25;
constexpr std::array kClockScales = {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0};

volatile std::sig_atomic_t gStopRequested = 0;
volatile std::sig_atomic_t gSuspendRequested = 0;

extern "C" void onStopSignal(int) {
    gStopRequested = 1;
}

extern "C" void onSuspendSignal(int) {
    gSuspendRequested = 1;
}

/// Takes the suspend key (Ctrl-Z) from the terminal library before it starts: left to it, it would set and restore
/// the signal's handler around every refresh, two system calls each time. A suspend that the cab's caller ignores
/// stays ignored.
void catchSuspend() {
    struct sigaction inherited {};
    if (::sigaction(SIGTSTP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_DFL)
        std::signal(SIGTSTP, onSuspendSignal);
}

/// The terminal keys of the cab. Arrows give the paging up and down keys (23, 24): the plain up key moves the train
/// to the nearest signal on the driving screen, so it has a key of its own.
std::optional<ui::Key> cabKeyOf(int ch) {
    using ui::Key;
    if (ch >= '0' && ch <= '9') return static_cast<Key>(static_cast<int>(Key::Digit0) + (ch - '0'));
    switch (ch) {
        case 's':
            return Key::Start;
        case 'f':
            return Key::Function;
        case '\n':
        case '\r':
        case KEY_ENTER:
            return Key::Enter;
        case KEY_BACKSPACE:
        case 127:
        case 8:
        case 27:
            return Key::Back;
        case 'l':
            return Key::List;
        case 'k':
            return Key::Up;
        case 'j':
            return Key::Down;
        case KEY_UP:
            return Key::Up2;
        case KEY_DOWN:
            return Key::Down2;
        case KEY_PPAGE:
            return Key::Back2;
        case KEY_NPAGE:
            return Key::Enter2;
        case '\t':
            return Key::FrameToggle;
        case 'r':
            return Key::RtButton;
        default:
            return std::nullopt;
    }
}

constexpr std::array<std::pair<const char*, const char*>, 14> kLegend = {{
    {"s", "start: automatic driving on/off"},
    {"Enter", "enter, accept"},
    {"Bksp Esc", "back; main menu; start screen: restore"},
    {"0-9", "digits"},
    {"f", "F1: next key is a function"},
    {"l", "list, erase (#)"},
    {"Up Down", "page or line up, down"},
    {"PgUp PgDn", "previous, next field/page"},
    {"k j", "up (jump to signal), down"},
    {"Tab", "cab unit's picture"},
    {"r", "RT button"},
    {"+ -", "clock faster, slower"},
    {"p", "stop or resume the clock"},
    {"q", "quit"},
}};

/// The text broken between words into rows of `columns` (a word longer than a row is cut), each row after the first
/// beginning with `kContinuation`.
std::vector<std::string> wrapped(std::string text, int columns) {
    std::vector<std::string> rows;
    while (true) {
        const std::string row = fitted(text, columns);
        if (row.size() == text.size() || static_cast<int>(kContinuation.size()) >= columns) {
            rows.push_back(row);
            return rows;
        }
        const auto start = row.find_first_not_of(' ');
        const auto space = row.rfind(' ');
        const auto cut = space != std::string::npos && start != std::string::npos && space > start ? space : row.size();
        rows.push_back(row.substr(0, cut));
        const auto next = text.find_first_not_of(' ', cut);
        if (next == std::string::npos) return rows;
        text = std::string(kContinuation) + text.substr(next);
    }
}

class Terminal {
public:
    Terminal(int outputFd, int inputFd) {
        _out = ::fdopen(::dup(outputFd), "w");
        _in = ::fdopen(::dup(inputFd), "r");
        _screen = newterm(nullptr, _out, _in);
        if (_screen == nullptr) throw std::runtime_error("this terminal cannot show the cab (TERM?)");
        cbreak();
        noecho();
        set_escdelay(kEscapeDelayMs);
        keypad(stdscr, TRUE);
        curs_set(0);
        timeout(kInputTimeoutMs);
        // Each repaint goes out in one write. The keys are read right after each repaint, so it need not look for
        // typed-ahead ones first; and ncurses writes every cursor move on its own until its screen has been put away
        // once, which the start does here, before anything is drawn.
        typeahead(-1);
        endwin();
        refresh();
    }
    ~Terminal() {
        endwin();
        delscreen(_screen);
        std::fclose(_out);
        std::fclose(_in);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    /// After a Ctrl-Z: gives the terminal back and stops the process as the key does, and when it goes on, takes the
    /// terminal again and draws it anew.
    static void suspendIfAsked() {
        if (gSuspendRequested == 0) return;
        gSuspendRequested = 0;
        endwin();
        std::signal(SIGTSTP, SIG_DFL);
        ::raise(SIGTSTP);
        std::signal(SIGTSTP, onSuspendSignal);
        clearok(curscr, TRUE);
        refresh();
    }

private:
    FILE* _out;
    FILE* _in;
    SCREEN* _screen;
};

/// Everything that one paint puts on the terminal. The terminal looks four times a second, while what the cab shows
/// changes about once a second: a paint that would draw the same frame again is left out.
struct Frame {
    int rows = 0;
    int columns = 0;
    std::optional<driver::CabScreen> image;          ///< none where the terminal is too small for the cab
    std::vector<std::pair<int, std::string>> lines;  ///< text rows below or instead of the screen, each fitted
    std::vector<int> boldRows;

    bool operator==(const Frame& other) const {
        return rows == other.rows && columns == other.columns && sameImage(other.image) && lines == other.lines &&
               boldRows == other.boldRows;
    }
    bool sameImage(const std::optional<driver::CabScreen>& other) const {
        return image.has_value() == other.has_value() &&
               (!image || (image->text == other->text && image->attributes == other->attributes));
    }
};

class CabView {
public:
    CabView(host::LibraryCab& cab, host::ConsoleWatch& console) : _cab(cab), _console(console) {}

    void paint(const std::string& note) {
        const auto now = std::chrono::steady_clock::now();
        if (now - _lastConsoleLook >= kConsoleLookInterval) {
            _lastConsoleLook = now;
            _console.look();
        }
        // Between the library's frames the status lines and the traction texts are asked for again only when due.
        int rows = 0, columns = 0;
        getmaxyx(stdscr, rows, columns);
        std::optional<driver::CabScreen> image;
        if (rows >= kLeastRows && columns >= kLeastColumns) image = _cab.screenImage();
        const bool due = !_shown || _shown->rows != rows || _shown->columns != columns || !_shown->sameImage(image) ||
                         note != _shownNote || _statusStale || now - _statusTime >= kStatusInterval ||
                         _console.failure().has_value() != _shownFailure;
        if (!due) return;
        _statusTime = now;
        _statusStale = false;
        _shownNote = note;
        _shownFailure = _console.failure().has_value();
        Frame frame = _compose(note, rows, columns, std::move(image));
        if (_shown && frame == *_shown) return;
        _draw(frame, _shown);
        _shown = std::move(frame);
    }

    /// Handles a terminal key. @return false for quit
    bool handle(int ch, std::string& note) {
        if (ch == 'q') return false;
        if (ch == '+' || ch == '-') {
            _scaleIndex = ch == '+' ? std::min(_scaleIndex + 1, kClockScales.size() - 1)
                                    : (_scaleIndex == 0 ? 0 : _scaleIndex - 1);
            kelvo::os_timer_setscale(kClockScales[_scaleIndex]);
            _statusStale = true;
            return true;
        }
        if (ch == 'p') {
            _clockStopped = !_clockStopped;
            _clockStopped ? kelvo::os_timer_stop() : kelvo::os_timer_start();
            _statusStale = true;
            return true;
        }
        if (const auto key = cabKeyOf(ch)) {
            _cab.postKey(*key);
            note = fmt::format("key {}", host::nameOfKey(*key));
        }
        return true;
    }

private:
    /// What the terminal should show now, of this size, with the library's screen image (none where it is too
    /// small).
    Frame _compose(const std::string& note, int rows, int columns, std::optional<driver::CabScreen> image) {
        Frame frame;
        frame.rows = rows;
        frame.columns = columns;
        const auto line = [&frame, columns](int row, const std::string& text) {
            frame.lines.emplace_back(row, fitted(text, columns));
        };
        if (rows < kLeastRows || columns < kLeastColumns) {
            // Drawn into a smaller terminal the cab would overlap itself: say what it needs instead.
            const std::array lines = {fmt::format("kelvo-cab needs a terminal of {} x {}", kLeastColumns, kLeastRows),
                                      fmt::format("at least; this one is {} x {}.", columns, rows),
                                      std::string("Enlarge it, or press q to quit.")};
            for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < rows; ++i)
                line(static_cast<int>(i), lines[i]);
            return frame;
        }
        frame.image = std::move(image);
        if (const auto& failure = _console.failure()) {
            _composeFailure(frame, *failure, note);
            return frame;
        }
        const auto s = _cab.sample();
        line(kStatusRow,
             fmt::format("x {:.0f} m   v {:.1f} km/h   traction {:.0f} kN   brake {:.0f} kN   time {:.0f} s   "
                         "clock {:g}x{}",
                         s.x, s.v * 3.6, s.traction / 1000.0, s.brake / 1000.0, s.t, kelvo::os_timer_timescale(),
                         _clockStopped ? " (stopped)" : ""));
        line(kStatusRow + 1, _drivingLine(*frame.image));
        // After the start key the train stands while its brakes release: say so, or it looks as if nothing happened.
        line(kStatusRow + 2,
             host::waitingLine(_lastView && _lastView->automatic, s.v < host::kStandstill, _cab.brakesText()));
        const auto named = [](const std::string& text) { return text.empty() ? std::string("none") : text; };
        line(kStatusRow + 3,
             fmt::format("regime {}   traction {}", named(_cab.controllerState()), named(_cab.tractionText())));
        // Refusals and switch-off causes go to the cab unit's message frame, which the character screen does not show.
        line(kStatusRow + 4, host::latestMessageLine(_cab.latestMessage(), s.t));
        line(kStatusRow + 5, note);
        return frame;
    }

    /// A failed start in place of the status lines, which tell nothing of a system that did not start or did not
    /// load its route: what failed, the system's last line and the likely cause, each broken between words over the
    /// rows it needs, then the note while the terminal has rows left.
    static void _composeFailure(Frame& frame, const host::StartFailure& failure, const std::string& note) {
        std::vector<std::string> text = {
            fmt::format("START FAILED: {}; console.txt says:", host::describe(failure.kind))};
        const auto add = [&](const std::string& paragraph) {
            for (auto& row : wrapped(paragraph, frame.columns)) text.push_back(std::move(row));
        };
        if (!failure.lines.empty()) add("  " + failure.lines.back());
        if (const auto cause = host::likelyCause(failure); !cause.empty()) add("  likely cause: " + cause);
        text.push_back(note);
        frame.boldRows.push_back(kStatusRow);
        for (std::size_t i = 0; i < text.size() && kStatusRow + static_cast<int>(i) < frame.rows; ++i)
            frame.lines.emplace_back(kStatusRow + static_cast<int>(i), fitted(text[i], frame.columns));
    }

    /// Puts the frame on the terminal. Over a frame of the same layout only the screen cells and text lines that
    /// differ are written again, so that the terminal library compares those alone.
    static void _draw(const Frame& frame, const std::optional<Frame>& shown) {
        const bool whole = !shown || shown->rows != frame.rows || shown->columns != frame.columns ||
                           shown->image.has_value() != frame.image.has_value();
        if (whole) erase();
        if (frame.image) {
            const auto& image = *frame.image;
            if (whole) {
                mvaddstr(0, 1, "Kelvo cab");
                mvaddstr(1, 0, ("+" + std::string(host::kScreenColumns, '-') + "+").c_str());
                mvaddstr(10, 0, ("+" + std::string(host::kScreenColumns, '-') + "+").c_str());
                for (std::size_t i = 0; i < kLegend.size(); ++i)
                    mvaddstr(1 + static_cast<int>(i), 26,
                             fmt::format("{:<10} {}", kLegend[i].first, kLegend[i].second).c_str());
            }
            for (int r = 0; r < host::kScreenRows; ++r) {
                if (whole) {
                    mvaddstr(2 + r, 0, "|");
                    mvaddstr(2 + r, 1 + host::kScreenColumns, "|");
                }
                for (int c = 0; c < host::kScreenColumns; ++c) {
                    const int cell = r * host::kScreenColumns + c;
                    if (!whole && image.text[cell] == shown->image->text[cell] &&
                        image.attributes[cell] == shown->image->attributes[cell])
                        continue;
                    const bool marked = image.attributes[cell] == host::kMarkedCell;
                    if (marked) attron(A_REVERSE | A_BLINK);
                    mvaddstr(2 + r, 1 + c, host::glyphOf(image.text[cell]).c_str());
                    if (marked) attroff(A_REVERSE | A_BLINK);
                }
            }
        }
        // The text lines lie below the screen and its legend (or alone in a small terminal): a line that changed or
        // went is cleared to its end and written again.
        const auto boldIn = [](const Frame& f, int row) {
            return std::ranges::find(f.boldRows, row) != f.boldRows.end();
        };
        const auto lineIn = [](const Frame& f, int row) -> const std::string* {
            const auto it = std::ranges::find_if(f.lines, [row](const auto& line) { return line.first == row; });
            return it == f.lines.end() ? nullptr : &it->second;
        };
        if (!whole) {
            for (const auto& [row, text] : shown->lines)
                if (lineIn(frame, row) == nullptr) {
                    move(row, 0);
                    clrtoeol();
                }
        }
        for (const auto& [row, text] : frame.lines) {
            const bool bold = boldIn(frame, row);
            if (!whole) {
                const std::string* before = lineIn(*shown, row);
                if (before != nullptr && *before == text && boldIn(*shown, row) == bold) continue;
                move(row, 0);
                clrtoeol();
            }
            if (bold) attron(A_BOLD);
            mvaddstr(row, 0, text.c_str());
            if (bold) attroff(A_BOLD);
        }
        refresh();
    }

    /// Automatic driving, the limit and the target as the driving screen last showed them; read anew only from a
    /// new image.
    const std::string& _drivingLine(const driver::CabScreen& image) {
        if (_drivingLineImage && _drivingLineImage->text == image.text) return _drivingLineText;
        _drivingLineImage = image;
        const auto view = host::readDrivingScreen(host::screenRows(image.text));
        if (view) _lastView = view;
        if (!_lastView) return _drivingLineText = "automatic driving off   (the driving screen has not been shown yet)";
        const auto shown = [](const std::optional<std::string>& value) {
            return value ? *value + " km/h" : std::string("none");
        };
        return _drivingLineText =
                   fmt::format("automatic driving {}   limit {}   target {}{}", _lastView->automatic ? "ON" : "off",
                               shown(_lastView->limit), shown(_lastView->target), view ? "" : "   (last shown)");
    }

    host::LibraryCab& _cab;
    host::ConsoleWatch& _console;
    std::optional<host::DrivingScreenView> _lastView;
    std::optional<driver::CabScreen> _drivingLineImage;  ///< the image that `_drivingLineText` was read from
    std::string _drivingLineText;
    std::optional<Frame> _shown;                          ///< what the terminal shows
    std::string _shownNote;                               ///< the note of the last frame composed
    bool _shownFailure = false;                           ///< whether that frame knew of a failed start
    bool _statusStale = false;                            ///< the clock was set: the status line says so at once
    std::chrono::steady_clock::time_point _statusTime{};  ///< when the last frame was composed
    std::chrono::steady_clock::time_point _lastConsoleLook{};
    std::size_t _scaleIndex = 0;
    bool _clockStopped = false;
};

/// Plays the script while the terminal shows it. Only quit and the clock keys work meanwhile: the script's keys must
/// stay its own. @param note  the note under the status lines: what the script did, at its end
/// @return whether the driver quit
bool playScript(const host::Script& script, host::LibraryCab& cab, CabView& view, std::string& note) {
    note = "playing " + script.name + " (q stops it; + - p set the clock)";
    bool quit = false;
    auto lastPaint = std::chrono::steady_clock::time_point{};
    const auto onTick = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPaint >= kRepaintInterval) {
            lastPaint = now;
            view.paint(note);
        }
        timeout(0);
        const int ch = getch();
        timeout(kInputTimeoutMs);
        Terminal::suspendIfAsked();
        if (ch == 'q') quit = true;
        if (ch == '+' || ch == '-' || ch == 'p') view.handle(ch, note);
        return !quit && gStopRequested == 0;
    };
    std::ostringstream printed;  // the cab shows the screen itself; "screen" lines print nothing here
    host::ScriptRunner player(cab, onTick, printed);
    const auto failure = player.run(script);
    if (failure)
        note = fmt::format("{}:{}: {}", script.name, failure->line.number, failure->reason);
    else if (!player.wasStopped())
        note = script.name + " played; the keyboard is yours";
    return quit;
}

/// Passes the driver's keys on until `q` or a signal to stop.
void takeKeys(CabView& view, std::string& note) {
    while (gStopRequested == 0) {
        view.paint(note);
        const int ch = getch();
        timeout(ch == ERR ? kInputTimeoutMs : kAfterKeyMs);
        Terminal::suspendIfAsked();
        if (ch != ERR && !view.handle(ch, note)) return;
    }
}

/// The installation to run in, entered: the home given, or the cab's own copy of the demo.
/// The cab's own copy of the installed demo, made at its first start.
host::Installation cabDemo() {
    const auto demo = host::installedDemoRoot();
    try {
        return host::Installation::lastingCopy(demo, host::cabDemoRoot());
    } catch (const host::InstallationError& e) {
        // An installed tree that its user cannot write, say: a home elsewhere does.
        throw host::InstallationError(
            fmt::format("{}; give the cab a home elsewhere: cp -r {} DIR, then kelvo-cab "
                        "--home DIR/{}",
                        e.what(), demo.string(), host::kHomeInRoot.string()));
    }
}

host::Installation enterInstallation(const host::CabOptions& options) {
    auto installation = options.home ? host::Installation::at(*options.home) : cabDemo();
    std::error_code ec;
    std::filesystem::current_path(installation.programDirectory(), ec);
    if (ec) throw host::InstallationError("cannot enter " + installation.programDirectory().string());
    return installation;
}

int run(const host::CabOptions& options) {
    if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1)
        throw std::runtime_error(
            "the cab needs a terminal for its keys and screen (kelvo-sim plays scripts without one)");
    std::optional<host::Script> script;
    if (options.script) script = host::readScript(*options.script);
    const auto installation = enterInstallation(options);

    // Read from where it stands now: the cab's home keeps the console of earlier runs.
    host::ConsoleWatch consoleWatch(installation.programDirectory() / "console.txt");
    host::ConsoleRedirect console("console.txt");
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGHUP, onStopSignal);
    catchSuspend();
    std::string outcome;
    {
        const Terminal terminal(console.terminalOutput(), STDIN_FILENO);
        host::LibraryCab cab;
        CabView view(cab, consoleWatch);
        const host::RunningSystem system;
        std::string note;
        bool quit = false;
        if (script) {
            quit = playScript(*script, cab, view, note);
            outcome = note;
        }
        if (!quit) takeKeys(view, note);
        // The terminal stays the cab's until the system is down, so that nothing the shut-down prints reaches it.
        view.paint("shutting the system down...");
    }
    if (!outcome.empty()) console.out() << outcome << '\n';
    // A system that did not start, or did not load its route, is a broken installation, also when the driver quit
    // before the cab had shown it.
    if (const auto& broken = consoleWatch.look()) {
        host::printStartFailure(console.err(), "kelvo-cab", *broken, consoleWatch.file());
        return host::kExitUsage;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");  // ncursesw draws UTF-8 only in a UTF-8 locale
    return host::guardedMain("kelvo-cab", [&] { return run(host::parseCabArguments(argc, argv)); });
}
