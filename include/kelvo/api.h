#pragma once
/// Marks what the shared library exports: the host interface of kelvo.h, and the functions and types that the parts
/// of the system offer hosts beside it, marked in their own headers (tests/apps/library_exports.txt lists them). The
/// rest is hidden. An exported class with virtual functions defines its destructor out of line, so that its vtable
/// is emitted in one place and exported in every build, optimised or not. KELVO_LOCAL keeps one member of an
/// exported class inside the library: a form for the library's own callers beside the exported one.
#if defined(__GNUC__)
#define KELVO_API __attribute__((visibility("default")))
#define KELVO_LOCAL __attribute__((visibility("hidden")))
#else
#define KELVO_API
#define KELVO_LOCAL
#endif

/// On an inline member of an exported class that the library's hot paths keep inline: the member is still emitted
/// and exported, so that a host calling it links.
#if defined(__GNUC__)
#define KELVO_INLINE_API __attribute__((visibility("default"), used))
#else
#define KELVO_INLINE_API
#endif

/// Around classes whose virtual slots hosts call in the order their documentation gives, without a virtual destructor
/// among them: values kept by value and copied, never deleted through a base, so the destructor takes no slot.
#if defined(__GNUC__)
#define KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wnon-virtual-dtor\"")
#define KELVO_SLOTS_WITHOUT_DESTRUCTOR_END _Pragma("GCC diagnostic pop")
#else
#define KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN
#define KELVO_SLOTS_WITHOUT_DESTRUCTOR_END
#endif
