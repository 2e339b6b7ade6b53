// The dictionary under threads: values stay whole, replaced values are never freed under a reader, and objects added
// during start-up are found by a thread that looks them up meanwhile.
#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "canopen/dictionary/object_dictionary.h"
#include "canopen/dictionary_text.h"
#include "platform/thread.h"

namespace canopen {
namespace {

using dict::DataType;

// Passing null for the size demands exactly 4 bytes. The lowest byte comes first, so 44 33 22 11
// gives 0x11223344. The top byte is cast before the shift because 0x80 or more shifted by 24 does
// not fit an int.
std::uint32_t readU32(const CObjectDictionary& dictionary, std::int64_t index, std::int64_t subIndex) {
    std::uint8_t b[4];
    dictionary.read(index, subIndex, b, 4, nullptr, DataType::U32, ODSource::Pdo);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

TEST(DictionaryThreads, ValuesStayWholeWhileTheyAreWrittenAndReplaced) {
    CObjectDictionary dictionary;
    dictionary.load(test::tabs("2000h|*|var|u32|rw|0|shared\n"));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    platform::Thread writer, installer, reader;
    writer.start(
        [&] {
            for (std::uint32_t i = 0; !done; ++i) {
                // The two values differ in each byte, so a read that mixes them, such as
                // 0x11112222, matches neither and is counted as torn.
                const std::uint32_t value = (i & 1) ? 0x11111111u : 0x22222222u;
                std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                     static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
                dictionary.write(0x2000, 0, b, 4, DataType::U32, ODSource::Local);
            }
        },
        {"writer"});
    installer.start(
        [&] {
            // Each round replaces the whole value object while the other two threads may be inside
            // the old one.
            for (int i = 0; i < 200; ++i)
                dictionary.getData(0x2000, 0).setValue(makeStoredValue<DataType::U32>(0x11111111u), true);
            // The installer's 200 rounds bound the test; the writer and the reader loop until this
            // flag is set.
            done = true;
        },
        {"installer"});
    reader.start(
        [&] {
            while (!done) {
                const std::uint32_t value = readU32(dictionary, 0x2000, 0);
                // Zero is allowed because it is the value loaded before the first write.
                if (value != 0 && value != 0x11111111u && value != 0x22222222u) ++torn;
            }
        },
        {"reader"});
    // The lambdas hold references to locals, so the threads must end before these go out of scope
    // and before torn is judged.
    installer.join(-1);
    writer.join(-1);
    reader.join(-1);
    EXPECT_EQ(torn.load(), 0);
}

TEST(DictionaryThreads, ObjectsAddedMeanwhileAreFoundWhole) {
    CObjectDictionary dictionary;
    dictionary.load(test::tabs("2100h|*|record|*|*|*|unit\n"));
    constexpr std::uint32_t kObjects = 200;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    platform::Thread adder, finder;
    adder.start(
        [&] {
            for (std::uint32_t sub = 1; sub <= kObjects; ++sub) {
                auto object = std::make_unique<ODEntrySubindex>(0x2100, sub, nullptr);
                // The value goes in before the object is published by addSubindex(), so a finder
                // cannot meet a sub-index that is still empty.
                object->data().setValue(makeStoredValue<DataType::U32>(sub), true);
                dictionary.addSubindex(0x2100, std::move(object));
            }
            done = true;
        },
        {"adder"});
    finder.start(
        [&] {
            while (!done) {
                for (std::uint32_t sub = 1; sub <= kObjects; ++sub) {
                    canopen_errors error{};
                    // A failed check means the sub-index is not there yet, which is no error. Once
                    // found, it must hold its own number, so no expected values need to be shared
                    // between the threads.
                    if (dictionary.checkRead(0x2100, sub, error, DataType::U32, ODSource::Pdo) &&
                        readU32(dictionary, 0x2100, sub) != sub)
                        ++wrong;
                }
            }
        },
        {"finder"});
    adder.join(-1);
    finder.join(-1);
    EXPECT_EQ(wrong.load(), 0);
    // The finder may have run too early to see the last object, so its presence is checked again
    // after the joins.
    EXPECT_EQ(readU32(dictionary, 0x2100, kObjects), kObjects);
}

}  // namespace
}  // namespace canopen
