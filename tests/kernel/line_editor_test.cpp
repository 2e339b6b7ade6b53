#include "kernel/console/line_editor.h"

#include <deque>

#include "platform/files.h"
#include "support/fixture.h"

namespace {

/// One terminal line as the echo draws it: characters, backspace, cursor left/right, save and restore.
struct Screen {
    void write(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (text.substr(i, 3) == "\x1b[D") {
                --cursor, i += 2;
            } else if (text.substr(i, 3) == "\x1b[C") {
                ++cursor, i += 2;
            } else if (text.substr(i, 2) ==
                       "\x1b"
                       "7") {
                saved = cursor, ++i;
            } else if (text.substr(i, 2) ==
                       "\x1b"
                       "8") {
                cursor = saved, ++i;
            } else if (c == '\b') {
                --cursor;
            } else if (c == '\n') {
                enters++;
            } else {
                if (cells.size() <= cursor) cells.resize(cursor + 1, ' ');
                cells[cursor++] = c;
            }
        }
    }
    std::string shown() const { return cells.substr(0, cells.find_last_not_of(' ') + 1); }
    std::string cells;
    std::size_t cursor = 0, saved = 0;
    int enters = 0;
};

struct Editor : kelvo::test::Fixture {
    void type(std::string_view text) {
        for (char c : text) editor.key({os::ConsoleKey::Character, c});
    }
    bool press(os::ConsoleKey::Kind kind) { return editor.key({kind}); }
    CCmdHistory history;
    Screen screen;
    os::LineEditor editor{history, [this](std::string_view t) { screen.write(t); }};
};

TEST_F(Editor, InsertsAtTheCursorAndEchoesIt) {
    type("abc");
    press(os::ConsoleKey::Left);
    press(os::ConsoleKey::Left);
    type("X");
    EXPECT_EQ(editor.line(), "aXbc");
    EXPECT_EQ(screen.shown(), "aXbc");
    EXPECT_EQ(screen.cursor, 2u);
    EXPECT_EQ(editor.cursor(), 2u);
}

TEST_F(Editor, BackspaceAndDeleteStopAtTheEnds) {
    press(os::ConsoleKey::Backspace);
    type("abcd");
    press(os::ConsoleKey::Delete);  // at the end: nothing
    EXPECT_EQ(editor.line(), "abcd");
    press(os::ConsoleKey::Left);
    press(os::ConsoleKey::Left);
    press(os::ConsoleKey::Backspace);
    EXPECT_EQ(editor.line(), "acd");
    press(os::ConsoleKey::Delete);
    EXPECT_EQ(editor.line(), "ad");
    EXPECT_EQ(screen.shown(), "ad");
    EXPECT_EQ(screen.cursor, 1u);
    for (int i = 0; i < 3; ++i) press(os::ConsoleKey::Left);
    EXPECT_EQ(editor.cursor(), 0u);
    press(os::ConsoleKey::Backspace);
    EXPECT_EQ(editor.line(), "ad");
    press(os::ConsoleKey::Escape);
    EXPECT_EQ(editor.line(), "");
    EXPECT_EQ(screen.shown(), "");
    EXPECT_EQ(screen.cursor, 0u);
}

TEST_F(Editor, EnterAddsNonBlankLinesToTheHistoryAndUpRecallsThem) {
    press(os::ConsoleKey::Up);
    EXPECT_EQ(editor.line(), "");  // empty history
    for (const char* line : {"one", "two", "one", "   "}) {
        os::LineEditor e(history, [](std::string_view) {});
        for (const char* c = line; *c; ++c) e.key({os::ConsoleKey::Character, *c});
        EXPECT_TRUE(e.key({os::ConsoleKey::Enter}));
        EXPECT_EQ(e.line(), line);  // a blank line is returned but not kept
    }
    EXPECT_EQ(history.entries(), (std::deque<std::string>{"one", "two"}));
    std::vector<std::string> recalled;
    for (int i = 0; i < 4; ++i) {
        press(os::ConsoleKey::Up);
        recalled.push_back(editor.line());
    }
    EXPECT_EQ(recalled, (std::vector<std::string>{"one", "two", "", "one"}));
    EXPECT_EQ(screen.shown(), "one");
    press(os::ConsoleKey::Down);
    EXPECT_EQ(screen.shown(), "");
}

TEST_F(Editor, HistoryFiles) {
    ASSERT_TRUE(platform::fs::writeFileAtomic("h.txt", "a\r\nb\n"));
    CCmdHistory loaded;
    loaded.load("h.txt");
    EXPECT_EQ(loaded.entries(), (std::deque<std::string>{"a", "b", ""}));
    ASSERT_TRUE(platform::fs::writeFileAtomic("long.txt", "x\n" + std::string(120, 'L') + "\nnever\n"));
    CCmdHistory cut;
    cut.load("long.txt");
    EXPECT_EQ(cut.entries(), (std::deque<std::string>{"x", std::string(98, 'L')}));
    cut.load("missing.txt");
    EXPECT_EQ(cut.entries().size(), 2u);

    CCmdHistory many;
    for (int i = 20; i >= 1; --i) many.add("cmd" + std::to_string(i));
    many.save("s.txt");
    EXPECT_EQ(platform::fs::readFile("s.txt"),
              "cmd1\ncmd2\ncmd3\ncmd4\ncmd5\ncmd6\ncmd7\ncmd8\ncmd9\ncmd10\ncmd11\ncmd12\n");
    CCmdHistory withBlank;
    withBlank.load("h.txt");  // a, b, "" at the back
    for (int i = 0; i < 12; ++i) withBlank.add("n" + std::to_string(i));
    withBlank.save("b.txt");
    const auto saved = platform::fs::readFile("b.txt").value_or("");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 12);
    CCmdHistory third;
    third.load("h.txt");  // a, b, "": the third entry is blank
    third.save("t.txt");
    EXPECT_EQ(platform::fs::readFile("t.txt"), "a\nb\n");
}

TEST(ConsoleKeys, TerminalSequencesBecomeKeys) {
    struct Case {
        std::string bytes;
        os::ConsoleKey::Kind kind;
    };
    for (const auto& c : {Case{"\x1b[A", os::ConsoleKey::Up},
                          {"\x1b[B", os::ConsoleKey::Down},
                          {"\x1b[C", os::ConsoleKey::Right},
                          {"\x1b[D", os::ConsoleKey::Left},
                          {"\x1b[3~", os::ConsoleKey::Delete},
                          {"\x1b", os::ConsoleKey::Escape},
                          {"\x7f", os::ConsoleKey::Backspace},
                          {"\b", os::ConsoleKey::Backspace},
                          {"\r", os::ConsoleKey::Enter},
                          {"\n", os::ConsoleKey::Enter},
                          {"\x1b[15~", os::ConsoleKey::Ignored},
                          {"\xC0", os::ConsoleKey::Ignored},
                          {std::string(1, '\0'), os::ConsoleKey::Ignored},
                          {"q", os::ConsoleKey::Character}}) {
        std::deque<unsigned char> input(c.bytes.begin(), c.bytes.end());
        const auto key = os::readKey([&](std::int64_t) -> std::optional<unsigned char> {
            if (input.empty()) return std::nullopt;
            const unsigned char b = input.front();
            input.pop_front();
            return b;
        });
        EXPECT_EQ(key.kind, c.kind) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(input.empty()) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
