// Addressing, checks, value installation and the values themselves of the object dictionary.
#include "canopen/dictionary/object_dictionary.h"

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "canopen/dictionary_text.h"
#include "kernel/error.h"

namespace canopen {
namespace {

using dict::DataType;
using test::tabs;

// Dictionary accesses throw the enum itself, and this turns it into a value to compare. Other
// exceptions, such as kernel::Error for an index out of range, pass through and fail the test.
canopen_errors failureOf(auto&& access) {
    try {
        access();
    } catch (canopen_errors error) {
        return error;
    }
    return canopen_errors::Done;
}

// A node's dictionary: a simple object, a record with sub-indexes 0..3, one with 1..3 only, texts and a domain.
class Dictionary : public testing::Test {
protected:
    // The gaps are deliberate test cases: 1400h has no sub-index 0, 1401h has neither name nor
    // sub-indexes, and 2003h has no type. A trailing h marks a hexadecimal value.
    void SetUp() override {
        dictionary.load(
            tabs("1000h|*|var|u32|ro|11223344h|Device type\n"
                 "1018h|*|record|*|*|*|Identity\n"
                 "1018h|0|var|u8|ro|3|count\n"
                 "1018h|1|var|u32|ro|309h|vendor\n"
                 "1018h|2|var|u32|ro|1|product\n"
                 "1018h|3|var|u32|ro|0|revision\n"
                 "1400h|*|record|*|*|*|Rvora state\n"
                 "1400h|1|var|u32|rw|181h|cob\n"
                 "1400h|2|var|u8|rw|255|type\n"
                 "1401h|*|record|*|*|*|\n"
                 "1800h|*|record|*|*|*|Tcommand\n"
                 "1800h|1|var|u32|rw|201h|cob\n"
                 "1008h|*|var|vs|ro|abc|name\n"
                 "2000h|*|var|u16|rw|0|word\n"
                 "2001h|*|var|bool|rw|0|flag\n"
                 "2002h|*|domain|dmn|rw|x|blob\n"
                 "2003h|*|var|*|*|*|empty\n"));
    }
    CObjectDictionary dictionary;
};

TEST_F(Dictionary, SubindexZeroIsTheObjectItselfOnlyForASimpleObject) {
    // Addresses are compared, not contents: both ways must lead to the same data object, so a
    // value installed through one is seen through the other.
    EXPECT_EQ(&dictionary.getData(0x1000, 0), &dictionary.getEntry(0x1000).data());
    EXPECT_EQ(&dictionary.getData(0x1018, 0), &dictionary.getSubindex(0x1018, 0).data());
    EXPECT_EQ(failureOf([&] { dictionary.getData(0x1400, 0); }), canopen_errors::NoSubindex);
    // Sub-index -1 addresses the object itself, even for a record. The record is found but holds
    // no value, hence NoObject and not NoSubindex.
    EXPECT_EQ(failureOf([&] { dictionary.getData(0x1018, -1); }), canopen_errors::NoObject)
        << "a record's own data has no value";
    EXPECT_EQ(failureOf([&] { dictionary.getData(0x1018, 4); }), canopen_errors::NoSubindex);
    EXPECT_EQ(failureOf([&] { dictionary.getData(0x1234, 0); }), canopen_errors::NoObject);
    EXPECT_EQ(failureOf([&] { dictionary.getData(0x2003, 0); }), canopen_errors::NoObject)
        << "type none without sub-indexes is not present";
}

TEST_F(Dictionary, ChecksReportWhatReadAndWriteWouldFailWith) {
    canopen_errors error{};
    // The checks return false and put the reason in error, while read() throws it. The two
    // disagree on a missing sub-index, and callers may depend on either code.
    EXPECT_FALSE(dictionary.checkRead(0x1018, 7, error, DataType::Any, ODSource::Local));
    EXPECT_EQ(error, canopen_errors::NoObject) << "a missing sub-index is 1 in the checks";
    EXPECT_EQ(failureOf([&] {
                  std::uint8_t b[4];
                  dictionary.read(0x1018, 7, b, 4, nullptr, DataType::Any, ODSource::Local);
              }),
              canopen_errors::NoSubindex)
        << "and 2 in a read";

    // Three bytes cannot fill a u32. The text and the domain below accept any length, 77 and 3
    // here. 1008h is marked ro, yet a local write passes its check.
    EXPECT_FALSE(dictionary.checkWrite(0x1000, 0, 3, error, DataType::Any, ODSource::Local));
    EXPECT_EQ(error, canopen_errors::SizeMismatch);
    EXPECT_TRUE(dictionary.checkWrite(0x1008, 0, 77, error, DataType::Any, ODSource::Local));
    EXPECT_TRUE(dictionary.checkWrite(0x2002, 0, 3, error, DataType::Any, ODSource::Local));
    // A named type must match the stored one exactly, while Any skips the comparison.
    EXPECT_FALSE(dictionary.checkRead(0x2000, 0, error, DataType::U32, ODSource::Local));
    EXPECT_EQ(error, canopen_errors::TypeMismatch);
    EXPECT_TRUE(dictionary.checkRead(0x2000, 0, error, DataType::U16, ODSource::Local));

    // An index outside the valid range counts as a programming error and throws kernel::Error even
    // from a check. 1234h, in range but absent, gives an ordinary canopen_errors code.
    for (std::int64_t index : {0LL, 0x6500LL, -1LL}) {
        EXPECT_THROW(dictionary.checkRead(index, 0, error, DataType::Any, ODSource::Local), kernel::Error);
        EXPECT_THROW(dictionary.getEntry(index), kernel::Error);
    }
}

TEST_F(Dictionary, ScalarsTravelLowestByteFirstWithExactSizes) {
    std::uint8_t bytes[8] = {};
    dictionary.read(0x1000, 0, bytes, 4, nullptr, DataType::Any, ODSource::Local);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[3], 0x11);
    // Without a size pointer the buffer must match exactly, so 8 for a 4-byte value is a mismatch.
    // With one, a larger buffer is fine and the true size comes back, while 2 bytes is too small.
    EXPECT_EQ(failureOf([&] { dictionary.read(0x1000, 0, bytes, 8, nullptr, DataType::Any, ODSource::Local); }),
              canopen_errors::SizeMismatch);
    std::int32_t size = 0;
    dictionary.read(0x1000, 0, bytes, 8, &size, DataType::Any, ODSource::Local);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(failureOf([&] { dictionary.read(0x1000, 0, bytes, 2, &size, DataType::Any, ODSource::Local); }),
              canopen_errors::BufferTooSmall);

