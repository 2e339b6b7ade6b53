// The script's walk of the menus (`walk`) against a menu tree of our own: what it opens, what it leaves closed, and
// that it fails on a screen broken on purpose (a missing text, an exception's text, a screen that the back key
// does not leave), naming each by its path.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/menu_walk.h"
#include "host/runner.h"
#include "host/script.h"

namespace host {
namespace {

using Kind = MenuLine::Kind;

/// A screen of the tree: a menu shows its title and its lines; another screen its text, from the paint on which
/// the text appears (a popup before it).
struct Node {
    std::string title;
    Kind kind = Kind::Screen;
    // Each node owns its children through pointers, so a node's address stays the same when the
    // vector grows. The raw pointers returned by `add` and the screen handles given out by the cab
    // depend on that.
    std::vector<std::unique_ptr<Node>> lines;
    std::vector<std::pair<int, std::unique_ptr<Node>>> keyed;  ///< screens that a digit opens from this one
    // Null on the root only, which is why the back key does nothing there.
    Node* parent = nullptr;
    std::string text;        ///< a screen's row 2
    double textAfter = 0.0;  ///< s after opening, the text replaces the popup
    int backKeysNeeded = 1;  ///< presses of the back key before the screen goes

    Node* add(std::string lineTitle, Kind lineKind, std::string lineText = "ok", double after = 0.0, int backs = 1) {
        auto node = std::make_unique<Node>();
        node->title = std::move(lineTitle);
        node->kind = lineKind;
        node->parent = this;
        node->text = std::move(lineText);
        node->textAfter = after;
        node->backKeysNeeded = backs;
        lines.push_back(std::move(node));
        return lines.back().get();
    }
    /// A screen that the digit opens from this one, or with the function key from anywhere (on the root).
    Node* bind(int digit, std::string screenTitle, std::string screenText = "ok") {
        // The kind stays `Screen` and the text shows at once. The parent is the node bound to, so
        // the back key leads there unless the function key opened the screen.
        auto node = std::make_unique<Node>();
        node->title = std::move(screenTitle);
        node->parent = this;
        node->text = std::move(screenText);
        keyed.emplace_back(digit, std::move(node));
        return keyed.back().second.get();
    }
};

// Plays the cab on a `Node` tree: keys move `_shown`, and the menu queries and `screen` are
// answered from it. It holds bare pointers into the tree, so the tree must outlive it.
class TreeCab final : public Cab {
public:
    explicit TreeCab(Node& root) : _root(&root), _shown(&root) {}

    void postKey(ui::Key key) override {
        // Counts on the digit keys having consecutive values; another key gives a number outside 0
        // to 9.
        const int digit = static_cast<int>(key) - static_cast<int>(ui::Key::Digit0);
        // The function key holds for the very next key only: function then 4 opens the root's
        // digit 4, but function, back, 4 does not.
        const bool function = std::exchange(_function, key == ui::Key::Function);
        // On a menu a digit without the function key opens nothing, since the later branches take
        // only back and enter.
        if (digit >= 0 && digit <= 9 && (function || _shown->kind != Kind::Menu)) {
            for (const auto& [bound, node] : (function ? _root : _shown)->keyed)
                if (bound == digit) {
                    opened.push_back(node->title);
                    // A function-key screen goes back to wherever it was opened from, not to its
                    // parent. For a window's own digit this is null, so the back key follows
                    // `parent`.
                    _returnTo = function ? _shown : nullptr;
                    _open(node.get());
                }
        } else if (key == ui::Key::Back && _returnTo != nullptr) {
            // Cleared as it is used, so the next back key follows `parent` again. One press is
            // enough here, whatever `backKeysNeeded` says.
            _open(std::exchange(_returnTo, nullptr));
        } else if (key == ui::Key::Enter && _shown->kind == Kind::Menu && _cursor < _shown->lines.size()) {
            Node* line = _shown->lines[_cursor].get();
            if (line->kind == Kind::Action) {
                acted.push_back(line->title);
                // An action leaves the shown screen and the cursor as they were; `acted` is its
                // only trace.
                return;
            }
            opened.push_back(line->title);
            // The count drops only when the earlier tests hold. With two presses needed, the first
            // takes it from 2 to 1 and the screen stays; the second reaches 0 and leaves.
            _open(line);
        } else if (key == ui::Key::Back && _shown->parent != nullptr && --_backsLeft <= 0) {
            _open(_shown->parent);
        }
    }
    // The clock moves only here, so a popup lasts until enough seconds have been advanced.
    void advance(double seconds) override { _time += seconds; }
    double time() override { return _time; }
    double x() override { return 0.0; }
    double v() override { return 0.0; }
    double traction() override { return 0.0; }
    std::optional<double> stationAhead(double) override { return std::nullopt; }
    std::array<std::string, kScreenRows> screen() override {
        // Row 0 is the title and a menu's lines start at row 1; lines beyond the last row are not
        // painted, though `menuLines` still returns them.
        std::array<std::string, kScreenRows> rows{};
        rows[0] = _shown->title;
        if (_shown->kind == Kind::Menu)
            for (std::size_t i = 0; i < _shown->lines.size() && i + 1 < rows.size(); ++i)
                rows[i + 1] = _shown->lines[i]->title;
        else
            rows[2] = _time - _openedAt >= _shown->textAfter ? _shown->text : "  Подождите...";
        return rows;
    }
    std::vector<std::uint16_t> sounds() override { return {}; }
    void connectDevices(bool) override {}

