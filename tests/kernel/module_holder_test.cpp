/*
 * Checks both ways a module holder works: static, where it owns an object given to it, and
 * library, where its calls need a loaded library. Misuse is checked through the text of the
 * failure it raises, and deletion through a counter outside the holder.
 */
#include "kernel/modules/module_holder.h"

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "support/failure.h"

namespace {

using kelvo::test::failureText;
using modules::CModuleHolder;
using modules::CModuleObject;

// Counts its deletions in a variable of the test, which must outlive the object.
struct Counted : CModuleObject {
    explicit Counted(int& d) : deleted(d) {}
    ~Counted() override { ++deleted; }
    int& deleted;
};

TEST(ModuleHolder, StaticHoldersStartEmptyAndDeleteTheirObject) {
    EXPECT_FALSE(modules::moduleHolder1().isLoaded());
    EXPECT_EQ(modules::connectedModulesText(), "Подключенные модули:\n"_cp);
    int deleted = 0;
    {
        CModuleHolder<CModuleObject> holder;
        EXPECT_EQ(holder.strDllInfo(), "");
        holder.setObject(new Counted(deleted));
        EXPECT_EQ(failureText([&] { holder.free_dll(); }), "We can't use function \"free_dll\" with static library.");
    }
    // Read after the block, once the holder's destructor has run: 1 means that the object was
    // deleted, and not twice.
    EXPECT_EQ(deleted, 1);
    EXPECT_NO_THROW(CModuleHolder<modules::CPlainModuleObject>());  // an empty holder deletes and raises nothing
}

TEST(ModuleHolder, LibraryModeNeedsItsLibrary) {
    CModuleHolder<CModuleObject> holder(CModuleHolder<CModuleObject>::Library);
    EXPECT_EQ(failureText([&] { (void)holder.strDllInfo(); }), "\"strDllInfo\" was called, but dll is not loaded!");
    EXPECT_EQ(failureText([&] { holder.delObject(); }), "\"delObject\" was called, but dll is not loaded!");
    // With the library loaded, delObject gets past the "not loaded" failure and fails on the
    // missing function instead.
    EXPECT_EQ(failureText([&] { holder.free_dll(); }), "\"free_dll\" was called, but dll is not loaded.");
    // A library without "delObject" (the C maths library will do).
    ASSERT_TRUE(holder.library().load("libm.so.6")) << holder.library().error();
    holder.setInfo("libm module information, longer than it may be");
    // The information is cut to its first 31 characters, which here ends just after "longer".
    EXPECT_EQ(holder.strDllInfo(), "libm module information, longer");
    EXPECT_EQ(failureText([&] { holder.delObject(); }), "Cannot load function '\"delObject\" from dll.");
    holder.free_dll();
    EXPECT_FALSE(holder.isLoaded());
}

}  // namespace