    // The third byte is there so that the refused write of length 3 below still points at valid
    // memory.
    const std::uint8_t two[] = {0x34, 0x12, 0x99};
    dictionary.write(0x2000, 0, two, 2, DataType::Any, ODSource::Local);
    // Both refused writes must leave the value alone: the read that follows still finds 34 12.
    for (std::int32_t wrong : {1, 3})
        EXPECT_EQ(failureOf([&] { dictionary.write(0x2000, 0, two, wrong, DataType::Any, ODSource::Local); }),
                  canopen_errors::SizeMismatch);
    dictionary.read(0x2000, 0, bytes, 2, nullptr, DataType::U16, ODSource::Local);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(failureOf([&] { dictionary.read(0x2000, 0, bytes, 2, nullptr, DataType::U32, ODSource::Local); }),
              canopen_errors::TypeMismatch);

    // Seven shows that the byte is stored as it is and not reduced to 0 or 1.
    const std::uint8_t seven = 7;
    dictionary.write(0x2001, 0, &seven, 1, DataType::Bool, ODSource::Local);
    dictionary.read(0x2001, 0, bytes, 1, nullptr, DataType::Bool, ODSource::Local);
    EXPECT_EQ(bytes[0], 7) << "a bool keeps the byte written";
}

TEST_F(Dictionary, TextsAndDomainsTakeAnyLength) {
    char text[10];
    std::int32_t size = 0;
    dictionary.read(0x1008, 0, text, 10, &size, DataType::VS, ODSource::Local);
    // The buffer is uninitialised, so the string is built from the 3 bytes reported and no
    // terminator is assumed.
    EXPECT_EQ(std::string(text, 3), "abc");
    EXPECT_EQ(size, 3);
    EXPECT_EQ(failureOf([&] { dictionary.read(0x1008, 0, text, 10, nullptr, DataType::VS, ODSource::Local); }),
              canopen_errors::SizeMismatch);
    // An empty text is a valid value that reads back with size 0, not an error.
    dictionary.write(0x1008, 0, "", 0, DataType::VS, ODSource::Local);
    dictionary.read(0x1008, 0, text, 10, &size, DataType::VS, ODSource::Local);
    EXPECT_EQ(size, 0);

    // The exact-size rule applies here as well: asking for 0 bytes without a size pointer succeeds
    // because the domain is still empty. The x in its row is not its content.
    EXPECT_NO_THROW(dictionary.read(0x2002, 0, nullptr, 0, nullptr, DataType::DMN, ODSource::Local));
    const std::uint8_t five[] = {1, 2, 3, 4, 5};
    dictionary.write(0x2002, 0, five, 5, DataType::DMN, ODSource::Local);
    std::uint8_t out[8];
    dictionary.read(0x2002, 0, out, 8, &size, DataType::DMN, ODSource::Local);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(out[4], 5);
    // A shorter write replaces the whole content, so the size drops from 5 to 2 and no old tail
    // remains.
    dictionary.write(0x2002, 0, five, 2, DataType::DMN, ODSource::Local);
    dictionary.read(0x2002, 0, out, 8, &size, DataType::DMN, ODSource::Local);
    EXPECT_EQ(size, 2);
}

TEST_F(Dictionary, SetValueOfAnotherTypeNeedsForce) {
    // The reference stays usable across setValue(), which exchanges the value inside the data
    // object and not the object itself.
    ODEntryData& data = dictionary.getData(0x2000, 0);
    EXPECT_EQ(failureOf([&] { data.setValue(makeStoredValue<DataType::U8>(9), false); }), canopen_errors::TypeMismatch);
    EXPECT_EQ(data.type(), DataType::U16);
    // Force replaces the u16 by a u8. From then on the dictionary expects 1 byte and type U8 at
    // this address.
    data.setValue(makeStoredValue<DataType::U8>(9), true);
    EXPECT_EQ(data.type(), DataType::U8);
    std::uint8_t byte = 0;
    dictionary.read(0x2000, 0, &byte, 1, nullptr, DataType::U8, ODSource::Local);
    EXPECT_EQ(byte, 9);
}

// A unit driver's read-only variable, shared with the dictionary.
class ReadOnlyVariable final : public IODVar<DataType::U32> {
public:
    canopen_errors canRead(const ODRequest&) override { return canopen_errors::Done; }
    // Keeps the source of the request before refusing, so a test can see that the dictionary
    // passed it on.
    canopen_errors canWrite(const ODRequest& request, std::int32_t) override {
        lastSource = request.source;
        return canopen_errors::WriteRefused;
    }
    // A fixed value that the dictionary must fetch from here on a read. It travels as FE CA 00 00.
    std::uint32_t get(const ODRequest&) override { return 0xCAFE; }
    void set(const ODRequest&, const std::uint32_t&) override {}
    ODSource lastSource = ODSource::Local;
};

TEST_F(Dictionary, ADriversVariableAnswersTheChecksAndStaysItsOwn) {
    ReadOnlyVariable variable;
    // The wrapper holds a pointer to a variable on the stack, so the dictionary must not delete
    // it. No force is needed because 1400h sub-index 1 is already a u32.
    dictionary.getData(0x1400, 1).setValue(std::make_unique<ODVarValue<DataType::U32>>(&variable, false), false);
    canopen_errors error{};
    // Size and type are fine here, so the refusal comes from the variable's own canWrite().
    EXPECT_FALSE(dictionary.checkWrite(0x1400, 1, 4, error, DataType::Any, ODSource::Pdo));
    EXPECT_EQ(error, canopen_errors::WriteRefused);
    EXPECT_EQ(variable.lastSource, ODSource::Pdo);
    std::uint8_t bytes[4];
    dictionary.read(0x1400, 1, bytes, 4, nullptr, DataType::U32, ODSource::Local);
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xCA);
}