    std::optional<std::vector<MenuLine>> menuLines() override {
        // No value means that the screen is not a menu, as distinct from a menu without lines.
        if (_shown->kind != Kind::Menu) return std::nullopt;
        std::vector<MenuLine> lines;
        for (const auto& line : _shown->lines)
            lines.push_back({line->title, line->kind, reinterpret_cast<std::uintptr_t>(line.get())});
        return lines;
    }
    std::string menuTitle() override { return _shown->title; }
    std::vector<std::pair<int, MenuLine>> keyScreens(bool function) override {
        std::vector<std::pair<int, MenuLine>> screens;
        for (const auto& [digit, node] : (function ? _root : _shown)->keyed)
            screens.push_back({digit, {node->title, node->kind, reinterpret_cast<std::uintptr_t>(node.get())}});
        return screens;
    }
    // The line is not checked here; enter ignores a cursor past the last line.
    void pointAt(std::size_t line) override { _cursor = line; }
    std::uintptr_t shownScreen() override { return reinterpret_cast<std::uintptr_t>(_shown); }
    bool showScreen(std::uintptr_t screen) override {
        // The handle must be one that this cab gave out, since it is cast straight back to a node.
        // The jump is not recorded in `opened`.
        _open(reinterpret_cast<Node*>(screen));
        return true;
    }

    // Titles in the order the keys opened them, menus included; actions go to `acted` instead.
    std::vector<std::string> opened, acted;

private:
    void _open(Node* node) {
        _shown = node;
        _cursor = 0;
        _openedAt = _time;
        _backsLeft = node->backKeysNeeded;
    }

