/*
 * Exercises small text utilities: buffers of fixed capacity and stores of them, tab indentation,
 * the runtime check macro and transliteration. Buffers refuse what does not fit by throwing, while
 * stores drop surplus records and count them, so the tests check both the error and what is left
 * afterwards.
 */
#include "kernel/util/static_buf.h"

#include <sstream>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/printable.h"
#include "kernel/util/runtime_check.h"
#include "kernel/util/translit.h"

namespace {

std::string printed(const CStaticBuf& b) {
    std::ostringstream out;
    b.print(out);
    return out.str();
}

TEST(StaticBuf, TakesUpToItsCapacityAndKeepsItsContentOnRefusal) {
    CStaticBuf b(4);
    b.Set("abcd", 4);
    EXPECT_EQ(printed(b), "abcd");
    try {
        b.Set("abcde", 5);
        FAIL() << "no exception";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "CStaticBuf::Set: length is more then allowed");
    }
    // The refused Set left the old content whole, so the length is checked before anything is
    // copied.
    EXPECT_EQ(printed(b), "abcd");
    EXPECT_THROW(b.Set("x", -1), kernel::Error);
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(CStaticBuf().capacity(), 120);

    CStaticCharBuf text(3);
    text.Set("xyz");
    EXPECT_EQ(printed(text), "xyz");
    EXPECT_THROW(text.Set("long"), kernel::Error);
}

TEST(StaticBuf, StoreCountsWhatItDrops) {
    CStaticCharBufArray store(1);
    for (const char* t : {"first", "second", "third"}) store.add(t);
    std::ostringstream out;
    store.print(out);
    EXPECT_EQ(out.str(), "first\nWarning: buffer was overflowed, 2 record(s) are lost\n");
    // reset clears the count of lost records too, or the warning would be printed again.
    store.reset();
    std::ostringstream empty;
    store.print(empty);
    EXPECT_EQ(empty.str(), "");

    CStaticBufArray bytes(2);
    bytes.add("ab", 2);
    bytes.add("c", 1);
    std::ostringstream two;
    bytes.print(two);
    EXPECT_EQ(two.str(), "ab\nc\n");
}

TEST(Printable, IndentsWithTabs) {
    struct Record final : printable::CPrintable {
        void _print(std::ostream& out, int indent) const override { printable::newLine(out, indent + 1, "x ="); }
    };
    std::ostringstream out;
    printable::newLine(out, 2, "m_routes =");
    // Print hands _print an indent one deeper than its own: 1 becomes 2, and the record adds
    // another, which gives three tabs.
    Record().Print(out, 1);
    EXPECT_EQ(out.str(), "\t\tm_routes =\n\t\t\tx =\n");
}

TEST(RuntimeCheck, ThrowsTheFailureText) {
    const std::vector<int> sectors;
    try {
        // The message is the source text of the condition followed by " failed", so rewording the
        // condition changes the expected text.
        KELVO_CHECK(!sectors.empty());
        FAIL() << "no exception";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "!sectors.empty() failed");
    }
    EXPECT_NO_THROW(KELVO_CHECK(sectors.empty()));
}

TEST(Translit, KeyboardOrderAndPhonetic) {
    EXPECT_EQ(util::translit("привет"_cp), "privet");
    EXPECT_EQ(util::translit("\xA1\xA2"), "12");
    // The hard and soft signs turn into spaces, which explains the gap in "s es"; the two spaces
    // after it are the soft sign and the real space. The bytes 0x7F and 0xAA give * and -.
    EXPECT_EQ(util::translit(std::string("съешь ЯЩИК"_cp) + "\x7F\xAA"), "s es  ESIK*-");
    EXPECT_EQ(util::translit("ё"_cp), "ё"_cp);  // not in the table
    EXPECT_EQ(util::translit("Ё"_cp), "8");     // 0xA8 is among the digit bytes
    // The explicit length keeps the zero byte inside the string; the conversion must not stop at
    // it.
    EXPECT_EQ(util::translit(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(util::translitPhonetic("щука"_cp), "huka");
    EXPECT_EQ(util::translitPhonetic("Съёмка Ёж"_cp), "S^ymka Yz");
    EXPECT_EQ(util::translitPhonetic("Hello, 1!"), "Hello, 1!");
}

}  // namespace