TEST_F(Dictionary, AddingChecksTheIndexRange) {
    // 6500h is the first index above the range and 64FFh the last one inside it. Adding 64FFh a
    // second time fails, so an existing entry is not silently replaced.
    EXPECT_THROW(dictionary.addEntry(0x6500, std::make_unique<Entry>(0x6500, nullptr, dict::EntryKind::Record, "")),
                 kernel::Error);
    EXPECT_NO_THROW(dictionary.addEntry(0x64FF, std::make_unique<Entry>(0x64FF, nullptr, dict::EntryKind::Record, "")));
    EXPECT_THROW(dictionary.addEntry(0x64FF, std::make_unique<Entry>(0x64FF, nullptr, dict::EntryKind::Record, "")),
                 kernel::Error);
}

TEST_F(Dictionary, PdoListsNameTheNamedCommunicationObjects) {
    // The first letter of the name is dropped, so "Rvora state" is listed as "vora state". The
    // unnamed 1401h is left out. The TPDO line opens with a bracket and the RPDO line does not,
    // and a zero byte ends both lists.
    EXPECT_EQ(dictionary.listRpdo(), std::string("1400:vora state\n") + '\0');
    EXPECT_EQ(dictionary.listTpdo(), std::string("[1800:command\n") + '\0');
    CObjectDictionary empty;
    // An empty list still consists of its zero byte. The length is given explicitly because a
    // plain literal would stop before it.
    EXPECT_EQ(empty.listTpdo(), std::string(1, '\0'));
}