    Node* _root;
    Node* _shown;
    Node* _returnTo = nullptr;
    bool _function = false;
    std::size_t _cursor = 0;
    double _time = 0.0;
    double _openedAt = 0.0;
    int _backsLeft = 1;
};

/// "Главное меню": two screens, one of which opens another by its digit 7, a shut-down that acts at once, a menu
/// with a screen and a menu of its own, and a screen that the function key and digit 4 open.
std::unique_ptr<Node> mainMenu() {
    auto root = std::make_unique<Node>();
    root->title = "Главное меню";
    root->kind = Kind::Menu;
    // `bind` acts on the screen that `add` returns, so 7 belongs to this screen, while the 4 below
    // is bound on the root and needs the function key.
    root->add("Настройка", Kind::Screen)->bind(7, "МЭК карта");
    root->bind(4, "ТОК");
    root->add("Выключение", Kind::Action);
    // Third line of the root, index 2; the broken-screen test reaches the inner menu as
    // `lines[2]->lines[1]`, so the order matters.
    Node* service = root->add("Отладка", Kind::Menu);
    service->add("Регуляторы", Kind::Screen);
    Node* deeper = service->add("Отладка...", Kind::Menu);
    deeper->add("journal", Kind::Screen);
    deeper->add("Перезапуск", Kind::Action);
    root->add("Диагностика", Kind::Screen);
    return root;
}

struct Played {
    std::optional<RunFailure> failure;
    std::string printed;
};

Played walk(TreeCab& cab) {
    std::ostringstream out;
    ScriptRunner runner(
        cab, [] { return true; }, out);
    Played played{runner.run(parseScript("walk\n", "t.trip")), {}};
    // Read after the run, when the script's output is complete.
    played.printed = out.str();
    return played;
}

TEST(MenuWalkLine, OpensEveryScreenDepthFirstLeavesActionsAloneAndEndsOnItsMenu) {
    const auto root = mainMenu();
    TreeCab cab(*root);
    const Played played = walk(cab);
    // The message is evaluated only when the expectation fails, so the empty failure is not
    // dereferenced on a pass.
    EXPECT_FALSE(played.failure) << played.failure->reason;
    // A digit's screen follows directly after the screen it belongs to, and the function key's
    // screen comes last.
    EXPECT_EQ(cab.opened, (std::vector<std::string>{"Настройка", "МЭК карта", "Отладка", "Регуляторы", "Отладка...",
                                                    "journal", "Диагностика", "ТОК"}));
    EXPECT_TRUE(cab.acted.empty()) << cab.acted.front();
    EXPECT_EQ(cab.shownScreen(), reinterpret_cast<std::uintptr_t>(root.get()));
    // The 8 counts the two submenus as opened screens too; the 3 menus are those two and the root.
    EXPECT_EQ(played.printed, "walked 8 screens in 3 menus from \"Главное меню\"\n");
}

TEST(MenuWalkLine, FailsOnEachScreenBrokenOnPurposeAndWalksOnPastIt) {
    struct Broken {
        const char* text;
        double after;  // s: behind a popup
        int backs;
        const char* told;
    };
    // The second text appears only 2 s after opening, so a single look at the popup would miss it.
    // The last case needs one back key more than the walk's limit.
    for (const Broken& broken :
         {Broken{"ID1234", 0.0, 1, "a missing language text"}, Broken{"  ID5", 2.0, 1, "a missing language text"},
          Broken{"EInvalidIdInMask", 0.0, 1, "\"EInvalidIdInMask\""},
          Broken{"std::exception", 0.0, 1, "an exception's text"},
          Broken{"ok", 0.0, MenuWalk::kMostBackKeys + 1, "the back key does not lead back"}}) {
        auto root = mainMenu();
        Node* deeper = root->lines[2]->lines[1].get();
        // Placed before a sound screen, so that the walk has to recover from the fault to reach
        // the next line.
        deeper->add("Сломан", Kind::Screen, broken.text, broken.after, broken.backs);
        deeper->add("После", Kind::Screen);
        TreeCab cab(*root);
        const Played played = walk(cab);
        ASSERT_TRUE(played.failure) << broken.text;
        EXPECT_NE(
            played.failure->reason.find("Главное меню / Отладка / Отладка... / Сломан: " + std::string(broken.told)),
            std::string::npos)
            << played.failure->reason;
        EXPECT_EQ(played.failure->reason.find("/ После"), std::string::npos) << "one fault only";
        EXPECT_EQ(cab.opened.back(), "ТОК") << broken.text << ": the walk goes on past the broken screen";
        EXPECT_EQ(std::count(cab.opened.begin(), cab.opened.end(), "После"), 1) << broken.text;
    }
}

TEST(MenuWalkLine, FindsABrokenScreenBehindAWindowsDigitAndBehindTheFunctionKey) {
    auto root = mainMenu();
    // Two faults in one tree, one per kind of digit: the single failure reason must name both, the
    // function key's path with "F1" before the digit.
    root->lines[0]->bind(8, "Сломан", "ID77");
    root->bind(5, "Тоже сломан", "EInvalidIdInMask");
    TreeCab cab(*root);
    const Played played = walk(cab);
    ASSERT_TRUE(played.failure);
    EXPECT_NE(played.failure->reason.find("Главное меню / Настройка / 8 Сломан: a missing language text"),
              std::string::npos)
        << played.failure->reason;
    EXPECT_NE(played.failure->reason.find("Главное меню / F1 5 Тоже сломан: \"EInvalidIdInMask\""), std::string::npos)
        << played.failure->reason;
}

TEST(MenuWalkLine, FailsWhereTheScreenShowsNoMenu) {
    // A node is a plain `Screen` by default, so `menuLines` returns no value and the walk has
    // nowhere to start.
    Node screen;
    screen.title = "к:121.1";
    TreeCab cab(screen);
    const Played played = walk(cab);
    ASSERT_TRUE(played.failure);
    EXPECT_NE(played.failure->reason.find("no menu"), std::string::npos) << played.failure->reason;
}

TEST(MenuWalkLine, IsALineOfTheLanguageWithoutArguments) {
    EXPECT_TRUE(std::holds_alternative<WalkCommand>(parseScript("walk\n", "t.trip").lines.at(0).command));
    // The extra word is refused while parsing, before a cab is involved.
    EXPECT_THROW(parseScript("walk everything\n", "t.trip"), ScriptError);
}

}  // namespace
}  // namespace host