class CountingListener final : public IODListener {
public:
    void onEntryWritten(const ODRequest& request) override {
        ++calls;
        // Kept as a copy, so the test can look at the request after the write has returned.
        last = request;
    }
    int calls = 0;
    ODRequest last;
};

TEST_F(Dictionary, ListenersHearSuccessfulWritesOnlyAndNothingAfterRemoval) {
    CountingListener listener;
    ODEntryData& data = dictionary.getData(0x1400, 2);
    data.addListener(&listener);
    // The second registration must be ignored, or the write below would count 2.
    data.addListener(&listener);
    const std::uint8_t type = 1;
    dictionary.write(0x1400, 2, &type, 1, DataType::Any, ODSource::Pdo);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.last.index, 0x1400u);
    EXPECT_EQ(listener.last.subIndex, 2u);
    EXPECT_EQ(listener.last.source, ODSource::Pdo);
    // Two bytes do not fit a u8. The write must be refused on its length before data is copied, as
    // there is one byte behind the pointer, and the listener must not hear of it.
    EXPECT_EQ(failureOf([&] { dictionary.write(0x1400, 2, &type, 2, DataType::Any, ODSource::Pdo); }),
              canopen_errors::SizeMismatch);
    EXPECT_EQ(listener.calls, 1);
    // One removal is enough although addListener() was called twice.
    data.removeListener(&listener);
    dictionary.write(0x1400, 2, &type, 1, DataType::Any, ODSource::Pdo);
    EXPECT_EQ(listener.calls, 1);
}

TEST(DictionaryValues, EmptyValueRefusesEverything) {
    // Stands for an object without a value: both checks give NoObject, and a write made without
    // asking first throws the same code.
    ODEmptyValue empty;
    const ODRequest request;
    EXPECT_EQ(empty.canRead(request), canopen_errors::NoObject);
    EXPECT_EQ(empty.canWrite(request, 1), canopen_errors::NoObject);
    EXPECT_EQ(failureOf([&] { empty.write(request, "x", 1); }), canopen_errors::NoObject);
}

TEST(DictionaryValues, TypeSizes) {
    EXPECT_EQ(dict::typeSize(DataType::U64), 8);
    // Minus one marks a type of variable length, which callers must not use as a byte count.
    EXPECT_EQ(dict::typeSize(DataType::VS), -1);
    EXPECT_EQ(dict::typeSize(DataType::R32), 4);
    // A type without a size is an error and not 0 or -1. The same goes for a number that names no
    // type, such as 14.
    EXPECT_THROW(dict::typeSize(DataType::None), kernel::Error);
    EXPECT_THROW(dict::typeSize(static_cast<DataType>(14)), kernel::Error);
}

}  // namespace
}  // namespace canopen
